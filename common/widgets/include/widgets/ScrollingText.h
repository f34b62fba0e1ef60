#pragma once

// Lines of text that scroll up through the control, centred, from below its bottom edge until
// the last line has left its top, then again from the bottom: one cycle takes `steps` steps of
// `interval` ms. It scrolls only between start and stop.

#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace widgets {

class ScrollingText : public QWidget {
    Q_OBJECT
public:
    explicit ScrollingText(QWidget* parent = nullptr);

    void setLines(const QStringList& lines);
    const QStringList& lines() const { return lines_; }
    void setInterval(int ms) { timer_.setInterval(ms); }
    int interval() const { return timer_.interval(); }
    void setSteps(int steps);
    int steps() const { return steps_; }
    // The step shown now, 0 at the start of a cycle.
    int step() const { return step_; }
    bool isScrolling() const { return timer_.isActive(); }
    // The top of the first line for the step shown, px from the control's top.
    int textTop() const;
    // Height of all the lines, px.
    int textHeight() const;

public slots:
    // From the first step.
    void start();
    void stop();
    // One step on (the timer's tick).
    void advance();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList lines_;
    int steps_ = 500;
    int step_ = 0;
    QTimer timer_;
};

} // namespace widgets
