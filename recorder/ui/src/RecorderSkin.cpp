/*
 * Paints the recorder's skin in code. It draws the window face (rim, graphite body, seam, recessed
 * wells and screws), the logo, the footer strip, the round buttons with their glyphs and the tray
 * icon frames, and it supplies the window-wide style sheet. Each function paints a new pixmap of
 * the requested size with QPainter. The face starts filled with the MetalFace key colour, so any
 * pixel the drawing leaves untouched keeps that colour. The well rectangles are fixed coordinates
 * that line up with fixed widget positions such as the configuration area's 46, 284, 522, 266.
 */
#include "ui/RecorderSkin.h"

#include "widgets/MetalFace.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace ui::RecorderSkin {

using namespace widgets::MetalFace;

QPixmap face(QSize size) {
    QPixmap pix(size);
    pix.fill(kKeyColor);
    QPainter p(&pix);
    // No antialiasing on the outline: its edge pixels must be either key colour or face.
    const QRectF outer = QRectF(QPointF(0, 0), QSizeF(size));
    drawRim(p, outer);

    // Antialiasing is switched on only after the rim, so everything inside it is smoothed.
    p.setRenderHint(QPainter::Antialiasing);
    // The body is the face inset by 3 px on every side; the seam lines start and end 14 px inside
    // its left and right edges.
    const QRectF body = outer.adjusted(3, 3, -3, -3);
    drawGraphite(p, body, 0.1, 20160101, [&body](QPainter& q) {
        // The seam between the display and the configuration area.
        q.setPen(QPen(QColor(0, 0, 0, 140), 1));
        // With antialiasing, the half-pixel y values put each 1 px line on a single row (272, then
        // 273). A dark line above a faint light one reads as an engraved groove.
        q.drawLine(QPointF(body.left() + 14, 272.5), QPointF(body.right() - 14, 272.5));
        q.setPen(QPen(QColor(255, 255, 255, 24), 1));
        q.drawLine(QPointF(body.left() + 14, 273.5), QPointF(body.right() - 14, 273.5));
    });

    // Wells behind the station line, the display, the status line and the configuration area.
    drawWell(p, QRectF(70, 28, 472, 26));
    drawWell(p, QRectF(75, 55, 466, 170));
    drawWell(p, QRectF(80, 226, 455, 17));
    // The configuration well uses the scroll area's own rectangle, trimmed by 8 px at the bottom.
    drawWell(p, QRectF(46, 284, 522, 266).adjusted(0, 0, 0, -8));

    // Five screws, each 18 px in from the edges: top-left, both bottom corners, and both sides at
    // y 258, just above the seam at 272. The top-right corner has none.
    drawScrew(p, QPointF(18, 18), 4.5);
    drawScrew(p, QPointF(size.width() - 18, size.height() - 18), 4.5);
    drawScrew(p, QPointF(18, size.height() - 18), 4.5);
    drawScrew(p, QPointF(18, 258), 4.5);
    drawScrew(p, QPointF(size.width() - 18, 258), 4.5);
    return pix;
}

// Draws a red ring with a centre dot, sized from the pixmap's height, followed by the wordmark in
// a chrome gradient. For a 30 px high logo, d is 28, the dot's radius is 5.04, the text starts at
// x 36 and the font is 16 px (16.5 truncated).
QPixmap logo(QSize size) {
    QPixmap pix(size);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal d = size.height() - 2;
    const QRectF ring(1, 1, d, d);
    p.setPen(QPen(QColor(255, 70, 60), 2));
    p.setBrush(QColor(30, 8, 8));
    p.drawEllipse(ring.adjusted(2, 2, -2, -2));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 60, 50));
    p.drawEllipse(ring.center(), d * 0.18, d * 0.18);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    f.setPixelSize(static_cast<int>(size.height() * 0.55));
    f.setLetterSpacing(QFont::AbsoluteSpacing, 2.0);
    p.setFont(f);
    const QRectF text(d + 8, 0, size.width() - d - 8, size.height());
    QLinearGradient chrome(0, text.top() + 4, 0, text.bottom());
    chrome.setColorAt(0, QColor(250, 252, 255));
    chrome.setColorAt(1, QColor(150, 156, 166));
    // drawText paints with the pen, so putting the gradient on the pen's brush is what colours the
    // letters.
    p.setPen(QPen(QBrush(chrome), 1));
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("AUDIVANE"));
    return pix;
}

// Fills the whole pixmap with a vertical gradient that runs dark, lightens to its brightest at 70%
// of the height, then darkens again at the bottom; the transparent fill ends up fully covered.
QPixmap footer(QSize size) {
    QPixmap pix(size);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    QLinearGradient rim(0, 0, 0, size.height());
    rim.setColorAt(0, QColor(46, 49, 55));
    rim.setColorAt(0.7, QColor(120, 124, 132));
    rim.setColorAt(1, QColor(60, 62, 68));
    p.fillRect(pix.rect(), rim);
    return pix;
}

