#pragma once

// The station editor of the configuration area (group "Configuração da streaming (URL)"): the
// grid over the edited list `cdsListaUrlTemp`, its five buttons and its pop-up menu. A record
// is posted only when it passes the station checks (config/StationChecks.h) in their order;
// a playlist address is then resolved (config/AddressResolution.h) and a new station's
// address probed (config/StreamProbe.h), each on a worker behind the probe window's busy
// display. Posted changes go to the edited list only; the working list and the recordings stay
// as they are until the next start. UI thread only.

#include "config/AddressResolution.h"
#include "config/StationChecks.h"
#include "config/StreamProbe.h"
#include "ui/StationTableModel.h"

#include <QGroupBox>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QPushButton;

namespace common {
class MessageSink;
}
namespace config {
class Settings;
}

namespace ui {

class StationGrid;

// What the editor needs from the program. The probe runs on a worker thread: it must own or
// outlive what it uses.
struct StationEditorServices {
    // Blocking probe of a stream address (config::VerificaStreaming on the sound layer).
    std::function<config::ProbeResult(const QString& url, const config::CancelFlag& cancel)> probe;
    // Where playlists are kept while read, their limits and the error log of failures.
    config::ResolutionOptions resolution;
    // The folder relative recording folders are taken from.
    QString programFolder;
    // The index of the station shown in the main display (CriaPastasGravacao starts there).
    std::function<int()> shownStation;
    // The folder picker; empty: a folder dialog titled "Local de gravação do arquivo:".
    std::function<QString(QWidget* parent, const QString& start)> pickFolder;
};

class StationEditor : public QGroupBox {
    Q_OBJECT
public:
    static constexpr const char* kFolderDialogTitle = "Local de gravação do arquivo:";

    // labelOwner: the main window, which carries the editor's hidden message labels (so the
    // language files translate them with the rest of the window).
    StationEditor(QWidget& labelOwner, QWidget* parent = nullptr);
    ~StationEditor() override;

    // The settings whose edited list the grid shows and changes, the messages' way to the
    // operator and the services. None: an empty grid that changes nothing outside itself.
    void liga(config::Settings* settings, common::MessageSink* messages, StationEditorServices services);

    StationTableModel& cdsListaUrlTemp() { return model_; }
    StationGrid& grdCadCaminhos() const { return *grid_; }

    // Ends an open insertion or edit before the settings are saved: a changed record is posted
    // through the checks, an unchanged one cancelled. False when the checks refused it.
    bool ConcluiEdicao();

    // The probe of an address behind the busy display, with the operator's question when
    // nothing opened: the bitrate and sample rate to store (an empty sample rate leaves the
    // station's), or nothing when the operator chose not to save.
    std::optional<config::ProbedQuality> VerificaQualidadeStreaming(const QString& url);

public slots:
    void BNovoURLClick();
    void BAlterarURLClick();
    // Posts the record; false when a check or the address resolution refused it.
    bool BSalvarURLClick();
    void BCancelarURLClick();
    void BExcluirURLClick();
    void ResetarQualidadeOriginalStreamingClick();
    void grdCadCaminhosDadosLocalPropertiesButtonClick();
    void grdCadCaminhosDadosBackupPropertiesButtonClick();

private:
    void dtsListaUrlTempStateChange();
    bool cdsListaUrlTempBeforePost();
    bool cdsListaUrlTempCaminhoValidate(const QString& caminho);
    bool ResolveEnderecoStreaming();
    void choosesFolder(StationTableModel::Column column);
    void warn(std::string_view label);
    void inform(std::string_view label);
    QString caption(std::string_view label) const;
    QString programFolder() const;

    QWidget& labelOwner_;
    StationTableModel model_;
    StationGrid* grid_ = nullptr;
    QPushButton* BNovoURL = nullptr;
    QPushButton* BAlterarURL = nullptr;
    QPushButton* BSalvarURL = nullptr;
    QPushButton* BCancelarURL = nullptr;
    QPushButton* BExcluirURL = nullptr;
    QMenu* PopupGrid = nullptr;

    config::Settings* settings_ = nullptr;
    common::MessageSink* messages_ = nullptr;
    std::unique_ptr<common::MessageSink> ownMessages_;
    StationEditorServices services_;
    // gCdsListaValidacao: built when an insertion or edit begins.
    config::ValidationSet gCdsListaValidacao;
};

} // namespace ui
