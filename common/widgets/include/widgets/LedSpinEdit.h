#pragma once

// An LED number panel with up and down arrows: a spinner. The arrows, the mouse wheel and the
// Up/Down keys step the value by `singleStep` within the range; valueChanged follows each change.

#include "widgets/LedNumber.h"

#include <QWidget>

namespace widgets {

class LedSpinEdit : public QWidget {
    Q_OBJECT
public:
    explicit LedSpinEdit(QWidget* parent = nullptr, int digits = 2);

    void setRange(int minimum, int maximum) { number_->setRange(minimum, maximum); }
    void setSingleStep(int step) { step_ = step; }
    void setValue(int value);
    int value() const { return number_->value(); }
    void stepBy(int steps);
    LedNumber* display() const { return number_; }

    QSize sizeHint() const override;

signals:
    void valueChanged(int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRect upArrow() const;
    QRect downArrow() const;

    LedNumber* number_;
    int step_ = 1;
};

} // namespace widgets
