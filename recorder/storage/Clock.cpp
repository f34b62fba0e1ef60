#include "storage/Clock.h"

#include <algorithm>
#include <cmath>

namespace storage {

int Clock::realInterval(qint64 clockMs) const {
    const double s = speed() > 0 ? speed() : 1.0;
    const double ms = std::ceil(static_cast<double>(clockMs) / s);
    return static_cast<int>(std::clamp(ms, 1.0, 2147483647.0));
}

} // namespace storage
