/*
 * Runs a repeating callback on a QTimer whose interval is given in storage::Clock time and
 * converted to real time through clock_.realInterval, so a faster clock gives shorter real waits.
 * Start, stop and setInterval may be called from any thread. Off the owner thread they queue the
 * QTimer change to it, while the active_ flag changes at once.
 */
#include "engine/EngineTimer.h"

#include "storage/Clock.h"

#include <QThread>

namespace engine {

EngineTimer::EngineTimer(const storage::Clock& clock, qint64 intervalMs, std::function<void()> onTick,
                         QObject* parent)
    : QObject(parent), clock_(clock), timer_(this), interval_(intervalMs) {
    // Asks Qt for millisecond accuracy instead of the tolerance of the default coarse timer type.
    timer_.setTimerType(Qt::PreciseTimer);
    // A stop asked from the worker reaches the QTimer a little later: a tick in between is void.
    connect(&timer_, &QTimer::timeout, this, [this, onTick = std::move(onTick)] {
        if (active_)
            onTick();
    });
}

void EngineTimer::apply(bool on, qint64 ms) {
    if (on)
        timer_.start(clock_.realInterval(ms));
    else
        timer_.stop();
}

// The interval is read now and carried into the queued call, so a setInterval made later does not
// alter this start.
void EngineTimer::start() {
    active_ = true;
    const qint64 ms = interval_.load();
    if (QThread::currentThread() == thread())
        apply(true, ms);
    else
        QMetaObject::invokeMethod(
            this, [this, ms] { apply(true, ms); }, Qt::QueuedConnection);
}

void EngineTimer::stop() {
    active_ = false;
    if (QThread::currentThread() == thread())
        apply(false, 0);
    else
        QMetaObject::invokeMethod(
            this, [this] { apply(false, 0); }, Qt::QueuedConnection);
}

// Converts the real time left back to clock time: 500 real ms left at speed 2 gives 1000. A
// non-positive speed counts as 1, and an inactive timer gives -1.
qint64 EngineTimer::remaining() const {
    const int real = timer_.remainingTime();
    if (real < 0)
        return -1;
    const double speed = clock_.speed() > 0 ? clock_.speed() : 1.0;
    return static_cast<qint64>(static_cast<double>(real) * speed);
}

void EngineTimer::setInterval(qint64 ms) {
    interval_ = ms;
    // A running timer keeps counting; the new interval applies from its next start or tick.
    if (QThread::currentThread() == thread()) {
        if (timer_.isActive())
            timer_.setInterval(clock_.realInterval(ms));
    } else {
        QMetaObject::invokeMethod(
            this,
            [this, ms] {
                if (timer_.isActive())
                    timer_.setInterval(clock_.realInterval(ms));
            },
            Qt::QueuedConnection);
    }
}

} // namespace engine
