#pragma once

// The recording settings of the configuration area (group "Configuração do arquivo"): automatic
// start, retention days and file length, copy mode, the format tips button and their own
// "Salvar", and the language group whose index the same "Salvar" stores. The controls show and
// change the values to save of the settings (config::Settings); nothing reaches the file until
// the next save of the settings. Copy mode alone also reaches the running engine
// (copiaDiretaAlterada), which applies it from each station's next file. UI thread only.

#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;

namespace common {
class MessageSink;
}
namespace config {
class Settings;
}

namespace ui {

class RecordingSettingsPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTempoMinimo = 10;
    static constexpr int kTempoMaximo = 60;

    // labelOwner carries the hidden label of the restart message.
    RecordingSettingsPanel(QWidget& labelOwner, QWidget* parent = nullptr);
    ~RecordingSettingsPanel() override;

    // The settings shown and changed (none: the controls change nothing) and the way of the
    // restart message (none: a message box).
    void liga(config::Settings* settings, common::MessageSink* messages);

    config::Settings* settings() const { return settings_; }

    // The controls from the values to save.
    void CarregaControlesConfiguracao();

public slots:
    // The controls into the values to save (and the language index), then the restart message.
    void BSalvarArqClick();

signals:
    // "Dicas de Formato": the window shows its format tips panel.
    void BDicasFormatoClick();
    // "Salvar" stored copy mode ("sCopiaDireta" "S" when on); emitted on every "Salvar".
    void copiaDiretaAlterada(bool copia);

private:
    QWidget& labelOwner_;
    config::Settings* settings_ = nullptr;
    common::MessageSink* messages_ = nullptr;
    std::unique_ptr<common::MessageSink> ownMessages_;
    QCheckBox* CheckAutoGravar = nullptr;
    QSpinBox* EditDias = nullptr;
    QSpinBox* EditTempoGravaArq = nullptr;
    QCheckBox* CheckCopiaDireta = nullptr;
    QPushButton* BDicasFormato = nullptr;
    QPushButton* BSalvarArq = nullptr;
    QComboBox* CBIdiomas = nullptr;
};

} // namespace ui
