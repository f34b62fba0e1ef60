/*
 * A push button painted as a brushed-metal key in a dark well, with an optional Play or other
 * symbol beside its caption. It looks pressed while the mouse holds it down or while setAfundado
 * has latched afundado_. A latched key also gets a green lamp along its lower edge, and its Play
 * symbol turns green. All drawing happens in paintEvent from the current state; the setters only
 * store values and repaint.
 */
#include "widgets/MetalButton.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

namespace widgets {

MetalButton::MetalButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void MetalButton::setAfundado(bool sunk) {
    // The button repaints only when the latched state actually changes.
    if (sunk != afundado_) {
        afundado_ = sunk;
        update();
    }
}

void MetalButton::setSymbol(Symbol symbol) {
    symbol_ = symbol;
    update();
}

QSize MetalButton::sizeHint() const {
    return {84, 36};
}

void MetalButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Either being held or being latched gives the sunk look.
    const bool down = isDown() || afundado_;
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);

    // Dark well around the key.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(8, 8, 10));
    p.drawRoundedRect(outer, 6, 6);

    // A raised key leaves 3 px of well below it. A sunk key drops 1 px and fills down to the
    // well's bottom edge, so it reads as pushed in.
    const QRectF key = outer.adjusted(2, 2, -2, down ? -1 : -3).translated(0, down ? 1 : 0);
    QLinearGradient face(key.topLeft(), key.bottomLeft());
    // The sunk face runs dark at the top to light at the bottom, the reverse of the raised face.
    if (down) {
        face.setColorAt(0.0, QColor(120, 124, 130));
        face.setColorAt(0.5, QColor(150, 154, 160));
        face.setColorAt(1.0, QColor(176, 180, 186));
    } else {
        face.setColorAt(0.0, QColor(238, 240, 243));
        face.setColorAt(0.45, QColor(196, 200, 206));
        face.setColorAt(0.55, QColor(178, 182, 189));
        face.setColorAt(1.0, QColor(140, 144, 152));
    }
    if (underMouse() && !down) {
        // On hover this replaces the top stop, brightening only the key's upper edge.
        face.setColorAt(0.0, QColor(250, 252, 255));
    }
    p.setBrush(face);
    p.setPen(QPen(QColor(60, 62, 68), 1));
    p.drawRoundedRect(key, 5, 5);

    // Brushed grain: faint horizontal hairlines, the same for every paint.
    p.save();
    p.setClipRect(key.adjusted(2, 2, -2, -2));
    // The fixed seed gives the same line alphas on every paint, so the grain does not shimmer on
    // repaint.
    QRandomGenerator grain(7);
    // One hairline is drawn per pixel row, each with an alpha from 0 to 13.
    for (qreal y = key.top() + 2; y < key.bottom() - 2; y += 1.0) {
        const int a = static_cast<int>(grain.bounded(14));
        p.setPen(QPen(QColor(255, 255, 255, a), 0.6));
        p.drawLine(QPointF(key.left(), y), QPointF(key.right(), y));
    }
    p.restore();

    // Engaged keys glow green along their lower edge.
    if (afundado_) {
        // The gradient runs over the key's bottom 6 px, from transparent to green.
        QLinearGradient lamp(key.bottomLeft() - QPointF(0, 6), key.bottomLeft());
        lamp.setColorAt(0, QColor(120, 255, 80, 0));
        lamp.setColorAt(1, QColor(120, 255, 80, 160));
        p.setPen(Qt::NoPen);
        p.setBrush(lamp);
        p.drawRoundedRect(key.adjusted(3, key.height() - 6, -3, -1), 2, 2);
    }

    const QColor ink = isEnabled() ? QColor(34, 36, 40) : QColor(110, 112, 116);
    QFont f = font();
    f.setBold(true);
    // The caption is 38% of the key height, and never below 9 px.
    f.setPixelSize(std::max(9, static_cast<int>(key.height() * 0.38)));
    p.setFont(f);
    const QString caption = text();
    const qreal textWidth = caption.isEmpty() ? 0 : QFontMetricsF(f).horizontalAdvance(caption);
    const qreal symbolSize = key.height() * 0.36;
    const qreal gap = (symbol_ != Symbol::None && !caption.isEmpty()) ? 6 : 0;
    // The symbol and caption are centred as one group, with the gap only when both are present.
    // For a 40 px caption and a 10 px symbol, the total is 56 and the group starts 28 px left of
    // centre.
    const qreal total = textWidth + gap + (symbol_ != Symbol::None ? symbolSize : 0);
    qreal x = key.center().x() - total / 2;
    const qreal cy = key.center().y();
    if (symbol_ != Symbol::None) {
        QPainterPath s;
        if (symbol_ == Symbol::Play) {
            s.moveTo(x, cy - symbolSize / 2);
            s.lineTo(x + symbolSize * 0.9, cy);
            s.lineTo(x, cy + symbolSize / 2);
            s.closeSubpath();
        } else {
            s.addRoundedRect(QRectF(x, cy - symbolSize / 2 * 0.9, symbolSize * 0.9, symbolSize * 0.9), 1.5,
                             1.5);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(afundado_ && symbol_ == Symbol::Play ? QColor(40, 150, 30) : ink);
        p.drawPath(s);
        x += symbolSize + gap;
    }
    if (!caption.isEmpty()) {
        // A white copy one pixel lower, drawn before the ink, gives an engraved highlight. The
        // extra 2 px of width keeps the last glyph from being clipped.
        p.setPen(QColor(255, 255, 255, 120));
        p.drawText(QRectF(x, key.top() + 1, textWidth + 2, key.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   caption);
        p.setPen(ink);
        p.drawText(QRectF(x, key.top(), textWidth + 2, key.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   caption);
    }
}

} // namespace widgets
