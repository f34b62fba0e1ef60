#pragma once

// A bar spectrum of the latest sound: bars spaced on a logarithmic frequency scale from 40 Hz to
// 16 kHz, each falling back slowly with a peak cap above it. Fed by the display tick; it keeps no
// sound of its own beyond the latest block.

#include <QPixmap>
#include <QWidget>

#include <complex>
#include <cstddef>
#include <vector>

namespace widgets {

class SpectrumView : public QWidget {
    Q_OBJECT
public:
    explicit SpectrumView(QWidget* parent = nullptr, int bars = 32);

    void setSampleRate(int hz) { sampleRate_ = hz; }
    // One display tick with the latest interleaved stereo frames (the last 1024 are used).
    void feed(const float* stereo, std::size_t frames);
    // All bars down at once.
    void clear();
    // Heights of the bars, 0..1.
    const std::vector<float>& bars() const { return bars_; }

    static constexpr std::size_t kFftSize = 1024;
    // Magnitude spectrum (kFftSize / 2 bins) of a Hann-windowed block, full-scale sine about 1.
    static std::vector<float> magnitudes(const std::vector<float>& block);

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void renderBackground();

    int sampleRate_ = 44100;
    std::vector<float> bars_;
    std::vector<float> peaks_;
    std::vector<int> peakHold_;
    QPixmap background_;
};

} // namespace widgets
