/*
 * Draws the recessed glass window used behind the LED displays and the level meter. paintGlass
 * paints a sunken frame and a tinted pane and returns the pane's rectangle, which callers then
 * fill with their own content. paintReflection can lay a faint sheen over that same rectangle
 * afterwards. Both functions save and restore the painter, so the caller's pen, brush, clip and
 * hints are unchanged when they return.
 */
#include "widgets/Bezel.h"

#include <QLinearGradient>
#include <QPainterPath>

namespace widgets {

QRectF Bezel::paintGlass(QPainter& p, const QRectF& r, const QColor& glass) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Recess: darker at the top edge, a light lip at the bottom, as if cut into the panel.
    QLinearGradient lip(r.topLeft(), r.bottomLeft());
    lip.setColorAt(0.0, QColor(0, 0, 0, 200));
    lip.setColorAt(1.0, QColor(255, 255, 255, 70));
    p.setPen(Qt::NoPen);
    p.setBrush(lip);
    p.drawRoundedRect(r, 4, 4);
    // The pane sits 1.5 px inside the lip so the lip's gradient shows as a thin rim around it.
    // This inner rectangle is what callers get back to draw into.
    const QRectF inner = r.adjusted(1.5, 1.5, -1.5, -1.5);
    QLinearGradient body(inner.topLeft(), inner.bottomLeft());
    body.setColorAt(0.0, glass.darker(160));
    body.setColorAt(0.5, glass);
    body.setColorAt(1.0, glass.darker(130));
    p.setBrush(body);
    p.drawRoundedRect(inner, 3, 3);
    // Inner shadow along the top.
    QLinearGradient shade(inner.topLeft(),
                          inner.topLeft() + QPointF(0, std::min<qreal>(8.0, inner.height() / 3)));
    // The shadow band reaches 8 px down, or a third of the pane's height if that is less. A 30 px
    // bezel gives a 27 px pane and an 8 px band; an 18 px bezel gives a 15 px pane and a 5 px
    // band.
    shade.setColorAt(0.0, QColor(0, 0, 0, 150));
    shade.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.setBrush(shade);
    p.drawRoundedRect(inner, 3, 3);
    p.restore();
    return inner;
}

void Bezel::paintReflection(QPainter& p, const QRectF& glass) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shine;
    // The sheen runs along the top edge and down the right side to 18% of the height. It then
    // curves across to the left side at 45% and closes back to the top-left corner.
    shine.moveTo(glass.topLeft());
    shine.lineTo(glass.topRight());
    shine.lineTo(glass.right(), glass.top() + glass.height() * 0.18);
    shine.cubicTo(glass.center().x() + glass.width() * 0.2, glass.top() + glass.height() * 0.42,
                  glass.center().x() - glass.width() * 0.2, glass.top() + glass.height() * 0.30, glass.left(),
                  glass.top() + glass.height() * 0.45);
    shine.closeSubpath();
    QLinearGradient g(glass.topLeft(), glass.bottomLeft());
    g.setColorAt(0.0, QColor(255, 255, 255, 28));
    // Past the 0.5 stop the gradient keeps its last colour, so the lower part of the sheen stays
    // at this faint alpha.
    g.setColorAt(0.5, QColor(255, 255, 255, 6));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    // The clip keeps the antialiased curve from spilling over the pane's rounded edge.
    p.setClipRect(glass);
    p.drawPath(shine);
    p.restore();
}

} // namespace widgets
