#pragma once

// Draws LED characters: digits, "-", ":" and "." as seven-segment cells, everything else as a
// glowing glyph. Unlit segments show as a faint ghost, like a real display behind its glass.

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace widgets {

struct LedColors {
    QColor lit{120, 255, 80};
    QColor ghost{120, 255, 80, 26};
    QColor background{6, 14, 8};
};

class LedPainter {
public:
    // Width of a character cell relative to a digit (":" and "." are narrow).
    static qreal cellWeight(QChar c);
    // Sum of the cell weights of `text`.
    static qreal textWeight(const QString& text);
    // Draws `text` left to right starting at origin, each digit cell `digitWidth` wide and
    // `height` high.
    static void paintText(QPainter& p, QPointF origin, qreal digitWidth, qreal height, const QString& text,
                          const LedColors& colors, bool ghosts = true);
    static void paintChar(QPainter& p, const QRectF& cell, QChar c, const LedColors& colors, bool ghost);
};

} // namespace widgets
