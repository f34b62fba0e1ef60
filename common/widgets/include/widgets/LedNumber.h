#pragma once

// An LED number panel: a fixed number of seven-segment digits showing an integer kept within a
// range. A disabled panel shows only the unlit segments.

#include "widgets/LedPainter.h"

#include <QWidget>

namespace widgets {

class LedNumber : public QWidget {
    Q_OBJECT
public:
    explicit LedNumber(QWidget* parent = nullptr, int digits = 2);

    void setRange(int minimum, int maximum);
    int minimum() const { return min_; }
    int maximum() const { return max_; }
    // Kept within the range.
    void setValue(int value);
    int value() const { return value_; }
    void setDigits(int digits);
    // Leading zeros shown as unlit digits ("  64") instead of "064".
    void setLeadingZerosBlank(bool blank);
    void setColors(const LedColors& colors);

    // What the panel shows: `digits` characters, or only blanks when disabled.
    QString displayedText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int digits_;
    int min_ = 0;
    int max_ = 99;
    int value_ = 0;
    bool blankZeros_ = false;
    LedColors colors_;
};

} // namespace widgets
