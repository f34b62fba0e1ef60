/*
 * Helpers the player window uses to open and start a file, show its format, stop, pause or resume,
 * and convert between the progress slider's percent and a position in milliseconds. The pause
 * button's state is kept in a "Tag" property: 1 after a start or resume, 0 after a pause.
 * AbreETocaArquivo is the entry point for playing. It closes the output, opens the file, shows the
 * rate and bit-rate, then starts playback, which raises the window's start event.
 */
#include "Tocar.h"

#include <QFileInfo>

#include <exception>

namespace player::Tocar {

// The property is dynamic; a button that never had a Tag reads as 0.
int tag(const widgets::ImageButton& button) {
    return button.property("Tag").toInt();
}

void setTag(widgets::ImageButton& button, int tag) {
    button.setProperty("Tag", tag);
}

// It returns false when the file cannot be opened or when anything throws; a throw leaves the
// output stopped.
bool AbreETocaArquivo(const QString& path, audio::FilePlayer& audio, widgets::ImageButton& pause,
                      widgets::LedNumber& rate, widgets::LedNumber& bit, QLabel& bitLabel) {
    try {
        audio.stop();
        if (!AbreArquivoAudio(path, audio)) {
            return false;
        }
        MostraInfoAudio(audio, rate, bit, bitLabel);
        // The start event (raised inside start) applies the start position and resumes.
        audio.start();
        setTag(pause, 1);
        pause.toggleLook();
        return true;
    } catch (const std::exception&) {
        audio.stop();
        return false;
    }
}

bool AbreArquivoAudio(const QString& path, audio::FilePlayer& audio) {
    // The previous file is closed even when the new path is then rejected.
    audio.close();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        return false;
    }
    return audio.open(path.toStdString());
}

void MostraInfoAudio(const audio::FilePlayer& audio, widgets::LedNumber& rate, widgets::LedNumber& bit,
                     QLabel& bitLabel) {
    if (!audio.loaded()) {
        return;
    }
    // Integer division turns Hz into whole kHz: 44100 becomes 44.
    rate.setValue(audio.sampleRate() / 1000);
    rate.setEnabled(true);
    bit.setValue(audio.bitRateKbps());
    bit.setEnabled(true);
    bitLabel.setText(QStringLiteral("KBit/s"));
}

void ParaSaida(audio::FilePlayer& output, widgets::MetalButton* button) {
    output.stop();
    output.resume(); // no effect once stopped
    if (button != nullptr) {
        button->setAfundado(false);
    }
}

void AlternaPausa(audio::FilePlayer& output, widgets::ImageButton& pause) {
    if (!output.started()) {
        return;
    }
    if (output.paused()) {
        output.resume();
        setTag(pause, 1);
    } else {
        output.pause();
        setTag(pause, 0);
    }
}

void MarcaPlay(widgets::MetalButton& play, QTimer& displayTimer) {
    if (!play.afundado()) {
        play.setAfundado(true);
    }
    displayTimer.start();
}

void EncerraTocar(widgets::MetalButton& play, QTimer& displayTimer, audio::FilePlayer&, QSlider& slider) {
    play.setAfundado(false);
    displayTimer.stop();
    slider.setValue(0);
}

void AtualizaProgresso(Connector& connector, const audio::FilePlayer& audio, QSlider& slider,
                       bool arrastando) {
    connector.trigger();
    if (audio.started() && !arrastando && audio.loaded() && audio.durationMs() > 0) {
        // The percent is rounded to the nearest integer: 45500 ms of 90000 gives (4550000 + 45000)
        // / 90000 = 51.
        const std::int64_t percent = (audio.positionMs() * 100 + audio.durationMs() / 2) / audio.durationMs();
        slider.setValue(static_cast<int>(percent));
    }
}

void PosicionaPorSlider(audio::FilePlayer& audio, const QSlider& slider) {
    if (audio.loaded()) {
        // This is the reverse of AtualizaProgresso: 51 % of 90000 ms gives (4590000 + 50) / 100 =
        // 45900 ms.
        audio.setPositionMs((slider.value() * audio.durationMs() + 50) / 100);
    }
    // The reset and resume happen even when nothing is loaded.
    audio.reset();
    audio.resume();
}

} // namespace player::Tocar
