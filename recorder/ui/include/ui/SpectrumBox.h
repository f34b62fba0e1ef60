#pragma once

// The paint box of the 2-D spectrum: each spectrum tick (SpectrumViews) asks for the FFT of the
// channel shown and draws one frame with TSpectrumAbout. Nothing is asked or drawn while the
// window is hidden or minimised. UI thread only.

#include "ui/TSpectrumAbout.h"

#include <QImage>
#include <QWidget>

#include <functional>

namespace ui {

class SpectrumBox : public QWidget {
    Q_OBJECT
public:
    // Fills the 1024-sample FFT of a channel (512 magnitudes); false when the channel gave
    // nothing (the last values are drawn again). Must not block.
    using FonteFFT = std::function<bool(quint32 canal, TSpectrumAbout::DadosFFT& dados)>;

    explicit SpectrumBox(QWidget* parent = nullptr);

    void setFonteFFT(FonteFFT fonte) { fonte_ = std::move(fonte); }
    const FonteFFT& fonteFFT() const { return fonte_; }
    void setCanal(quint32 canal) { canal_ = canal; }
    TSpectrumAbout& renderizador() { return spectrum_; }
    const QImage& quadro() const { return tela_; }

public slots:
    void TimerSpectrumTimer();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TSpectrumAbout spectrum_;
    TSpectrumAbout::DadosFFT DadosFFT{};
    QImage tela_; // what the paint box shows: the last frame
    FonteFFT fonte_;
    quint32 canal_ = 0;
};

} // namespace ui
