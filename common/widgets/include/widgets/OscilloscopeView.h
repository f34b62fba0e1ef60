#pragma once

// An oscilloscope trace of the latest sound (both channels mixed), on a lit graticule.

#include <QPixmap>
#include <QWidget>

#include <cstddef>
#include <vector>

namespace widgets {

class OscilloscopeView : public QWidget {
    Q_OBJECT
public:
    explicit OscilloscopeView(QWidget* parent = nullptr);

    // One display tick with the latest interleaved stereo frames.
    void feed(const float* stereo, std::size_t frames);
    void clear();
    void setGain(float gain) { gain_ = gain; }
    const std::vector<float>& trace() const { return trace_; }

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::vector<float> trace_;
    float gain_ = 1.4f;
    QPixmap background_;
};

} // namespace widgets
