/*
 * A number box built from a child LedNumber and a column of up/down arrows on the right. Arrow
 * clicks, the wheel, and the Up/Down keys all go through stepBy, which adds steps times step_ and
 * calls setValue. setValue lets the LedNumber clamp the value and emits valueChanged only when the
 * shown value actually moved. The LedNumber ignores the mouse, so every click lands on this
 * widget.
 */
#include "widgets/LedSpinEdit.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

namespace widgets {

namespace {
constexpr int kArrowWidth = 18;
}

LedSpinEdit::LedSpinEdit(QWidget* parent, int digits)
    : QWidget(parent), number_(new LedNumber(this, digits)) {
    setFocusPolicy(Qt::WheelFocus);
    // Without this attribute, clicks over the digits would go to the child and never reach
    // mousePressEvent.
    number_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LedSpinEdit::setValue(int value) {
    const int before = number_->value();
    number_->setValue(value);
    // The comparison is made after clamping, so stepping up at the maximum leaves the value
    // unchanged and emits nothing.
    if (number_->value() != before) {
        emit valueChanged(number_->value());
    }
}

void LedSpinEdit::stepBy(int steps) {
    setValue(number_->value() + steps * step_);
}

QSize LedSpinEdit::sizeHint() const {
    return number_->sizeHint() + QSize(kArrowWidth + 2, 0);
}

QRect LedSpinEdit::upArrow() const {
    return {width() - kArrowWidth, 0, kArrowWidth, height() / 2};
}

QRect LedSpinEdit::downArrow() const {
    // The down arrow takes the rest of the height so odd heights leave no gap: 35 px gives 17 for
    // up and 18 for down.
    return {width() - kArrowWidth, height() / 2, kArrowWidth, height() - height() / 2};
}

void LedSpinEdit::resizeEvent(QResizeEvent*) {
    // The number fills everything except the arrow column and a 2 px gap, matching the sizeHint.
    number_->setGeometry(0, 0, width() - kArrowWidth - 2, height());
}

void LedSpinEdit::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (const bool up : {true, false}) {
        const QRectF r = QRectF(up ? upArrow() : downArrow()).adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient metal(r.topLeft(), r.bottomLeft());
        metal.setColorAt(0, QColor(92, 96, 104));
        metal.setColorAt(1, QColor(38, 40, 46));
        p.setPen(QPen(QColor(12, 12, 14), 1));
        p.setBrush(metal);
        p.drawRoundedRect(r, 3, 3);
        QPainterPath tri;
        const QPointF c = r.center();
        const qreal s = std::min(r.width(), r.height()) * 0.22;
        if (up) {
            tri.moveTo(c.x() - s, c.y() + s * 0.6);
            tri.lineTo(c.x() + s, c.y() + s * 0.6);
            tri.lineTo(c.x(), c.y() - s * 0.7);
        } else {
            tri.moveTo(c.x() - s, c.y() - s * 0.6);
            tri.lineTo(c.x() + s, c.y() - s * 0.6);
            tri.lineTo(c.x(), c.y() + s * 0.7);
        }
        tri.closeSubpath();
        p.setPen(Qt::NoPen);
        // The triangles turn green while the widget has focus.
        p.setBrush(hasFocus() ? QColor(150, 255, 110) : QColor(200, 204, 210));
        p.drawPath(tri);
    }
}

void LedSpinEdit::mousePressEvent(QMouseEvent* event) {
    if (upArrow().contains(event->position().toPoint())) {
        stepBy(1);
    } else if (downArrow().contains(event->position().toPoint())) {
        stepBy(-1);
    }
    // The click is accepted even outside the arrows, so it does not pass on to the parent.
    event->accept();
}

void LedSpinEdit::wheelEvent(QWheelEvent* event) {
    // Only the direction counts: each wheel event is one step whatever its size, and a zero
    // vertical delta steps down.
    stepBy(event->angleDelta().y() > 0 ? 1 : -1);
    event->accept();
}

void LedSpinEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up) {
        stepBy(1);
    } else if (event->key() == Qt::Key_Down) {
        stepBy(-1);
    } else {
        QWidget::keyPressEvent(event);
    }
}

} // namespace widgets
