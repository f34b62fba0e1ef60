/*
 * Clock time and real time are converted through speed(); the accelerated clock scales elapsed
 * real time.
 */
#include "storage/Clock.h"

#include <algorithm>
#include <cmath>

namespace storage {

// For example, speed 60 and clockMs 1000 give ceil(16.7) = 17 ms. A speed of 0 or below counts as
// 1, and the result is kept within 1..INT_MAX.
int Clock::realInterval(qint64 clockMs) const {
    const double s = speed() > 0 ? speed() : 1.0;
    const double ms = std::ceil(static_cast<double>(clockMs) / s);
    return static_cast<int>(std::clamp(ms, 1.0, 2147483647.0));
}

AcceleratedClock::AcceleratedClock(double speed, QDateTime start)
    : start_(std::move(start)), speed_(speed > 0 ? speed : 1.0) {
    real_.start();
}

QDateTime AcceleratedClock::now() const {
    return start_.addMSecs(static_cast<qint64>(static_cast<double>(real_.elapsed()) * speed_));
}

} // namespace storage
