#pragma once

// The recorder's window: a borderless skinned face that shows the station heard and how the
// recording stands, with a configuration area below the display that slides in and out.
//
// It shows the engine and sends it commands; it keeps no recording state of its own beyond a
// mirror of what the engine reported (the recording list, recording on or off). Commands leave
// as signals; ligaMotor (MotorBinding.h) queues them to the engine's thread, so nothing here
// waits for the engine. Every method runs on the UI thread.

#include "engine/ConfiguracaoMotor.h"
#include "engine/ListaRadioGravando.h"
#include "engine/TRadio.h"
#include "widgets/SkinnedWindow.h"

#include <QPixmap>
#include <QRegion>

#include <vector>

class QCloseEvent;
class QKeyEvent;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QSlider;
class QWidget;

namespace widgets {
class ImageButton;
class LedLabel;
class ScrollingText;
} // namespace widgets

namespace ui {

class ProgrammerPanel;
class ReadoutPanel;
class RecordingSettingsPanel;
class StationEditor;
class SpectrumBox;
class SpectrumColorPanel;
class SpectrumViews;
class TrayIcon;

class TFrmPrincipal : public widgets::SkinnedWindow {
    Q_OBJECT
public:
    static constexpr int kLargura = 612;
    static constexpr int kAlturaCompacta = 275;
    static constexpr int kAlturaExpandida = 555;
    static constexpr int kAlturaDiagnostico = 770;
    // The retract animation's step, px.
    static constexpr int kPassoRetracao = 12;
    // With Ctrl and Shift, opens the programmer panel while the configuration area is open.
    static constexpr int kTeclaProgramador = Qt::Key_D;

    explicit TFrmPrincipal(bool modoDiagnostico = false, QWidget* parent = nullptr);

    // The working station list (fixed after start-up); its first record becomes current.
    void setEstacoes(std::vector<engine::Estacao> estacoes);
    int registroAtual() const { return registroAtual_; }

    int IndiceStreamingAtual() const { return IndiceStreamingAtual_; }
    bool ModoDiagnostico() const { return ModoDiagnostico_; }
    int ConfigAberta() const { return ConfigAberta_; }
    // The stored state ("iConfOpen") at start-up: 0 collapses the window at once, without the
    // animation, also in diagnostic mode; 1 leaves the area open.
    void setConfigAberta(int aberta);
    int SomAtivo() const { return SomAtivo_; }
    float NivelVolume() const { return NivelVolume_; }
    bool gravando() const { return gravando_; }
    quint32 canalSpectrum() const { return CanalSpectrum_; }
    const std::vector<engine::TRadio>& lista() const { return lista_; }
    // The recording-time and disk read-outs.
    ReadoutPanel& leituras() const { return *leituras_; }
    ProgrammerPanel& programador() const { return *pnDebugProgramacao; }
    TrayIcon& bandeja() const { return *bandeja_; }
    SpectrumBox& spectrum() const { return *SpectrumPBox; }
    // The two spectrum views, their switch and TimerSpectrum.
    SpectrumViews& visoes() const { return *visoes_; }
    SpectrumColorPanel& coresSpectrum() const { return *pnConfigSpectrum; }
    // The configuration area's station editor and recording settings (ConfigAreaBinding.h).
    StationEditor& editorEstacoes() const { return *GrupoEnderecoStreaming; }
    RecordingSettingsPanel& configuracaoArquivo() const { return *PConfiguracaoArquivo; }
    // The recording settings and the spectrum colour track bars from the settings' values.
    void CarregaControlesConfiguracao();

    // Status line: folded to plain capitals; `rolar` scrolls it in from the right.
    void MostraStatus(const QString& texto, bool rolar);
    // Refreshes the display for the current record of the station list.
    void AtualizaStreamingSelecionado();
    // Applies the listening choice: the station at `indice` at the slider's level, the others
    // silent (requests leave as volumeCanal).
    void AjustaSomStreaming(int indice);
    // Expands (from 275) or retracts the window, the retraction in 24 steps when `animado`.
    void RetraiArea(bool animado);
    // The diagnostic log line; nothing outside diagnostic mode.
    void AdicionaLog(const QString& texto);

