/*
 * Paints the player's skin into transparent pixmaps with QPainter and the shared MetalFace
 * helpers. The chassis stacks a rim, a graphite face with a header band, an edge highlight, the
 * recessed wells and three screws, in that order, so that later layers cover earlier ones. The
 * logo, the round buttons and the style sheet are independent of one another; the style sheet
 * targets widgets by object name, so those names must match the widgets it is meant to style.
 */
#include "PlayerSkin.h"

#include "widgets/MetalFace.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace player::PlayerSkin {

using namespace widgets::MetalFace;

QPixmap chassis(QSize size, const std::vector<QRect>& wells) {
    QPixmap pix(size);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts 1-pixel antialiased strokes on pixel centres rather than blurring
    // them across two pixels.
    const QRectF outer = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5);
    drawRim(p, outer);

    // Graphite face with brushed grain, and a header band: a lighter strip that carries the logo.
    const QRectF face = outer.adjusted(3, 3, -3, -3);
    // Inside the callback, the band fades from faint white to clear over the top 50 pixels, and a
    // dark line at 50.5 with a light line one pixel below it draws an engraved groove, inset 14
    // pixels from each side.
    drawGraphite(p, face, 0.12, 20120111, [&face](QPainter& q) {
        QLinearGradient band(0, face.top(), 0, face.top() + 50);
        band.setColorAt(0, QColor(255, 255, 255, 34));
        band.setColorAt(1, QColor(255, 255, 255, 0));
        q.setPen(Qt::NoPen);
        q.setBrush(band);
        q.drawRect(QRectF(face.left(), face.top(), face.width(), 50));
        q.setPen(QPen(QColor(0, 0, 0, 120), 1));
        q.drawLine(QPointF(face.left() + 14, face.top() + 50.5),
                   QPointF(face.right() - 14, face.top() + 50.5));
        q.setPen(QPen(QColor(255, 255, 255, 22), 1));
        q.drawLine(QPointF(face.left() + 14, face.top() + 51.5),
                   QPointF(face.right() - 14, face.top() + 51.5));
    });

    // Top edge highlight.
    p.setPen(QPen(QColor(255, 255, 255, 60), 1));
    p.setBrush(Qt::NoBrush);
    // The face is 3 pixels inside the rim and this outline a further 0.5, so the radius shrinks by
    // 3.5 to stay concentric with the rim.
    p.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 3.5, kRadius - 3.5);

    // Recessed wells.
    for (const QRect& w : wells) {
        // Wells are drawn after the face and the highlight, so they sit on top of both.
        drawWell(p, QRectF(w));
    }

    // Screws sit 16 pixels in from three of the face's corners; the top-right corner gets none.
    drawScrew(p, face.topLeft() + QPointF(16, 16), 4.5);
    drawScrew(p, QPointF(face.right() - 16, face.bottom() - 16), 4.5);
    drawScrew(p, QPointF(face.left() + 16, face.bottom() - 16), 4.5);
    return pix;
}

