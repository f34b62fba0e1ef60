/*
 * Free painting helpers for metal panel parts: a rim, a graphite face with grain, a recessed well,
 * screw heads and round button caps. Each one draws through the painter's current transform.
 * drawGraphite is the only helper that saves and restores painter state; the others leave their
 * last pen and brush set on the painter.
 */
#include "widgets/MetalFace.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

namespace widgets::MetalFace {

void drawRim(QPainter& p, const QRectF& outer) {
    // The diagonal gradient lights the top-left and darkens the bottom-right, with alternating
    // bands for a polished look.
    QLinearGradient rim(outer.topLeft(), outer.bottomRight());
    rim.setColorAt(0.0, QColor(232, 235, 240));
    rim.setColorAt(0.35, QColor(120, 124, 132));
    rim.setColorAt(0.65, QColor(190, 194, 200));
    rim.setColorAt(1.0, QColor(60, 62, 68));
    p.setPen(Qt::NoPen);
    p.setBrush(rim);
    p.drawRoundedRect(outer, kRadius, kRadius);
}

void drawGraphite(QPainter& p, const QRectF& face, qreal shadeStop, quint32 grainSeed,
                  const std::function<void(QPainter&)>& inside) {
    // The face's radius is 3 less than the rim's, so its rounded corners sit inside the rim.
    constexpr qreal radius = kRadius - 3;
    QLinearGradient shade(face.topLeft(), face.bottomLeft());
    shade.setColorAt(0.0, QColor(62, 66, 73));
    // shadeStop sets where the middle colour falls between 0 and 1.
    shade.setColorAt(shadeStop, QColor(46, 49, 55));
    shade.setColorAt(1.0, QColor(27, 29, 33));
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawRoundedRect(face, radius, radius);
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(face, radius, radius);
    p.setClipPath(clip);
    // The generator is seeded, so the same seed draws the same grain on every paint.
    QRandomGenerator grain(grainSeed);
    for (qreal y = face.top(); y < face.bottom(); y += 1.0) {
        p.setPen(QPen(QColor(255, 255, 255, static_cast<int>(grain.bounded(9))), 1));
        p.drawLine(QPointF(face.left(), y), QPointF(face.right(), y));
    }
    // The callback runs while the clip is still set, so anything it draws stays inside the rounded
    // face. An empty function is skipped.
    if (inside) {
        inside(p);
    }
    p.restore();
}

void drawWell(QPainter& p, const QRectF& area) {
    // The well extends 4 px beyond the area on every side, so the area sits fully inside the dark
    // floor.
    const QRectF r = area.adjusted(-4, -4, 4, 4);
    QLinearGradient lip(r.topLeft(), r.bottomLeft());
    lip.setColorAt(0, QColor(0, 0, 0, 170));
    lip.setColorAt(1, QColor(255, 255, 255, 40));
    p.setPen(Qt::NoPen);
    p.setBrush(lip);
    p.drawRoundedRect(r, 7, 7);
    p.setBrush(QColor(14, 15, 17));
    p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
}

void drawScrew(QPainter& p, QPointF centre, qreal radius) {
    // Placing the gradient's centre up and to the left lights the screw head from the top-left.
    QRadialGradient head(centre - QPointF(radius * 0.3, radius * 0.3), radius * 1.4);
    head.setColorAt(0, QColor(215, 218, 224));
    head.setColorAt(1, QColor(70, 72, 78));
    p.setPen(QPen(QColor(20, 20, 22), 0.8));
    p.setBrush(head);
    p.drawEllipse(centre, radius, radius);
    p.setPen(QPen(QColor(40, 40, 44), 1.2));
    // The slot is a short diagonal line through the centre.
    p.drawLine(centre + QPointF(-radius * 0.6, radius * 0.35),
               centre + QPointF(radius * 0.6, -radius * 0.35));
}

QRectF drawButtonCap(QPainter& p, int diameter, qreal inset, bool lit, bool down) {
    // The cap is drawn at the painter's origin. The half-pixel offset and 1 px smaller size keep
    // the circle's edge crisp: a diameter of 24 draws a 23 px ring.
    const QRectF outer(0.5, 0.5, diameter - 1.0, diameter - 1.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(6, 6, 8));
    p.drawEllipse(outer);
    // A pressed cap shifts down 0.8 px and gets a gradient that is dark at the top.
    const QRectF cap = outer.adjusted(inset, inset, -inset, -inset).translated(0, down ? 0.8 : 0);
    QLinearGradient metal(cap.topLeft(), cap.bottomLeft());
    if (down) {
        metal.setColorAt(0, QColor(70, 74, 80));
        metal.setColorAt(1, QColor(120, 124, 132));
    } else {
        metal.setColorAt(0, lit ? QColor(250, 252, 255) : QColor(222, 225, 230));
        metal.setColorAt(0.5, lit ? QColor(190, 196, 204) : QColor(160, 164, 172));
        metal.setColorAt(1, QColor(84, 88, 96));
    }
    p.setPen(QPen(QColor(30, 30, 34), 0.8));
    p.setBrush(metal);
    p.drawEllipse(cap);
    // The cap rectangle is returned so the caller can draw a symbol on it.
    return cap;
}

} // namespace widgets::MetalFace