    // Heights the last retract passed through (tests).
    const std::vector<int>& alturasRetracao() const { return alturasRetracao_; }

public slots:
    // From the engine.
    void setGravando(bool gravando);
    void setOcupado(bool ocupado);
    void aplicaAlteracao(const engine::AlteracaoLista& alteracao);
    void streamingDesconectado(int indice);
    void setCanalSpectrum(quint32 canal);
    void limpaLog();

    // Handlers.
    void BVoltarStreamingClick();
    void BAvancarStreamingClick();
    void BSomAtivoClick();
    void tbVolumeChange(int posicao);
    void BConfigArqClick();
    void BSobreClick();
    // Hides to the tray; minimises where the desktop has none.
    void BOcultarClick();
    // The format tips over the configuration area (its button lives there).
    void BDicasFormatoClick();
    void BVoltarDicasFormatosClick();
    // Diagnostic mode only: every file of every recording folder deleted by the engine.
    void BExcluirTodosClick();

signals:
    // To the engine.
    void alternaGravacao();
    void cortaArquivoExibido();
    void indiceStreamingAlterado(int indice);
    void somAtivoAlterado(bool ativo);
    void excluiTodosArquivos();
    // To the sound layer: the channel's listening level.
    void volumeCanal(quint32 canal, float nivel);
    // The close went ahead (not recording): the program ends.
    void fechado();

protected:
    // Refused while recording, with its message.
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* alvo, QEvent* event) override;

private:
    void montaTopo();
    void montaDisplay();
    void montaConfiguracao();
    void montaRotulosOcultos();
    void setAltura(int altura);
    void FormKeyDown(const QKeyEvent& tecla);
    QString rotulo(const char* nome) const;

    const bool ModoDiagnostico_;
    int ConfigAberta_ = 0;
    int IndiceStreamingAtual_ = 0;
    int SomAtivo_ = 1;
    float NivelVolume_ = 0.5F;
    quint32 CanalSpectrum_ = 0;
    bool gravando_ = false;

    std::vector<engine::Estacao> estacoes_;
    int registroAtual_ = 0;
    std::vector<engine::TRadio> lista_;
    std::vector<int> alturasRetracao_;

    QPixmap face_;
    QRegion contorno_;

    QWidget* Skin = nullptr;
    QLabel* imgRodape = nullptr;
    widgets::LedLabel* LabelNomeStreaming = nullptr;
    widgets::LedLabel* LabelStatus = nullptr;
    widgets::LedLabel* LFormato = nullptr;
    widgets::ImageButton* BVoltarStreaming = nullptr;
    widgets::ImageButton* BAvancarStreaming = nullptr;
    widgets::ImageButton* BSomAtivo = nullptr;
    widgets::ImageButton* BSomDesativo = nullptr;
    QSlider* tbVolume = nullptr;
    widgets::ImageButton* BAtivar = nullptr;
    widgets::ImageButton* BDesativar = nullptr;
    widgets::ImageButton* BFecharGerarNovo = nullptr;
    QWidget* PDisplay = nullptr;
    QWidget* PSobre = nullptr;
    QWidget* pnStreamingOffLine = nullptr;
    QWidget* pnSpectrumPBox = nullptr;
    QWidget* pnSpectrum3D = nullptr;
    QScrollArea* ScrollBoxConfig = nullptr;
    QWidget* PFormatos = nullptr;
    ProgrammerPanel* pnDebugProgramacao = nullptr;
    QWidget* pnDEBUG = nullptr;
    QPlainTextEdit* mLog = nullptr;
    ReadoutPanel* leituras_ = nullptr;
    TrayIcon* bandeja_ = nullptr;
    SpectrumBox* SpectrumPBox = nullptr;
    SpectrumViews* visoes_ = nullptr;
    SpectrumColorPanel* pnConfigSpectrum = nullptr;
    StationEditor* GrupoEnderecoStreaming = nullptr;
    RecordingSettingsPanel* PConfiguracaoArquivo = nullptr;
    widgets::ScrollingText* textoSobre_ = nullptr;
};

} // namespace ui
