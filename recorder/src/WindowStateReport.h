#pragma once

// What the window shows and what the sound layer plays, written to a file for tests that drive
// the real program from outside (AUDIVANE_WINDOW_STATE_FILE): every 100 ms, when it changed,
// the file is replaced whole by lines "key=value":
//   visivel, bandeja (the desktop has a notification area), altura, janela (x y width height
//   on the screen), gravando, estacao (IndiceStreamingAtual), nome (LabelNomeStreaming),
//   offline (the offline panel shows), som (SomAtivo), nivel (the slider's level),
//   spectrum (CanalSpectrum), radios (entries of the recording list), and per entry i:
//   radio.i=<name>|<connected 0/1>|<channel>|<level the sound layer plays it at, or ->;
//   botao.<name>=<x> <y> <visible and enabled 0/1> (its centre on the screen) for the
//   buttons and panels a test clicks; mensagem (the texts of the message boxes shown, if any).
// A reader that removes the file ends the report (a benchmark measuring the UI thread does). UI
// thread.

#include <QObject>
#include <QString>
#include <QTimer>

namespace audio {
class SoundSystem;
}
namespace ui {
class TFrmPrincipal;
}

namespace recorder {

class WindowStateReport : public QObject {
    Q_OBJECT
public:
    WindowStateReport(const ui::TFrmPrincipal& janela, const audio::SoundSystem& som, QString arquivo);
    // The report as it would be written now.
    QString texto() const;

private:
    void escreve();

    const ui::TFrmPrincipal& janela_;
    const audio::SoundSystem& som_;
    QString arquivo_;
    QString ultimo_;
    QTimer timer_;
};

} // namespace recorder
