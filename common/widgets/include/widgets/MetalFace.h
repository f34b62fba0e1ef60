#pragma once

// The drawing both programs' faces share: a chrome rim, a graphite face with brushed grain,
// recessed wells, screw heads and the metal caps of the round image buttons. Each draws with
// the painter's render hints as the caller set them.

#include <QPointF>
#include <QRectF>
#include <QtGlobal>

#include <functional>

class QPainter;

namespace widgets::MetalFace {

// Corner radius of the rim; the graphite face inside it has kRadius - 3.
inline constexpr qreal kRadius = 22;

// The chrome rim: `outer` filled, rounded by kRadius.
void drawRim(QPainter& p, const QRectF& outer);
// The graphite face, darker downwards from `shadeStop` (0..1 of its height), with one line of
// grain per pixel row from a generator seeded with `grainSeed`. `inside`, when given, draws
// with the clip of the face's outline still set.
void drawGraphite(QPainter& p, const QRectF& face, qreal shadeStop, quint32 grainSeed,
                  const std::function<void(QPainter&)>& inside = {});
// A recessed well 4 px around `area`.
void drawWell(QPainter& p, const QRectF& area);
void drawScrew(QPainter& p, QPointF centre, qreal radius);
// A round button of `diameter` px: a black ring and a metal cap `inset` px inside it, lighter
// when `lit`, darker and 0.8 px lower when `down`. Returns the cap's rectangle.
QRectF drawButtonCap(QPainter& p, int diameter, qreal inset, bool lit, bool down);

} // namespace widgets::MetalFace