QPixmap logo(QSize size) {
    QPixmap pix(size);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    // A small waveform mark in a lime ring.
    const qreal d = size.height() - 4;
    const QRectF ring(2, 2, d, d);
    QRadialGradient glow(ring.center(), d / 2);
    glow.setColorAt(0.0, QColor(120, 255, 80, 90));
    glow.setColorAt(1.0, QColor(120, 255, 80, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(ring);
    p.setPen(QPen(QColor(140, 255, 100), 2));
    p.setBrush(QColor(10, 20, 10));
    p.drawEllipse(ring.adjusted(3, 3, -3, -3));
    QPainterPath wave;
    const qreal cy = ring.center().y();
    const qreal heights[] = {0.12, 0.28, 0.45, 0.2, 0.36, 0.16, 0.08};
    // Seven strokes run from left+7 to left+7+(d-14), which is right-7, so the mark is centred in
    // the ring; with d 36 the step is about 3.67 pixels and the tallest stroke spans 0.9 of d.
    const qreal step = (d - 14) / 6;
    for (int i = 0; i < 7; ++i) {
        const qreal x = ring.left() + 7 + i * step;
        wave.moveTo(x, cy - d * heights[i]);
        wave.lineTo(x, cy + d * heights[i]);
    }
    p.setPen(QPen(QColor(170, 255, 130), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(wave);

    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    f.setPixelSize(static_cast<int>(size.height() * 0.52));
    f.setLetterSpacing(QFont::AbsoluteSpacing, 3.0);
    p.setFont(f);
    // The wordmark occupies the top 72% to the right of the ring, bottom-aligned so that it sits
    // just above the subtitle band.
    const QRectF text(d + 12, 0, size.width() - d - 12, size.height() * 0.72);
    p.setPen(QColor(0, 0, 0, 160));
    // A dark copy one pixel lower is drawn first and serves as the drop shadow under the chrome
    // text.
    p.drawText(text.translated(0, 1), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("AUDIVANE"));
    QLinearGradient chrome(0, text.top() + 4, 0, text.bottom());
    chrome.setColorAt(0, QColor(250, 252, 255));
    chrome.setColorAt(1, QColor(160, 166, 176));
    p.setPen(QPen(QBrush(chrome), 1));
    p.drawText(text, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("AUDIVANE"));
    QFont small = f;
    small.setPixelSize(static_cast<int>(size.height() * 0.24));
    small.setLetterSpacing(QFont::AbsoluteSpacing, 5.0);
    p.setFont(small);
    p.setPen(QColor(140, 255, 100));
    // The subtitle fills the remaining 28% of the height, in a smaller font with wider letter
    // spacing.
    p.drawText(QRectF(d + 13, size.height() * 0.72, size.width(), size.height() * 0.28),
               Qt::AlignLeft | Qt::AlignTop, QStringLiteral("LOGGER PLAYER"));
    return pix;
}

QPixmap roundButton(int diameter, Glyph glyph, bool lit, bool down) {
    QPixmap pix(diameter, diameter);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF cap = drawButtonCap(p, diameter, 2, lit, down);

    // Close is always red, lit or not; the other glyphs turn green only when lit.
    const QColor ink = glyph == Glyph::Close ? QColor(200, 40, 30)
                       : lit                 ? QColor(30, 130, 20)
                                             : QColor(34, 36, 40);
    const QPointF c = cap.center();
    // Glyph sizes are fractions of g, which is 22% of the cap width returned by drawButtonCap.
    const qreal g = cap.width() * 0.22;
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    switch (glyph) {
    case Glyph::Minimize:
        p.drawRoundedRect(QRectF(c.x() - g, c.y() + g * 0.3, 2 * g, g * 0.45), 1, 1);
        break;
    case Glyph::Close: {
        p.setPen(QPen(ink, std::max(1.6, g * 0.38), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(-g * 0.8, -g * 0.8), c + QPointF(g * 0.8, g * 0.8));
        p.drawLine(c + QPointF(-g * 0.8, g * 0.8), c + QPointF(g * 0.8, -g * 0.8));
        break;
    }
    case Glyph::Play: {
        QPainterPath tri;
        // The triangle runs from -0.7g to +1.05g, so its centroid lies only about 0.12g left of
        // the centre.
        tri.moveTo(c.x() - g * 0.7, c.y() - g);
        tri.lineTo(c.x() + g * 1.05, c.y());
        tri.lineTo(c.x() - g * 0.7, c.y() + g);
        tri.closeSubpath();
        p.drawPath(tri);
        break;
    }
    case Glyph::Pause:
        // Two bars 0.6g wide with a 0.5g gap, symmetric about the centre and 2g tall.
        p.drawRoundedRect(QRectF(c.x() - g * 0.85, c.y() - g, g * 0.6, 2 * g), 1, 1);
        p.drawRoundedRect(QRectF(c.x() + g * 0.25, c.y() - g, g * 0.6, 2 * g), 1, 1);
        break;
    }
    return pix;
}

QString styleSheet() {
    // The combo's down-arrow image is loaded from the Qt resource path given, so that resource
    // must be present.
    return QStringLiteral(R"(
QLabel { color: #c9d0c6; font-size: 11px; font-weight: bold; letter-spacing: 1px; background: transparent; }
QLabel#LBit, QLabel#lblKHz, QLabel#lblCanalE, QLabel#lblCanalD { color: #7fe35a; font-size: 9px; }
QLabel#LinkRodape { color: #8c939c; font-size: 10px; font-weight: normal; }
QComboBox#ComboDiretorio {
  color: #dff5d6; background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #101412, stop:1 #1b211d);
  border: 1px solid #050606; border-radius: 4px; padding: 3px 8px; font-size: 12px;
  selection-background-color: #4fae33; }
QComboBox#ComboDiretorio::drop-down { width: 24px; border-left: 1px solid #050606;
  background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #8d929a, stop:1 #3b3f46);
  border-top-right-radius: 4px; border-bottom-right-radius: 4px; }
QComboBox#ComboDiretorio::down-arrow { image: url(:/player/arrow-down.png); width: 10px; height: 6px; }
QComboBox#ComboDiretorio QAbstractItemView { background: #121613; color: #dff5d6;
  selection-background-color: #4fae33; selection-color: #061006; border: 1px solid #000; }
QCalendarWidget QWidget#qt_calendar_navigationbar {
  background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #5a5f68, stop:1 #2c2f35);
  border-top-left-radius: 5px; border-top-right-radius: 5px; }
QCalendarWidget QToolButton { color: #eef1f4; background: transparent; font-weight: bold; font-size: 12px;
  padding: 2px 8px; border: none; }
QCalendarWidget QToolButton:hover { color: #9dff72; }
QCalendarWidget QToolButton::menu-indicator { image: none; width: 0; }
QCalendarWidget QMenu { background: #1a1d21; color: #e0e4e8; }
QCalendarWidget QSpinBox { background: #0c110d; color: #9dff72; selection-background-color: #4fae33; }
QCalendarWidget QAbstractItemView:enabled { background: #0b110c; color: #cfe3c8; font-size: 11px;
  selection-background-color: #5ccf38; selection-color: #061006; outline: 0; }
QCalendarWidget QAbstractItemView:disabled { color: #3d4a3f; }
QSlider#TBProgress::groove:horizontal { height: 6px; border-radius: 3px; border: 1px solid #000;
  background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #050706, stop:1 #1e2420); }
QSlider#TBProgress::sub-page:horizontal { border-radius: 3px; border: 1px solid #0a1a08;
  background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #b8ff8c, stop:1 #3f9e28); }
QSlider#TBProgress::handle:horizontal { width: 14px; height: 18px; margin: -7px 0; border-radius: 4px;
  border: 1px solid #1a1b1e; background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #f4f6f8,
  stop:0.5 #b5bac2, stop:1 #6e737b); }
QListWidget { background: #000; color: #fff; }
)");
}

} // namespace player::PlayerSkin
