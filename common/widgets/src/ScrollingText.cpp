/*
 * Scrolls a block of centred lines upward through the widget. A 50 ms timer drives advance, which
 * moves step_ round a cycle of steps_ positions. textTop turns the step into the y of the first
 * line, and paintEvent draws only lines that touch the visible area. start rewinds to step 0, and
 * stop freezes the current position.
 */
#include "widgets/ScrollingText.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace widgets {

ScrollingText::ScrollingText(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    timer_.setInterval(50);
    connect(&timer_, &QTimer::timeout, this, &ScrollingText::advance);
}

void ScrollingText::setLines(const QStringList& lines) {
    lines_ = lines;
    update();
}

void ScrollingText::setSteps(int steps) {
    // At least one step, so neither the modulo in advance nor the division in textTop can see
    // zero. step_ is pulled back into the new range.
    steps_ = std::max(1, steps);
    step_ = std::min(step_, steps_ - 1);
    update();
}

void ScrollingText::start() {
    step_ = 0;
    timer_.start();
    update();
}

void ScrollingText::stop() {
    timer_.stop();
}

void ScrollingText::advance() {
    step_ = (step_ + 1) % steps_;
    update();
}

int ScrollingText::textHeight() const {
    return static_cast<int>(lines_.size()) * QFontMetrics(font()).lineSpacing();
}

int ScrollingText::textTop() const {
    // The whole way: from just below the bottom edge to just above the top.
    const qint64 way = height() + textHeight();
    // Step 0 puts the text just below the bottom edge. With height 100, text 200 and steps 300,
    // step 150 gives 100 - 150 = -50. The qint64 keeps way * step_ from overflowing int.
    return height() - static_cast<int>(way * step_ / steps_);
}

void ScrollingText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Window));
    p.setPen(pal.color(QPalette::WindowText));
    p.setFont(font());
    const int lineHeight = QFontMetrics(font()).lineSpacing();
    int y = textTop();
    for (const QString& line : lines_) {
        if (y + lineHeight > 0 && y < height()) {
            p.drawText(QRect(0, y, width(), lineHeight), Qt::AlignHCenter | Qt::AlignVCenter, line);
        }
        y += lineHeight;
    }
}

} // namespace widgets
