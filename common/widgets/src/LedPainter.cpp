/*
 * Draws text as lit LED cells. Digits, '-' and space become seven slanted segments, ':' and '.'
 * become narrow dot cells, and any other character is a bold font glyph squeezed into the cell.
 * paintText walks the string left to right, giving each character a cell of digitWidth times its
 * weight, and paintChar draws one cell. textWeight lets callers size a row beforehand with the
 * same weights. Every lit shape goes through fillGlowing, and unlit segments may also be drawn in
 * the ghost colour.
 */
#include "widgets/LedPainter.h"

#include <QFont>
#include <QPainterPath>
#include <QPolygonF>

#include <array>
#include <cstdint>

namespace widgets {

namespace {

// Segments a..g as bits 0..6.
std::uint8_t segmentsOf(QChar c) {
    // The table is indexed by digit value; each entry holds the lit-segment bits for that digit.
    static constexpr std::array<std::uint8_t, 10> digits{0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                                         0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    if (c >= u'0' && c <= u'9') {
        return digits[static_cast<std::size_t>(c.unicode() - u'0')];
    }
    if (c == u'-') {
        // Only bit 6 is set, which selects the middle bar drawn by the default case of segment().
        return 0x40;
    }
    // A space, like any other character, lights nothing, which leaves only the ghost segments when
    // those are drawn.
    return 0;
}

bool isSegmentChar(QChar c) {
    return (c >= u'0' && c <= u'9') || c == u'-' || c == u' ';
}

// One segment as a slanted hexagon; the cell's coordinates are in a 10 x 18 unit box.
QPolygonF segment(int index, const QRectF& cell) {
    const qreal sx = cell.width() / 10.0;
    const qreal sy = cell.height() / 18.0;
    const qreal slant = 0.9; // units of x per full height: an italic lean like a real display
    const qreal t = 1.6;     // segment thickness
    const qreal g = 0.35;    // gap between segments
    auto pt = [&](qreal x, qreal y) {
        // Each point moves right by slant times its distance from the bottom. At y 0 it shifts 0.9
        // units, at y 18 not at all, so tops lean right.
        return QPointF(cell.left() + (x + slant * (18.0 - y) / 18.0) * sx, cell.top() + y * sy);
    };
    auto horizontal = [&](qreal y) {
        const qreal x0 = 1.2 + g;
        const qreal x1 = 8.2 - g;
        // This is a hexagon with pointed ends at x0 and x1 and thickness t centred on y. The gap
        // already taken off both ends keeps neighbouring segments from touching.
        return QPolygonF({pt(x0, y), pt(x0 + t / 2, y - t / 2), pt(x1 - t / 2, y - t / 2), pt(x1, y),
                          pt(x1 - t / 2, y + t / 2), pt(x0 + t / 2, y + t / 2)});
    };
    auto vertical = [&](qreal x, qreal y0, qreal y1) {
        // Vertical segments are shortened by the gap at both ends for the same reason.
        y0 += g;
        y1 -= g;
        return QPolygonF({pt(x, y0), pt(x + t / 2, y0 + t / 2), pt(x + t / 2, y1 - t / 2), pt(x, y1),
                          pt(x - t / 2, y1 - t / 2), pt(x - t / 2, y0 + t / 2)});
    };
    switch (index) {
    case 0:
        return horizontal(1.2);
    case 1:
        return vertical(8.2, 1.2, 9.0);
    case 2:
        return vertical(8.2, 9.0, 16.8);
    case 3:
        return horizontal(16.8);
    case 4:
        return vertical(1.2, 9.0, 16.8);
    case 5:
        return vertical(1.2, 1.2, 9.0);
    // Index 6, and any index outside 0..5, falls through to the middle bar.
    default:
        return horizontal(9.0);
    }
}

void fillGlowing(QPainter& p, const QPainterPath& path, const QColor& lit) {
    QColor halo = lit;
    halo.setAlpha(60);
    // A wide translucent stroke drawn under the fill makes the halo; the solid fill drawn after it
    // covers the stroke's inner half.
    p.setPen(QPen(halo, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(lit);
    p.drawPath(path);
}

} // namespace

qreal LedPainter::cellWeight(QChar c) {
    // ':' and '.' take 0.45 of a digit's width, so "12:34" weighs 4.45.
    return (c == u':' || c == u'.') ? 0.45 : 1.0;
}

qreal LedPainter::textWeight(const QString& text) {
    qreal w = 0;
    for (QChar c : text) {
        w += cellWeight(c);
    }
    return w;
}

void LedPainter::paintText(QPainter& p, QPointF origin, qreal digitWidth, qreal height, const QString& text,
                           const LedColors& colors, bool ghosts) {
    qreal x = origin.x();
    for (QChar c : text) {
        const qreal w = digitWidth * cellWeight(c);
        paintChar(p, QRectF(x, origin.y(), w, height), c, colors, ghosts);
        x += w;
    }
}

void LedPainter::paintChar(QPainter& p, const QRectF& cell, QChar c, const LedColors& colors, bool ghost) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    if (isSegmentChar(c)) {
        const std::uint8_t lit = segmentsOf(c);
        QPainterPath on;
        QPainterPath off;
        for (int i = 0; i < 7; ++i) {
            QPainterPath& target = (lit & (1u << i)) ? on : off;
            // The cell is narrowed by 8% on each side so adjacent digits leave a gap between them.
            target.addPolygon(segment(i, cell.adjusted(cell.width() * 0.08, 0, -cell.width() * 0.08, 0)));
            target.closeSubpath();
        }
        if (ghost) {
            p.setPen(Qt::NoPen);
            p.setBrush(colors.ghost);
            p.drawPath(off);
        }
        if (!on.isEmpty()) {
            fillGlowing(p, on, colors.lit);
        }
    } else if (c == u':' || c == u'.') {
        // The dot radius is the smaller of 22% of the width and 6% of the height, so dots stay
        // round in narrow cells.
        const qreal r = std::min(cell.width() * 0.22, cell.height() * 0.06);
        const qreal cx = cell.center().x() + cell.width() * 0.05;
        QPainterPath dots;
        if (c == u':') {
            // The upper colon dot sits 0.6 r further right so the pair follows the segments' lean.
            dots.addEllipse(QPointF(cx + r * 0.6, cell.top() + cell.height() * 0.32), r, r);
            dots.addEllipse(QPointF(cx, cell.top() + cell.height() * 0.72), r, r);
        } else {
            dots.addEllipse(QPointF(cx, cell.bottom() - r * 1.5), r, r);
        }
        fillGlowing(p, dots, colors.lit);
    } else {
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setBold(true);
        font.setPixelSize(std::max(6, static_cast<int>(cell.height() * 0.95)));
        font.setStretch(QFont::SemiCondensed);
        QPainterPath glyph;
        glyph.addText(0, 0, font, QString(c));
        const QRectF bounds = glyph.boundingRect();
        // The glyph is squeezed horizontally to fit 90% of the cell width but never stretched; its
        // height stays at the font size.
        const qreal scale = std::min(1.0, cell.width() * 0.9 / std::max<qreal>(1.0, bounds.width()));
        QTransform t;
        t.translate(cell.center().x(), cell.top() + cell.height() * 0.5);
        t.scale(scale, 1.0);
        // The transforms apply in reverse order: the glyph's centre moves to the origin, then it
        // is sheared to lean like the segments, scaled, and finally placed at the cell's middle.
        t.shear(-0.08, 0);
        t.translate(-bounds.center().x(), -bounds.center().y());
        fillGlowing(p, t.map(glyph), colors.lit);
    }
    p.restore();
}

} // namespace widgets
