/*
 * Shows an integer in a fixed count of seven-segment cells, clamped to a range. setRange and
 * setValue keep value_ inside [min_, max_], displayedText formats it, and paintEvent right-aligns
 * it in the bezel glass through LedPainter. While disabled the cells show blank, and changeEvent
 * repaints whenever that state flips.
 */
#include "widgets/LedNumber.h"

#include "widgets/Bezel.h"

#include <QEvent>
#include <QPainter>

namespace widgets {

LedNumber::LedNumber(QWidget* parent, int digits) : QWidget(parent), digits_(digits) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LedNumber::setRange(int minimum, int maximum) {
    min_ = minimum;
    // max_ is never below min_, so the clamp always gets a valid range. Re-applying the current
    // value pulls it into the new range.
    max_ = std::max(minimum, maximum);
    setValue(value_);
}

void LedNumber::setValue(int value) {
    const int kept = std::clamp(value, min_, max_);
    // The widget repaints only when the clamped value actually changes.
    if (kept != value_) {
        value_ = kept;
        update();
    }
}

void LedNumber::setDigits(int digits) {
    digits_ = std::max(1, digits);
    update();
}

void LedNumber::setLeadingZerosBlank(bool blank) {
    blankZeros_ = blank;
    update();
}

void LedNumber::setColors(const LedColors& colors) {
    colors_ = colors;
    update();
}

QString LedNumber::displayedText() const {
    if (!isEnabled()) {
        return QString(digits_, u' ');
    }
    QString digits = QString::number(std::abs(value_));
    if (value_ < 0) {
        digits.prepend(u'-');
    }
    // Values wider than the cells keep their rightmost characters: 12345 in 3 cells shows 345.
    digits = digits.right(digits_);
    return digits.rightJustified(digits_, blankZeros_ ? u' ' : u'0');
}

QSize LedNumber::sizeHint() const {
    return {digits_ * 16 + 12, 34};
}

void LedNumber::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        update();
    }
    QWidget::changeEvent(event);
}

void LedNumber::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF glass = Bezel::paintGlass(p, rect(), colors_.background);
    const qreal margin = std::max<qreal>(2.0, glass.height() * 0.14);
    const qreal h = glass.height() - 2 * margin;
    const qreal digitWidth = std::min(h * 0.6, (glass.width() - 2 * margin) / digits_);
    // The text starts where its last cell will end one margin from the glass's right edge.
    const qreal x = glass.right() - margin - digitWidth * digits_;
    LedPainter::paintText(p, QPointF(x, glass.top() + margin), digitWidth, h, displayedText(), colors_);
}

} // namespace widgets
