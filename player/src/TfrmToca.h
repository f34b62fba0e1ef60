#pragma once

// The player's window: pick a station's folder, a date, an hour and a minute; F10 finds the
// recording that covers that minute and plays it from there with the wall-clock time running
// beside it, then goes on with the next recording of the day.

#include "Connector.h"
#include "RecordingLookup.h"
#include "audio/FilePlayer.h"
#include "widgets/SkinnedWindow.h"

#include <QTimer>

#include <functional>
#include <memory>

class QCalendarWidget;
class QComboBox;
class QLabel;
class QListWidget;
class QSlider;

namespace widgets {
class ImageButton;
class LedLabel;
class LedNumber;
class LedSpinEdit;
class LevelMeter;
class MetalButton;
class OscilloscopeView;
class SpectrumView;
} // namespace widgets

namespace player {

class TfrmToca : public widgets::SkinnedWindow {
    Q_OBJECT
public:
    // `programPath` is the running program; the settings file is read from its folder.
    TfrmToca(audio::Output& output, const QString& programPath, QWidget* parent = nullptr);
    ~TfrmToca() override;

    // How user messages are shown (an information box titled "Audivane (Player)" unless
    // replaced, for example by tests).
    void setMessageHandler(std::function<void(const QString&)> handler) { showMessage_ = std::move(handler); }

    const RecordingLookup& lookup() const { return lookup_; }
    const audio::FilePlayer& audioMusicas() const { return AudioMusicas; }
    bool tocando() const { return Tocando; }
    int IdiomaConfig = 0;

    // Handlers, public so that tests and shortcuts drive them like the controls do.
    void BPlayClick();
    void BStopClick();
    void BPausePequenoClick();
    void TimerMusicaTimer();
    void TimerMusicasTimer();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void CarregaConfiguracao();
    void LedHoraChange(int value);
    void LedMinutoChange(int value);
    void WaveOutMusicasStart();
    void WaveOutMusicasPause();
    void WaveOutMusicasRestart();
    void WaveOutMusicasStop();
    void TBProgressChange(int value);
    void TBProgressTrack();
    void TBProgressTrackEnd();
    void SpectrumDblClick();
    QString folder() const;

    QString programPath_;
    audio::FilePlayer AudioMusicas;
    RecordingLookup lookup_;
    bool Tocando = false;
    bool Arrastando = false;
    bool shownOnce_ = false;
    std::function<void(const QString&)> showMessage_;

    QLabel* ImgLogo = nullptr;
    widgets::ImageButton* BMinimizar = nullptr;
    widgets::ImageButton* BSair = nullptr;
    QCalendarWidget* Calendario = nullptr;
    QLabel* lblLocal = nullptr;
    QComboBox* ComboDiretorio = nullptr;
    QLabel* lblHora = nullptr;
    QLabel* lblMinuto = nullptr;
    widgets::LedSpinEdit* LedHora = nullptr;
    widgets::LedSpinEdit* LedMinuto = nullptr;
    widgets::LedLabel* Contador = nullptr;
    widgets::LedNumber* LedRate = nullptr;
    widgets::LedNumber* LedBit = nullptr;
    QLabel* LBit = nullptr;
    QLabel* lblKHz = nullptr;
    widgets::LevelMeter* MMLevel4 = nullptr;
    widgets::LevelMeter* MMLevel3 = nullptr;
    widgets::SpectrumView* Spectrum = nullptr;
    widgets::OscilloscopeView* Oscope = nullptr;
    widgets::MetalButton* BPlay = nullptr;
    widgets::MetalButton* BStop = nullptr;
    QSlider* TBProgress = nullptr;
    widgets::ImageButton* BPausePequeno = nullptr;
    QLabel* LinkRodape = nullptr;
    QListWidget* FileListBox1 = nullptr;
    QListWidget* DirectoryListBox1 = nullptr;
    QComboBox* CBIdiomas = nullptr;
    QLabel* lblLocalArquivosAudioInexistente = nullptr;
    QLabel* lblArquivoAudioNaoEncontrado = nullptr;
    QTimer TimerMusica;
    QTimer TimerMusicas;
    std::unique_ptr<Connector> ConnectorMusicas;
};

} // namespace player
