/*
 * Turns the newest audio into bars on a logarithmic frequency scale, with falling bars and held
 * peak markers. feed mixes the latest frames to mono, and magnitudes windows them and runs the
 * FFT. Each bar takes the loudest bin in its band, maps it from decibels to 0..1, and updates
 * bars_, peaks_ and peakHold_, which carry state from one feed to the next. renderBackground draws
 * the grid and unlit bars on each resize. paintEvent draws the lit bars and peaks over it, using
 * the same slot formula.
 */
#include "widgets/SpectrumView.h"

#include "widgets/Bezel.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace widgets {

namespace {

// In-place iterative radix-2 FFT.
void fft(std::vector<std::complex<float>>& a) {
    // The size must be a power of two. This first pass reorders elements by bit-reversed index: j
    // is i with its bits mirrored, kept up by a carry that runs from the top bit down. Swapping
    // only when i < j swaps each pair once.
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(a[i], a[j]);
        }
    }
    // Butterfly stages double len each pass, from 2 up to n. w steps through the len-th roots of
    // unity by repeated multiplication with step.
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const float angle = -2.0f * std::numbers::pi_v<float> / static_cast<float>(len);
        const std::complex<float> step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<float> w(1.0f, 0.0f);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const std::complex<float> u = a[i + k];
                const std::complex<float> v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

// Levels at or below -60 dB give an empty bar, and 0 dB fills it.
constexpr float kFloorDb = -60.0f;
constexpr float kFall = 0.045f; // fraction of the height per tick

} // namespace

SpectrumView::SpectrumView(QWidget* parent, int bars)
    : QWidget(parent), bars_(static_cast<std::size_t>(bars), 0.0f), peaks_(bars_.size(), 0.0f),
      peakHold_(bars_.size(), 0) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

std::vector<float> SpectrumView::magnitudes(const std::vector<float>& block) {
    std::vector<std::complex<float>> data(kFftSize);
    for (std::size_t i = 0; i < kFftSize && i < block.size(); ++i) {
        // Hann weights run from 0 at both ends to 1 in the middle. Input shorter than kFftSize
        // leaves the remaining points zero.
        const float hann =
            0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / (kFftSize - 1));
        data[i] = block[i] * hann;
    }
    fft(data);
    std::vector<float> out(kFftSize / 2);
    // A Hann window halves the amplitude; scale so a full-scale sine reads about 1.
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Only the bins below Nyquist are kept. Under Hann, a sine of amplitude A gives |X| of
        // about A*N/4, so the factor 4/N reads A.
        out[i] = std::abs(data[i]) * 4.0f / kFftSize;
    }
    return out;
}

void SpectrumView::feed(const float* stereo, std::size_t frames) {
    std::vector<float> block(kFftSize, 0.0f);
    const std::size_t take = std::min(frames, kFftSize);
    // The newest frames fill the end of the block, so fewer than kFftSize frames leave zeros at
    // the front.
    const float* from = stereo + (frames - take) * 2;
    for (std::size_t i = 0; i < take; ++i) {
        block[kFftSize - take + i] = 0.5f * (from[2 * i] + from[2 * i + 1]);
    }
    const std::vector<float> mags = magnitudes(block);
    const float binHz = static_cast<float>(sampleRate_) / kFftSize;
    const float lo = std::log(40.0f);
    // Bar edges are spaced evenly in log frequency from 40 Hz to 16 kHz, or to Nyquist if that is
    // lower. With 32 bars at 44100 Hz, each edge is about 1.206 times the last, so bar 16 spans
    // roughly 800 to 965 Hz.
    const float hi = std::log(std::min(16000.0f, sampleRate_ / 2.0f));
    const std::size_t n = bars_.size();
    for (std::size_t b = 0; b < n; ++b) {
        const float f0 = std::exp(lo + (hi - lo) * static_cast<float>(b) / n);
        const float f1 = std::exp(lo + (hi - lo) * static_cast<float>(b + 1) / n);
        std::size_t i0 = static_cast<std::size_t>(f0 / binHz);
        // Every bar reads at least one bin: if f0 and f1 both fall in bin 3, i1 becomes 4. The
        // next two clamps keep i0 < i1 <= mags.size().
        std::size_t i1 = std::max(i0 + 1, static_cast<std::size_t>(f1 / binHz));
        i1 = std::min(i1, mags.size());
        i0 = std::min(i0, i1 - 1);
        float m = 0;
        for (std::size_t i = i0; i < i1; ++i) {
            m = std::max(m, mags[i]);
        }
        const float db = m > 0 ? 20.0f * std::log10(m) : kFloorDb;
        // The decibel scale is linear: -60 dB gives 0, -30 dB gives 0.5 and 0 dB gives 1. Silence
        // (m == 0) takes the floor.
        const float target = std::clamp((db - kFloorDb) / -kFloorDb, 0.0f, 1.0f);
        // A bar jumps up at once but falls by at most kFall per feed.
        bars_[b] = std::max(target, bars_[b] - kFall);
        // A peak that the bar reaches is held for 10 feeds. After that it sinks at a third of the
        // bar's fall rate, never below the bar.
        if (bars_[b] >= peaks_[b]) {
            peaks_[b] = bars_[b];
            peakHold_[b] = 10;
        } else if (peakHold_[b] > 0) {
            --peakHold_[b];
        } else {
            peaks_[b] = std::max(bars_[b], peaks_[b] - kFall / 3);
        }
    }
    update();
}