// Draws the cap with drawButtonCap, which returns the rectangle the glyph is centred in. The glyph
// size g is 24% of that width, and the stroke w is 35% of g but never below 1.4 px. A 30 px wide
// cap gives g 7.2 and w 2.52; a 10 px one gives g 2.4, so w is held at 1.4.
QPixmap button(int diameter, Glyph glyph, bool down) {
    QPixmap pix(diameter, diameter);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF cap = drawButtonCap(p, diameter, 1.5, false, down);

    // Close and Record are drawn in red; every other glyph uses the dark ink.
    const bool red = glyph == Glyph::Close || glyph == Glyph::Record;
    const QColor ink = red ? QColor(200, 40, 30) : QColor(34, 36, 40);
    const QPointF c = cap.center();
    const qreal g = cap.width() * 0.24;
    const qreal w = std::max(1.4, g * 0.35);
    p.setPen(QPen(ink, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(ink);
    // dir 1 points the triangle right (Next, Cut) and -1 points it left (Previous). The tip is 0.9
    // g from the centre and the back edge 0.6 g on the other side.
    auto triangle = [&](qreal dir) {
        QPainterPath tri;
        tri.moveTo(c.x() - dir * g * 0.6, c.y() - g);
        tri.lineTo(c.x() + dir * g * 0.9, c.y());
        tri.lineTo(c.x() - dir * g * 0.6, c.y() + g);
        tri.closeSubpath();
        p.drawPath(tri);
    };
    auto speaker = [&] {
        QPainterPath s;
        s.moveTo(c.x() - g * 1.1, c.y() - g * 0.4);
        s.lineTo(c.x() - g * 0.5, c.y() - g * 0.4);
        s.lineTo(c.x() + g * 0.1, c.y() - g);
        s.lineTo(c.x() + g * 0.1, c.y() + g);
        s.lineTo(c.x() - g * 0.5, c.y() + g * 0.4);
        s.lineTo(c.x() - g * 1.1, c.y() + g * 0.4);
        s.closeSubpath();
        p.drawPath(s);
    };
    switch (glyph) {
    case Glyph::Previous:
        triangle(-1);
        break;
    case Glyph::Next:
        triangle(1);
        break;
    case Glyph::SoundOn:
        speaker();
        p.setBrush(Qt::NoBrush);
        // Arc angles are in sixteenths of a degree, so this is a 120° wave from -60° to +60°,
        // opening to the right of the speaker.
        p.drawArc(QRectF(c.x() - g * 0.4, c.y() - g * 0.7, g * 1.2, g * 1.4), -60 * 16, 120 * 16);
        break;
    case Glyph::SoundOff:
        speaker();
        // The cross is red even though the speaker beside it uses the dark ink.
        p.setPen(QPen(QColor(200, 40, 30), w, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(g * 0.4, -g * 0.5), c + QPointF(g * 1.2, g * 0.5));
        p.drawLine(c + QPointF(g * 0.4, g * 0.5), c + QPointF(g * 1.2, -g * 0.5));
        break;
    case Glyph::About:
        // The info mark: a dot with a radius of half the stroke width, above a vertical bar.
        p.drawEllipse(c + QPointF(0, -g * 0.75), w * 0.5, w * 0.5);
        p.drawLine(c + QPointF(0, -g * 0.15), c + QPointF(0, g));
        break;
    case Glyph::Record:
        p.drawEllipse(c, g, g);
        break;
    case Glyph::Stop:
        p.drawRect(QRectF(c.x() - g * 0.8, c.y() - g * 0.8, g * 1.6, g * 1.6));
        break;
    case Glyph::Cut:
        // Cut is a bar to the left of centre followed by the rightward triangle.
        p.drawRect(QRectF(c.x() - g * 0.9, c.y() - g * 0.8, g * 0.5, g * 1.6));
        triangle(1);
        break;
    case Glyph::Settings:
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, g * 0.55, g * 0.55);
        // Eight spokes 45° apart (π/4), each running from 0.75 g to g, around a hollow ring of
        // radius 0.55 g.
        for (int i = 0; i < 8; ++i) {
            const qreal a = i * 3.14159265 / 4;
            p.drawLine(c + QPointF(std::cos(a), std::sin(a)) * g * 0.75,
                       c + QPointF(std::cos(a), std::sin(a)) * g);
        }
        break;
    case Glyph::Retract:
        p.setBrush(Qt::NoBrush);
        p.drawLine(c + QPointF(-g, g * 0.4), c + QPointF(0, -g * 0.5));
        p.drawLine(c + QPointF(0, -g * 0.5), c + QPointF(g, g * 0.4));
        break;
    case Glyph::Minimize:
        p.drawLine(c + QPointF(-g * 0.8, g * 0.6), c + QPointF(g * 0.8, g * 0.6));
        break;
    case Glyph::Hide:
        p.setBrush(Qt::NoBrush);
        p.drawLine(c + QPointF(-g * 0.8, -g * 0.2), c + QPointF(0, g * 0.6));
        p.drawLine(c + QPointF(0, g * 0.6), c + QPointF(g * 0.8, -g * 0.2));
        break;
    case Glyph::Close:
        p.drawLine(c + QPointF(-g * 0.7, -g * 0.7), c + QPointF(g * 0.7, g * 0.7));
        p.drawLine(c + QPointF(-g * 0.7, g * 0.7), c + QPointF(g * 0.7, -g * 0.7));
        break;
    }
    return pix;
}

// Draws one tray frame on a dark disc of radius size/2 - 1. Frame 5 is the amber warning mark;
// frames 1 to 4 show the red recording dot with frame - 1 rings around it.
QPixmap trayFrame(int size, int frame) {
    QPixmap pix(size, size);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(size / 2.0, size / 2.0);
    const qreal r = size / 2.0 - 1;
    p.setPen(QPen(QColor(20, 20, 22), 1));
    p.setBrush(QColor(46, 49, 55));
    p.drawEllipse(c, r, r);
    if (frame == 5) {
        // The fault frame: an amber warning mark.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 190, 30));
        QPainterPath tri;
        tri.moveTo(c.x(), c.y() - r * 0.7);
        tri.lineTo(c.x() + r * 0.7, c.y() + r * 0.55);
        tri.lineTo(c.x() - r * 0.7, c.y() + r * 0.55);
        tri.closeSubpath();
        p.drawPath(tri);
        p.setBrush(QColor(30, 20, 0));
        p.drawRect(QRectF(c.x() - r * 0.06, c.y() - r * 0.3, r * 0.12, r * 0.5));
        p.drawEllipse(QPointF(c.x(), c.y() + r * 0.38), r * 0.07, r * 0.07);
        return pix;
    }
    // A red recording dot whose rings widen frame by frame.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 40, 30));
    p.drawEllipse(c, r * 0.32, r * 0.32);
    p.setBrush(Qt::NoBrush);
    // Frame 1 draws only the dot. Frame 4 adds three rings at 0.52, 0.72 and 0.92 of r, with alpha
    // 195, 135 and 75, so each outer ring is fainter than the one inside it.
    for (int i = 1; i < frame; ++i) {
        p.setPen(QPen(QColor(255, 80, 60, 255 - 60 * i), 1.5));
        p.drawEllipse(c, r * (0.32 + 0.2 * i), r * (0.32 + 0.2 * i));
    }
    return pix;
}

// Returns the window-wide style sheet, with rules picked by object name. It makes the display,
// about, spectrum, formats, debug and configuration panels black, styles the volume slider's
// groove, filled part and metal handle, gives the log navy monospace text on white, and gives the
// disk bar a green chunk. The names must match the setObjectName calls in the panels, such as
// BarraProgressoEspaco or ListaFormatos. The pnLeituras rule is more specific than the plain
// QLabel rule, so it wins, and readout captions are green at 10 px.
QString styleSheet() {
    return QStringLiteral(R"(
QWidget#PDisplay, QWidget#PSobre, QWidget#pnStreamingOffLine, QWidget#pnSpectrumPBox,
QWidget#pnSpectrum3D, QWidget#PFormatos, QWidget#pnDebugProgramacao, QScrollArea#ScrollBoxConfig,
QWidget#PConfigArq { background: #000; }
QLabel#JvLabel1 { color: #8c939c; font-size: 10px; background: transparent; }
QLabel#JvLabel1:hover { color: #9dff72; }
QSlider#tbVolume::groove:vertical { width: 6px; border-radius: 3px; border: 1px solid #000;
  background: qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 #050706, stop:1 #1e2420); }
QSlider#tbVolume::add-page:vertical { border-radius: 3px; border: 1px solid #0a1a08;
  background: qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 #b8ff8c, stop:1 #3f9e28); }
QSlider#tbVolume::handle:vertical { height: 10px; width: 18px; margin: 0 -7px; border-radius: 3px;
  border: 1px solid #1a1b1e; background: qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 #f4f6f8,
  stop:0.5 #b5bac2, stop:1 #6e737b); }
QPlainTextEdit#mLog { background: #fff; color: navy; font-family: "Courier New", monospace; }
QWidget#pnDEBUG { background: #2c2f35; }
QLabel { color: #c9d0c6; }
QListWidget#ListaFormatos { background: #000; color: #fff; border: 1px solid #1e2420; }
QWidget#pnLeituras QLabel { color: #7fe35a; font-size: 10px; }
QProgressBar#BarraProgressoEspaco { border: 1px solid #1e2420; border-radius: 3px; background: #050706;
  color: #dff5d6; font-size: 9px; }
QProgressBar#BarraProgressoEspaco::chunk { border-radius: 2px;
  background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #b8ff8c, stop:1 #3f9e28); }
)");
}

} // namespace ui::RecorderSkin
