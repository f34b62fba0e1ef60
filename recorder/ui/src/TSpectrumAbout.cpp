/*
 * Renders a bar spectrum into an off-screen image. ConfigurarGradiente paints a colour strip into
 * VisBuff2 from FR, FG, FB and FLimite. Draw copies a slice of that strip for each bar into
 * VisBuff, marks a peak line above it, then paints VisBuff onto the caller's painter. Each bar's
 * height and peak persist between calls and drop by LineFall and PeakFall per call while the input
 * is lower, so the decay advances only as often as Draw is called. The setters rebuild the strip
 * only when the value changes.
 */
#include "ui/TSpectrumAbout.h"

#include <QPainter>

#include <cmath>

namespace ui {

TSpectrumAbout::TSpectrumAbout(int Width, int Height)
    : VisBuff(Width, Height, QImage::Format_RGB32), VisBuff2(Width, Height, QImage::Format_RGB32) {
    VisBuff.fill(Qt::black);
    VisBuff2.fill(Qt::black);
    ConfigurarGradiente();
}

// Reads the int as 0xBBGGRR: the low byte is red, the next green, the third blue, so 0x0000FF
// gives pure red.
QColor TSpectrumAbout::cor(int valor) {
    return {valor & 0xFF, (valor >> 8) & 0xFF, (valor >> 16) & 0xFF};
}

void TSpectrumAbout::ConfigurarGradiente() {
    QPainter p(&VisBuff2);
    // FG and FR are the fields themselves, so the strip's end colours stay in them and a later
    // rebuild continues from there rather than from the values first set.
    for (int i = 0; i < FLimite; ++i) {
        if (i <= FLimite / 2.0 - 2) {
            // Integer division: with FLimite 100, rows 0 to 48 (i <= 48) each add 768/100 = 7 to
            // FG, and the later rows each take 256/100 = 2 from FR; an FLimite above 768 adds
            // nothing.
            FG += 768 / FLimite;
        } else {
            FR -= 256 / FLimite;
        }
        if (FR < 0) {
            FR = 0;
        }
        if (FG > 255) {
            FG = 255;
        }
        // Columns 0 to ColWidth - 1 of row i; column ColWidth keeps its black.
        p.fillRect(0, i, ColWidth, 1, QColor(FR & 0xFF, FG & 0xFF, FB & 0xFF));
    }
}

void TSpectrumAbout::Draw(QPainter& dc, const DadosFFT& valores, int X, int Y) {
    const int W = VisBuff.width();
    const int H = VisBuff.height();
    {
        QPainter p(&VisBuff);
        if (FrmClear) {
            p.fillRect(0, 0, W, H, cor(BkgColor));
        }
        p.setPen(cor(FCorPico));
        for (int i = 0; i < kBarras; ++i) {
            const std::size_t n = static_cast<std::size_t>(i);
            // The sample for bar i is taken at index i * DrawRes. Its magnitude is scaled by 500
            // and truncated, so 0.5 gives a height of 250 before the SpecHeight cap.
            int b = static_cast<int>(
                std::trunc(std::fabs(valores[static_cast<std::size_t>(i * DrawRes)]) * 500.0F));
            if (b > SpecHeight) {
                b = SpecHeight;
            }
            // A lower input lets the peak drop by PeakFall rather than straight to b; an equal or
            // higher one sets it to b at once. With PeakFall 2, a peak of 100 and b of 40 give 98.
            FFTPeacks[n] = b < FFTPeacks[n] ? FFTPeacks[n] - PeakFall : b;
            FFTFallOff[n] = b < FFTFallOff[n] ? FFTFallOff[n] - LineFall : b;
            // The decay can overshoot below zero, so both heights are clamped at the base.
            FFTPeacks[n] = std::max(FFTPeacks[n], 0);
            FFTFallOff[n] = std::max(FFTFallOff[n], 0);
            // Bars are ColWidth + 2 apart, which leaves a gap between neighbouring copies of the
            // strip.
            const int x0 = X + i * (ColWidth + 2);
            // The strip's top row lands at the bar's top, so a taller bar shows more of the
            // strip's rows; whatever falls outside the image is clipped.
            p.drawImage(QPoint(x0, Y + H - FFTFallOff[n]), VisBuff2,
                        QRect(GaugeRect.left(), GaugeRect.top(), ColWidth + 1, Y + H));
            // From x0 to x0 + ColWidth + 1, the end excluded.
            const int y = Y + H - FFTPeacks[n];
            p.drawLine(x0, y, x0 + ColWidth, y);
        }
    }
    // X and Y only offset the bars inside VisBuff, which always lands at the origin; without
    // FrmClear the earlier frames stay under the new ones.
    dc.drawImage(0, 0, VisBuff);
}

void TSpectrumAbout::SetLimite(int valor) {
    // An equal value returns without a rebuild, which avoids moving FR and FG further.
    if (valor != FLimite) {
        FLimite = valor;
        ConfigurarGradiente();
    }
}

void TSpectrumAbout::SetCorR(int valor) {
    if (valor != FR) {
        FR = valor;
        ConfigurarGradiente();
    }
}

void TSpectrumAbout::SetCorG(int valor) {
    if (valor != FG) {
        FG = valor;
        ConfigurarGradiente();
    }
}

void TSpectrumAbout::SetCorB(int valor) {
    if (valor != FB) {
        FB = valor;
        ConfigurarGradiente();
    }
}

void TSpectrumAbout::SetCorPico(int valor) {
    if (valor != FCorPico) {
        FCorPico = valor;
        ConfigurarGradiente();
    }
}

} // namespace ui
