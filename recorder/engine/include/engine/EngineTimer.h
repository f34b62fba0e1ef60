#pragma once

// A timer of the engine's thread that the worker may also switch on and off. Its state is
// readable from any thread at once ("is the rotation timer enabled?"); the QTimer itself is
// only touched on the engine's thread, in the order the changes were asked for. Intervals are
// in clock milliseconds; a clock that runs faster shortens them.

#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>

namespace storage {
class Clock;
}

namespace engine {

class EngineTimer : public QObject {
    Q_OBJECT
public:
    // Create on the engine's thread.
    EngineTimer(const storage::Clock& clock, qint64 intervalMs, std::function<void()> onTick,
                QObject* parent = nullptr);

    // Any thread.
    void start(); // (re)starts counting the current interval
    void stop();
    void setInterval(qint64 ms);
    bool active() const { return active_.load(); }
    qint64 interval() const { return interval_.load(); }
    // Engine thread: clock milliseconds until the next tick; -1 when not counting.
    qint64 remaining() const;

private:
    void apply(bool on, qint64 ms);

    const storage::Clock& clock_;
    QTimer timer_;
    std::atomic<bool> active_{false};
    std::atomic<qint64> interval_;
};

} // namespace engine
