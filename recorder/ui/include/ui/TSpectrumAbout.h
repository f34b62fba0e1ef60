#pragma once

// The display's 2-D spectrum: bars drawn from a gradient strip into an off-screen frame, each
// bar falling slowly with a peak marker above it that falls slower still. A plain object used
// on the UI thread; the gradient is repainted only when a colour or the row count changes.

#include <QImage>
#include <QRect>

#include <array>

class QPainter;

namespace ui {

class TSpectrumAbout {
public:
    static constexpr int kValores = 513;
    static constexpr int kBarras = 129;
    using DadosFFT = std::array<float, kValores>;

    TSpectrumAbout(int Width, int Height);

    // Repaints the gradient strip from the running colour (FR, FG, FB), which it moves on.
    void ConfigurarGradiente();
    // One frame of the values into VisBuff, then VisBuff onto the painter at (0, 0).
    void Draw(QPainter& dc, const DadosFFT& valores, int X, int Y);
    void SetLimite(int valor);
    void SetCorR(int valor);
    void SetCorG(int valor);
    void SetCorB(int valor);
    // Colour as red + 256 x green + 65536 x blue.
    void SetCorPico(int valor);

    // Colours are red + 256 x green + 65536 x blue.
    static QColor cor(int valor);

    QImage VisBuff;
    QImage VisBuff2;
    int BkgColor = 0;
    int SpecHeight = 90;
    int DrawRes = 3;
    bool FrmClear = true;
    bool UseBkg = false;
    int PeakFall = 1;
    int LineFall = 3;
    int ColWidth = 5;
    QRect GaugeRect;
    std::array<int, kBarras> FFTPeacks{};
    std::array<int, kBarras> FFTFallOff{};
    int FLimite = 128;
    int FR = 255;
    int FG = 0;
    int FB = 0;
    int FCorPico = 723829;
};

} // namespace ui
