/*
 * Shows the 2-D spectrum in a fixed 457×89 widget. An outside timer calls TimerSpectrumTimer,
 * which pulls FFT data for canal_ through fonte_ and has spectrum_ draw it into the off-screen
 * image tela_. paintEvent then copies that image in one piece.
 */
#include "ui/SpectrumBox.h"

#include <QPainter>

namespace ui {

SpectrumBox::SpectrumBox(QWidget* parent)
    : QWidget(parent), spectrum_(457, 89), tela_(457, 89, QImage::Format_RGB32) {
    tela_.fill(Qt::black);
    setObjectName(QStringLiteral("SpectrumPBox"));
    setFixedSize(457, 89);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SpectrumBox::TimerSpectrumTimer() {
    const QWidget* janela = window();
    if (!janela->isVisible() || janela->isMinimized()) {
        return;
    }
    if (fonte_) {
        // When the channel gives nothing, the last values are drawn again.
        TSpectrumAbout::DadosFFT novos{};
        if (fonte_(canal_, novos)) {
            DadosFFT = novos;
        }
    }
    QPainter p(&tela_);
    // tela_ is not cleared first, so Draw paints over the previous frame.
    spectrum_.Draw(p, DadosFFT, 1, 1);
    update();
}

void SpectrumBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, tela_);
}

} // namespace ui
