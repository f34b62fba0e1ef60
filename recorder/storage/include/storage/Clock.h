#pragma once

// Where the recorder reads the time. Tests pass a clock that runs faster than real time; every
// timer interval is then shortened by the same factor.

#include <QDateTime>
#include <QElapsedTimer>

namespace storage {

class Clock {
public:
    virtual ~Clock() = default;
    // Local date and time now.
    virtual QDateTime now() const = 0;
    // Clock milliseconds that pass during one real millisecond (1 for the system clock).
    virtual double speed() const { return 1.0; }
    // Real milliseconds a timer must wait for `clockMs` of this clock to pass.
    int realInterval(qint64 clockMs) const;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// The system's time at start, then running `speed` times faster (tests and demonstrations of
// long runs).
class AcceleratedClock final : public Clock {
public:
    explicit AcceleratedClock(double speed, QDateTime start = QDateTime::currentDateTime());
    QDateTime now() const override;
    double speed() const override { return speed_; }

private:
    const QDateTime start_;
    const double speed_;
    QElapsedTimer real_;
};

} // namespace storage