void SpectrumView::clear() {
    std::fill(bars_.begin(), bars_.end(), 0.0f);
    std::fill(peaks_.begin(), peaks_.end(), 0.0f);
    update();
}

void SpectrumView::resizeEvent(QResizeEvent*) {
    renderBackground();
}

void SpectrumView::renderBackground() {
    const qreal dpr = devicePixelRatioF();
    background_ = QPixmap(size() * dpr);
    background_.setDevicePixelRatio(dpr);
    background_.fill(Qt::transparent);
    QPainter p(&background_);
    const QRectF glass = Bezel::paintGlass(p, rect(), QColor(4, 12, 6));
    p.setPen(QPen(QColor(60, 200, 60, 26), 1, Qt::DotLine));
    for (int i = 1; i < 4; ++i) {
        const qreal y = glass.top() + glass.height() * i / 4;
        p.drawLine(QPointF(glass.left() + 2, y), QPointF(glass.right() - 2, y));
    }
    // Unlit bars, so the display reads as a real bar panel even in silence.
    const std::size_t n = bars_.size();
    // Each slot is the glass width less 3 pixels each side, shared among the bars. Bars are drawn
    // 1.5 pixels narrower than their slot, which leaves the gaps between them.
    const qreal w = (glass.width() - 6) / n;
    for (std::size_t b = 0; b < n; ++b) {
        p.fillRect(QRectF(glass.left() + 3 + b * w + 0.5, glass.top() + 3, w - 1.5, glass.height() - 6),
                   QColor(40, 120, 40, 30));
    }
}

void SpectrumView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, background_);
    const QRectF glass = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    const std::size_t n = bars_.size();
    const qreal w = (glass.width() - 6) / n;
    const qreal h = glass.height() - 6;
    const qreal bottom = glass.bottom() - 3;
    // The gradient spans the full bar height, so a bar's colour depends on its height on the
    // panel, not on its own length.
    QLinearGradient lime(0, bottom - h, 0, bottom);
    lime.setColorAt(0.0, QColor(220, 255, 120));
    lime.setColorAt(0.4, QColor(120, 255, 60));
    lime.setColorAt(1.0, QColor(30, 150, 30));
    for (std::size_t b = 0; b < n; ++b) {
        const qreal x = glass.left() + 3 + b * w + 0.5;
        const qreal bh = h * bars_[b];
        // Bars under half a pixel tall are skipped.
        if (bh > 0.5) {
            p.fillRect(QRectF(x, bottom - bh, w - 1.5, bh), lime);
        }
        if (peaks_[b] > 0.01f) {
            // The peak marker is a 2-pixel strip sitting just above the peak level.
            p.fillRect(QRectF(x, bottom - h * peaks_[b] - 2, w - 1.5, 2), QColor(230, 255, 200));
        }
    }
    Bezel::paintReflection(p, glass);
}

void SpectrumView::mouseDoubleClickEvent(QMouseEvent*) {
    emit doubleClicked();
}

} // namespace widgets
