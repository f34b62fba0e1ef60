/*
 * A segmented peak meter. peakOf and fractionOf turn a block of samples into a 0..1 position on a
 * decibel scale, setLevel feeds that into a falling bar and a held peak marker once per display
 * tick, and paintEvent shows both. renderLayers pre-renders the segments into an unlit pixmap and
 * a lit pixmap whenever the size or the colour threshold changes. A paint copies the unlit layer
 * whole, then only the lit part up to the bar and at the peak. reset drops bar and peak at once.
 */
#include "widgets/LevelMeter.h"

#include "widgets/Bezel.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace widgets {

namespace {
constexpr int kSegments = 32;
constexpr int kPeakHoldTicks = 25; // about 0.75 s at the 30 ms display rate
} // namespace

LevelMeter::LevelMeter(QWidget* parent, Qt::Orientation orientation)
    : QWidget(parent), orientation_(orientation) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Reads one channel from interleaved frames, stepping by channels each frame; zero frames gives 0.
float LevelMeter::peakOf(const float* interleaved, std::size_t frames, int channel, int channels) {
    float peak = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        peak = std::max(
            peak,
            std::fabs(
                interleaved[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)]));
    }
    return peak;
}

float LevelMeter::fractionOf(float peak) {
    // Silence and non-positive values have no decibel value, so they map to 0.
    if (peak <= 0.0f) {
        return 0.0f;
    }
    const float db = 20.0f * std::log10(peak);
    // 0 dB (a peak of 1.0) maps to 1 and -kRangeDb dB maps to 0, linear in dB between them; louder
    // peaks clamp to 1. A half-scale peak of 0.5 is about -6 dB, so it lands 6 dB below the top.
    return std::clamp((db + kRangeDb) / kRangeDb, 0.0f, 1.0f);
}

void LevelMeter::setLevel(float peak) {
    const float target = fractionOf(peak);
    // The bar jumps up at once but falls by at most decay_ per call.
    bar_ = std::max(target, bar_ - decay_);
    // The peak is updated after the bar, so a falling peak cannot drop below the new bar.
    if (target >= peak_) {
        peak_ = target;
        peakHold_ = kPeakHoldTicks;
    } else if (peakHold_ > 0) {
        --peakHold_;
    } else {
        // Once the hold runs out, the peak falls at half the bar's speed, never below the bar.
        peak_ = std::max(bar_, peak_ - decay_ / 2);
    }
    update();
}

void LevelMeter::reset() {
    bar_ = 0;
    peak_ = 0;
    peakHold_ = 0;
    update();
}

void LevelMeter::setSecondColourFrom(float fraction) {
    secondFrom_ = fraction;
    // The colour threshold is baked into the layers, so they must be rendered again.
    renderLayers();
    update();
}

void LevelMeter::setDecay(float fractionPerTick) {
    decay_ = fractionPerTick;
}

QSize LevelMeter::sizeHint() const {
    return orientation_ == Qt::Horizontal ? QSize(200, 14) : QSize(14, 120);
}

void LevelMeter::resizeEvent(QResizeEvent*) {
    renderLayers();
}

// The unlit and lit looks are drawn once per size; a paint only copies the lit part over.
void LevelMeter::renderLayers() {
    // At zero size the old layers are kept.
    if (width() <= 0 || height() <= 0) {
        return;
    }
    const qreal dpr = devicePixelRatioF();
    for (const bool lit : {false, true}) {
        // The pixmaps are made in device pixels at the screen's ratio but drawn in logical
        // coordinates.
        QPixmap layer(size() * dpr);
        layer.setDevicePixelRatio(dpr);
        layer.fill(Qt::transparent);
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF glass = Bezel::paintGlass(p, rect(), QColor(6, 10, 8));
        const bool horizontal = orientation_ == Qt::Horizontal;
        const qreal length = horizontal ? glass.width() - 4 : glass.height() - 4;
        const qreal cell = length / kSegments;
        for (int i = 0; i < kSegments; ++i) {
            const float at = static_cast<float>(i) / kSegments;
            // Colour follows position: the 0.93 threshold makes the top two of 32 segments red
            // (30/32 = 0.9375, 29/32 = 0.906), segments from secondFrom_ upward yellow, and the
            // rest green.
            QColor c = at >= 0.93f         ? QColor(255, 60, 40)
                       : at >= secondFrom_ ? QColor(255, 200, 40)
                                           : QColor(110, 240, 70);
            if (!lit) {
                // The unlit layer is a faint copy of the same colours.
                c.setAlpha(34);
            }
            QRectF seg = horizontal ? QRectF(glass.left() + 2 + i * cell, glass.top() + 2, cell - 1.5,
                                             glass.height() - 4)
                                    : QRectF(glass.left() + 2, glass.bottom() - 2 - (i + 1) * cell + 1.5,
                                             glass.width() - 4, cell - 1.5);
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawRoundedRect(seg, 1, 1);
        }
        (lit ? lit_ : unlit_) = layer;
    }
}

void LevelMeter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, unlit_);
    const bool horizontal = orientation_ == Qt::Horizontal;
    const auto quantise = [](float f) {
        // Rounding up to whole segments means any level lights its segment: 0.5 gives 16/32, and
        // 0.51 gives 17/32.
        return std::ceil(f * kSegments) / kSegments;
    };
    const qreal span = horizontal ? width() : height();
    const qreal barEnd = 2 + (span - 4) * quantise(bar_);
    if (horizontal) {
        p.drawPixmap(QRectF(0, 0, barEnd, height()), lit_,
                     QRectF(0, 0, barEnd * lit_.devicePixelRatio(), height() * lit_.devicePixelRatio()));
    } else {
        // A vertical bar grows up from the bottom, so the copied strip ends at the bottom edge.
        const qreal top = height() - barEnd;
        const qreal dpr = lit_.devicePixelRatio();
        p.drawPixmap(QRectF(0, top, width(), barEnd), lit_,
                     QRectF(0, top * dpr, width() * dpr, barEnd * dpr));
    }
    if (peak_ > 0.0f) {
        const qreal at = 2 + (span - 4) * quantise(peak_);
        const qreal cell = (span - 4) / kSegments;
        const qreal dpr = lit_.devicePixelRatio();
        const QRectF r =
            horizontal ? QRectF(at - cell, 0, cell, height()) : QRectF(0, height() - at, width(), cell);
        p.drawPixmap(r, lit_, QRectF(r.left() * dpr, r.top() * dpr, r.width() * dpr, r.height() * dpr));
    }
}

} // namespace widgets
