#pragma once

// A segmented LED level meter for one channel: the bar follows the peak level on a decibel
// scale, falls back at a steady rate, and a peak marker holds the highest recent level.

#include <QPixmap>
#include <QWidget>

#include <cstddef>

namespace widgets {

class LevelMeter : public QWidget {
    Q_OBJECT
public:
    explicit LevelMeter(QWidget* parent = nullptr, Qt::Orientation orientation = Qt::Horizontal);

    // The peak of one channel of interleaved samples (absolute value, 0..1 full scale).
    static float peakOf(const float* interleaved, std::size_t frames, int channel, int channels);

    // One display tick with the latest peak (linear, 1.0 = full scale).
    void setLevel(float peak);
    // Drops the bar and the peak marker at once.
    void reset();
    // Fraction of the scale where the second colour begins.
    void setSecondColourFrom(float fraction);
    // Scale fraction lost per tick while falling.
    void setDecay(float fractionPerTick);

    float barFraction() const { return bar_; }
    float peakFraction() const { return peak_; }
    // Decibels below full scale at the bottom of the scale.
    static constexpr float kRangeDb = 48.0f;
    static float fractionOf(float peak);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void renderLayers();

    Qt::Orientation orientation_;
    float bar_ = 0;
    float peak_ = 0;
    int peakHold_ = 0;
    float secondFrom_ = 0.8f;
    float decay_ = 0.035f;
    QPixmap unlit_;
    QPixmap lit_;
};

} // namespace widgets
