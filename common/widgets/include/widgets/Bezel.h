#pragma once

// The shared frame of every display: a recessed bezel around dark glass with a soft reflection.

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace widgets {

class Bezel {
public:
    // Paints the bezel and the glass inside `r`; returns the glass rectangle to draw on.
    static QRectF paintGlass(QPainter& p, const QRectF& r, const QColor& glass);
    // Paints the reflection over what was drawn on the glass.
    static void paintReflection(QPainter& p, const QRectF& glass);
};

} // namespace widgets
