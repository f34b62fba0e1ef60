/*
 * Draws a mono waveform of the newest audio over a gridded glass face. feed averages the two
 * channels of the latest frames into trace_ and asks for a repaint. resizeEvent renders the glass
 * and dotted grid once into background_ at the screen's pixel ratio. paintEvent copies that
 * pixmap, draws the trace twice (a wide faint pen under a thin bright one), and then adds the
 * reflection. clear empties the trace, which then paints as a flat centre line.
 */
#include "widgets/OscilloscopeView.h"

#include "widgets/Bezel.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>

namespace widgets {

namespace {
// Most points kept in the trace; feed drops any older frames beyond this.
constexpr std::size_t kPoints = 512;
}

OscilloscopeView::OscilloscopeView(QWidget* parent) : QWidget(parent) {
    // Qt does not erase the widget before paintEvent, which starts by copying the prerendered
    // background.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void OscilloscopeView::feed(const float* stereo, std::size_t frames) {
    const std::size_t take = std::min(frames, kPoints);
    trace_.resize(take);
    // Only the newest take frames are used, at two floats per interleaved frame: with 2048 frames,
    // take is 512 and reading starts at frame 1536. With zero frames the trace ends up empty.
    const float* from = stereo + (frames - take) * 2;
    for (std::size_t i = 0; i < take; ++i) {
        trace_[i] = 0.5f * (from[2 * i] + from[2 * i + 1]);
    }
    update();
}

void OscilloscopeView::clear() {
    trace_.clear();
    update();
}

void OscilloscopeView::resizeEvent(QResizeEvent*) {
    const qreal dpr = devicePixelRatioF();
    background_ = QPixmap(size() * dpr);
    background_.setDevicePixelRatio(dpr);
    background_.fill(Qt::transparent);
    QPainter p(&background_);
    const QRectF glass = Bezel::paintGlass(p, rect(), QColor(4, 12, 6));
    p.setPen(QPen(QColor(60, 200, 60, 30), 1, Qt::DotLine));
    for (int i = 1; i < 8; ++i) {
        const qreal x = glass.left() + glass.width() * i / 8;
        p.drawLine(QPointF(x, glass.top() + 2), QPointF(x, glass.bottom() - 2));
    }
    for (int i = 1; i < 4; ++i) {
        const qreal y = glass.top() + glass.height() * i / 4;
        p.drawLine(QPointF(glass.left() + 2, y), QPointF(glass.right() - 2, y));
    }
}

void OscilloscopeView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, background_);
    // The trace is drawn inside a 3-pixel margin around the widget.
    const QRectF glass = QRectF(rect()).adjusted(3, 3, -3, -3);
    const qreal mid = glass.center().y();
    QPolygonF line;
    if (trace_.empty()) {
        line << QPointF(glass.left(), mid) << QPointF(glass.right(), mid);
    } else {
        // With 512 points over a 300-pixel width, step is 300/511. For a single point, size minus
        // one is 0, and max makes the divisor 1.
        const qreal step = glass.width() / std::max<std::size_t>(1, trace_.size() - 1);
        for (std::size_t i = 0; i < trace_.size(); ++i) {
            // gain_ scales the sample, and the clamp keeps the line within the glass: +1 maps to
            // the top edge, -1 to the bottom.
            const float v = std::clamp(trace_[i] * gain_, -1.0f, 1.0f);
            line << QPointF(glass.left() + i * step, mid - v * glass.height() / 2);
        }
    }
    p.setRenderHint(QPainter::Antialiasing);
    // The wide translucent pen goes down first so the thin bright line on top looks lit.
    p.setPen(QPen(QColor(120, 255, 80, 60), 3.0));
    p.drawPolyline(line);
    p.setPen(QPen(QColor(170, 255, 120), 1.2));
    p.drawPolyline(line);
    Bezel::paintReflection(p, glass);
}

void OscilloscopeView::mouseDoubleClickEvent(QMouseEvent*) {
    emit doubleClicked();
}

} // namespace widgets
