#pragma once

// The display's 3-D spectrum: a waterfall of the last spectra seen in perspective, the newest
// row in front. Each Render call reads the FFT of Channel (the same 1024-sample FFT the 2-D bars
// draw), pushes one row and draws one frame: black panel and background, no text, no grid lines,
// the bars coloured by a gradient on their height. Nothing is read or drawn before a channel is
// set, after Close, or while the window is hidden or minimised. UI thread only.

#include "ui/SpectrumBox.h"

#include <QImage>
#include <QWidget>

#include <array>

namespace ui {

class Spectrum3DView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColunas = 64;
    // FFT values per column: column c takes the largest of values c x 3 to c x 3 + 2, the range
    // the 2-D bars show.
    static constexpr int kValoresPorColuna = 3;
    // Rows of the waterfall, the newest first.
    static constexpr int kLinhas = 16;
    // Heights as the 2-D bars count them: Trunc(|value| x 500), at most 90.
    static constexpr int kAlturaMaxima = 90;
    using Linha = std::array<int, kColunas>;

    // fonte gives the FFT of a channel (the 2-D bars' source, so both views show the same data).
    explicit Spectrum3DView(SpectrumBox::FonteFFT fonte, QWidget* parent = nullptr);

    void setChannel(quint32 canal) { Channel_ = canal; }
    quint32 Channel() const { return Channel_; }
    // One frame of the current channel.
    void Render();
    // Stops drawing and forgets the rows; a later setChannel starts again.
    void Close();

    // Row `idade` (0 the newest).
    const Linha& linha(int idade) const;
    // Where bar `coluna` of row `idade` stands at height `altura` in the frame.
    QRect barra(int idade, int coluna, int altura) const;
    const QImage& quadro() const { return tela_; }

    // Heights of one row from FFT values.
    static Linha alturas(const TSpectrumAbout::DadosFFT& dados);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void desenha();

    SpectrumBox::FonteFFT fonte_;
    quint32 Channel_ = 0;
    TSpectrumAbout::DadosFFT dados_{};
    std::array<Linha, kLinhas> linhas_{};
    int primeira_ = 0; // index in linhas_ of the newest row
    QImage tela_;
    // Colours of each row and height, computed once: the bar and its lighter top edge.
    struct Cores {
        QRgb barra;
        QRgb topo;
    };
    std::array<std::array<Cores, kAlturaMaxima + 1>, kLinhas> paleta_{};
};

} // namespace ui
