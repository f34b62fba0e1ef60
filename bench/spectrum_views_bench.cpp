// Times one tick of the recorder window's spectrum (FFT handed over, frame drawn, view painted)
// for the 2-D bars and the 3-D view, on whatever platform Qt runs (offscreen included), and
// gives the share of one core the 33 ms timer costs. Usage: spectrum_views_bench [frames]
#include "DemoWindow.h"
#include "ui/SpectrumBox.h"
#include "ui/SpectrumViews.h"
#include "ui/TFrmPrincipal.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int frames = argc > 1 ? std::atoi(argv[1]) : 600;
    if (frames < 1)
        return 2;
    ui::TFrmPrincipal janela;
    demo::showRecording(
        janela,
        {{QStringLiteral("Bench"), QStringLiteral("http://127.0.0.1/"), QStringLiteral("/tmp"), QString(),
          QStringLiteral("128"), QStringLiteral("44100"), QStringLiteral("MP3")}},
        {true});
    janela.visoes().setTimerSpectrumEnabled(false); // the ticks are driven here
    janela.spectrum().setFonteFFT(demo::movingSpectrum());
    for (const int modo : {0, 2}) {
        janela.visoes().setModoSpectrum(modo);
        janela.AtualizaStreamingSelecionado();
        QApplication::processEvents();
        std::vector<double> tempos;
        for (int i = 0; i < frames; ++i) {
            QElapsedTimer t;
            t.start();
            janela.visoes().TimerSpectrumTimer();
            QApplication::processEvents();
            tempos.push_back(static_cast<double>(t.nsecsElapsed()) / 1e3);
        }
        const double us = median(tempos);
        std::printf("%s view: %.0f us per frame (median of %d), %.2f %% of one core at one frame per %d ms\n",
                    modo == 2 ? "3-D" : "2-D", us, frames, us / (ui::SpectrumViews::kIntervaloMs * 10.0),
                    ui::SpectrumViews::kIntervaloMs);
    }
    return 0;
}
