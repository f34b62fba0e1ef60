/*
 * Edits the station list shown in a StationGrid over StationTableModel. The
 * Novo/Alterar/Salvar/Cancelar/Excluir buttons are enabled according to whether the model is
 * browsing or editing. Before an insert or edit, gCdsListaValidacao takes a snapshot of the other
 * stations' folders. Saving commits the open cell editor, creates the recording folders, checks
 * the buffered record against that snapshot and the disk, resolves the address if needed, and then
 * posts. A new station's address is probed for bitrate and samplerate in a TfrmSalvando form, and
 * messages are the captions of hidden labels created on labelOwner_.
 */
#include "ui/StationEditor.h"

#include "config/RecordingFolders.h"
#include "config/Settings.h"
#include "config/StationMessages.h"
#include "ui/ConfigAreaStyle.h"
#include "ui/MessageBoxSink.h"
#include "ui/StationGrid.h"
#include "ui/TfrmSalvando.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

namespace {

using State = StationTableModel::State;
using Column = StationTableModel::Column;

// Where the hidden message labels sit on the main window: outside its client area, below the
// window's own.
constexpr int kLabelsLeft = 624;
constexpr int kLabelsTop = 120;

// Returns the chosen folder with native separators, or an empty string on cancel or no selection,
// which callers treat as no change.
QString folderDialog(QWidget* parent, const QString& start) {
    QFileDialog dialog(parent, QString::fromUtf8(StationEditor::kFolderDialogTitle), start);
    dialog.setObjectName(QStringLiteral("dlgAbrirPasta"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // The same dialog everywhere, its title included.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return QDir::toNativeSeparators(dialog.selectedFiles().first());
}

} // namespace

StationEditor::StationEditor(QWidget& labelOwner, QWidget* parent)
    : QGroupBox(QStringLiteral("Configuração da streaming (URL)"), parent), labelOwner_(labelOwner) {
    setObjectName(QStringLiteral("GrupoEnderecoStreaming"));
    setStyleSheet(ConfigAreaStyle::styleSheet());
    // The grid shows the member model_ by reference, which is why the destructor has to delete the
    // grid early.
    grid_ = new StationGrid(model_, this);
    grid_->setMinimumHeight(132);
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    // Each button is a fixed 80×24, gets an object name for lookups, and joins the row in call
    // order.
    const auto button = [this, buttons](QPushButton*& b, const char* name, const char* text) {
        b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedSize(80, 24);
        buttons->addWidget(b);
    };
    button(BNovoURL, "BNovoURL", "Novo");
    button(BAlterarURL, "BAlterarURL", "Alterar");
    button(BSalvarURL, "BSalvarURL", "Salvar");
    button(BCancelarURL, "BCancelarURL", "Cancelar");
    button(BExcluirURL, "BExcluirURL", "Excluir");
    buttons->addStretch(1);
    connect(BNovoURL, &QPushButton::clicked, this, &StationEditor::BNovoURLClick);
    connect(BAlterarURL, &QPushButton::clicked, this, &StationEditor::BAlterarURLClick);
    connect(BSalvarURL, &QPushButton::clicked, this, &StationEditor::BSalvarURLClick);
    connect(BCancelarURL, &QPushButton::clicked, this, &StationEditor::BCancelarURLClick);
    connect(BExcluirURL, &QPushButton::clicked, this, &StationEditor::BExcluirURLClick);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 8, 6, 6);
    layout->setSpacing(6);
    layout->addWidget(grid_);
    layout->addLayout(buttons);

    PopupGrid = new QMenu(this);
    PopupGrid->setObjectName(QStringLiteral("PopupGrid"));
    QAction* reset = PopupGrid->addAction(QStringLiteral("Definir qualidade original do streaming"));
    reset->setObjectName(QStringLiteral("ResetarQualidadeOriginalStreaming"));
    connect(reset, &QAction::triggered, this, &StationEditor::ResetarQualidadeOriginalStreamingClick);
    connect(grid_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupGrid->popup(grid_->viewport()->mapToGlobal(at)); });

    // Any column other than Local is treated as Backup.
    connect(&grid_->delegate(), &StationGridDelegate::folderButtonClicked, this, [this](int column) {
        if (column == Column::Local)
            grdCadCaminhosDadosLocalPropertiesButtonClick();
        else
            grdCadCaminhosDadosBackupPropertiesButtonClick();
    });
    // The same validation runs again from ResolveEnderecoStreaming when a resolved address
    // replaces a new station's typed one.
    model_.caminhoValidate = [this](const QString& caminho) {
        return cdsListaUrlTempCaminhoValidate(caminho);
    };
    connect(&model_, &StationTableModel::stateChanged, this, &StationEditor::dtsListaUrlTempStateChange);

    // One hidden label is made for each kStationMessages entry, 16 px apart. caption() later finds
    // them by object name among labelOwner_'s direct children.
    int y = kLabelsTop;
    for (const config::MessageLabel& m : config::kStationMessages) {
        auto* l = new QLabel(QString::fromUtf8(m.caption.data(), qsizetype(m.caption.size())), &labelOwner_);
        l->setObjectName(QString::fromLatin1(m.name.data(), qsizetype(m.name.size())));
        l->move(kLabelsLeft, y);
        l->hide();
        y += 16;
    }
    ownMessages_ = std::make_unique<MessageBoxSink>(&labelOwner_);
    messages_ = ownMessages_.get();
    // Sets the buttons for the model's starting state before any stateChanged signal arrives.
    dtsListaUrlTempStateChange();
}

// Child widgets are only deleted by the QGroupBox base destructor, which runs after model_ has
// been destroyed, so without this the grid would outlive its model.
StationEditor::~StationEditor() {
    // The grid goes before the model it shows.
    delete grid_;
}

// With null settings the model is given no list; a null messages argument falls back to the owned
// sink.
void StationEditor::liga(config::Settings* settings, common::MessageSink* messages,
                         StationEditorServices services) {
    settings_ = settings;
    messages_ = messages != nullptr ? messages : ownMessages_.get();
    services_ = std::move(services);
    model_.setList(settings_ != nullptr ? &settings_->cdsListaUrlTemp : nullptr);
}

// Prefers the folder given in services; otherwise it uses the folder of the settings file, or an
// empty string when neither exists.
QString StationEditor::programFolder() const {
    if (!services_.programFolder.isEmpty())
        return services_.programFolder;
    return settings_ != nullptr ? QFileInfo(settings_->path()).absolutePath() : QString();
}

// A missing label gives an empty caption, so warn and inform then show only ".".
QString StationEditor::caption(std::string_view label) const {
    const auto* l = labelOwner_.findChild<QLabel*>(QString::fromLatin1(label.data(), qsizetype(label.size())),
                                                   Qt::FindDirectChildrenOnly);
    return l != nullptr ? l->text() : QString();
}

void StationEditor::warn(std::string_view label) {
    messages_->showMessage(caption(label) + QLatin1Char('.'), common::MessageKind::Warning,
                           QStringLiteral("Audivane"));
}

void StationEditor::inform(std::string_view label) {
    messages_->showMessage(caption(label) + QLatin1Char('.'), common::MessageKind::Information,
                           QStringLiteral("Audivane"));
}

// Every state other than Browse counts as editing: only Save and Cancel are enabled, so one record
// is edited at a time.
void StationEditor::dtsListaUrlTempStateChange() {
    const bool editing = model_.state() != State::Browse;
    BSalvarURL->setEnabled(editing);
    BCancelarURL->setEnabled(editing);
    BNovoURL->setEnabled(!editing);
    BAlterarURL->setEnabled(!editing);
    BExcluirURL->setEnabled(!editing);
}

// An insert starts only from Browse; a snapshot with nothing excluded holds every station's
// folders, for the new record to be checked against.
void StationEditor::BNovoURLClick() {
    if (model_.state() != State::Browse)
        return;
    // cdsListaUrlTempBeforeInsert: the folders of every station.
    gCdsListaValidacao = config::validationSet(model_.list(), std::nullopt);
    model_.Append();
    // The cell editor opens only when the grid can take focus; the record is in Insert state
    // either way.
    if (grid_->isVisible() && grid_->isEnabled()) {
        grid_->setFocus();
        grid_->editCurrentCell(Column::Descricao);
    }
}

// An edit needs a current row. The snapshot leaves out that row, so the record is not flagged as
// clashing with its own folders.
void StationEditor::BAlterarURLClick() {
    if (model_.state() != State::Browse || model_.current() < 0)
        return;
    // cdsListaUrlTempBeforeEdit: the folders of the other stations.
    gCdsListaValidacao = config::validationSet(model_.list(), model_.current());
    model_.Edit();
    if (grid_->isVisible() && grid_->isEnabled()) {
        grid_->setFocus();
        grid_->editCurrentCell(grid_->currentIndex().isValid() ? grid_->currentIndex().column() : 0);
    }
}

// In Browse there is nothing to save, so it reports success. The open editor is committed first so
// its text reaches the buffer before the checks; a false result leaves the record in editing.
bool StationEditor::BSalvarURLClick() {
    if (model_.state() == State::Browse)
        return true;
    grid_->commitOpenEditor();
    if (!cdsListaUrlTempBeforePost())
        return false;
    model_.Post();
    // cdsListaUrlTempAfterPost
    inform("lblReinicieAplicativoParaQueAlteracoesTenhamEfeito");
    return true;
}

void StationEditor::BCancelarURLClick() {
    // The open editor is dropped before the cancel so its text is not written into the record
    // afterwards.
    grid_->discardOpenEditor();
    model_.Cancel();
}

void StationEditor::BExcluirURLClick() {
    if (model_.state() != State::Browse || model_.current() < 0)
        return;
    // cdsListaUrlTempBeforeDelete
    if (!messages_->askYesNo(caption("lblDesejaRealmenteExcluirCaminhoStreaming"),
                             QStringLiteral("Audivane")))
        return;
    model_.Delete();
    // cdsListaUrlTempAfterDelete
    inform("lblReinicieAplicativoParaQueAlteracoesTenhamEfeito");
}

// An unmodified record is cancelled quietly, while a modified one goes through the full save. The
// result is true only when the model is no longer editing.
bool StationEditor::ConcluiEdicao() {
    if (model_.state() == State::Browse)
        return true;
    grid_->commitOpenEditor();
    if (!model_.modified()) {
        BCancelarURLClick();
        return true;
    }
    return BSalvarURLClick();
}

// Recording folders are created for the saved list cdsListaUrl, using the shown station or 0. Then
// the buffer is checked against the snapshot and the disk folders, and the first failure's label
// is shown as a warning.
bool StationEditor::cdsListaUrlTempBeforePost() {
    if (settings_ != nullptr) {
        const int shown = services_.shownStation ? services_.shownStation() : 0;
        config::CriaPastasGravacao(settings_->cdsListaUrl, shown, programFolder());
    }
    const config::DiskFolders folders(programFolder());
    if (const auto failure = config::checkStation(model_.buffer(), gCdsListaValidacao, folders)) {
        warn(failure->label);
        return false;
    }
    return ResolveEnderecoStreaming();
}

bool StationEditor::ResolveEnderecoStreaming() {
    const QString caminho = model_.buffer().Caminho;
    if (!config::needsResolution(caminho))
        return true;
    // A program folder supplied in the services options wins; this editor's folder only fills an
    // empty one.
    config::ResolutionOptions options = services_.resolution;
    if (options.programFolder.isEmpty())
        options.programFolder = programFolder();
    TfrmSalvando frm(this);
    const auto r = frm.executa<config::Resolution>([caminho, options](const config::CancelFlag& cancel) {
        return config::ResolveEnderecoStreaming(caminho, options, cancel);
    });
    // A failure (written to the error log by the resolution) or a cancel abandons the post
    // silently; the record stays in editing.
    if (!r || r->outcome == config::Resolution::Outcome::Failed ||
        r->outcome == config::Resolution::Outcome::Cancelled) {
        return false;
    }
    // Only a Resolved outcome with a different address replaces the field; any other outcome that
    // got this far keeps the typed address.
    if (r->outcome == config::Resolution::Outcome::Resolved && r->Caminho != caminho) {
        // A new station's address is probed again, as typing it would.
        if (model_.state() == State::Insert && !cdsListaUrlTempCaminhoValidate(r->Caminho))
            return false;
        model_.setField(Column::Caminho, r->Caminho);
    }
    return true;
}

bool StationEditor::cdsListaUrlTempCaminhoValidate(const QString& caminho) {
    // Only a new station's address, and only a real one: the checks refuse an empty address.
    if (model_.state() != State::Insert || caminho.trimmed().isEmpty())
        return true;
    // An abandoned probe rejects the address. An empty samplerate from the probe keeps the field's
    // current value.
    const auto quality = VerificaQualidadeStreaming(caminho);
    if (!quality)
        return false;
    model_.setField(Column::Bitrate, quality->Bitrate);
    if (!quality->Samplerate.isEmpty())
        model_.setField(Column::Samplerate, quality->Samplerate);
    return true;
}

// The probe runs inside TfrmSalvando; with no probe service, a default ProbeResult is returned. A
// cancel or an empty result abandons. Opened gives the probed quality. Any other outcome asks
// whether to save anyway: yes gives fallbackQuality and no abandons.
std::optional<config::ProbedQuality> StationEditor::VerificaQualidadeStreaming(const QString& url) {
    TfrmSalvando frm(this);
    const auto probe = services_.probe;
    const auto r = frm.executa<config::ProbeResult>([probe, url](const config::CancelFlag& cancel) {
        return probe ? probe(url, cancel) : config::ProbeResult{};
    });
    if (!r || r->outcome == config::ProbeResult::Outcome::Cancelled) {
        frm.bAbortarGravar = true;
        return std::nullopt;
    }
    if (r->outcome == config::ProbeResult::Outcome::Opened)
        return config::probedQuality(*r);
    // The two captions are joined with ".\r" into one question.
    const QString pergunta = frm.rotulo("lblNaoPossivelConectarStreamingInformado") + QStringLiteral(".\r") +
                             frm.rotulo("lblDesejaSalvarAssimMesmo");
    if (!messages_->askYesNo(pergunta, frm.rotulo("lblGravacao"))) {
        frm.bAbortarGravar = true;
        return std::nullopt;
    }
    return config::fallbackQuality();
}

// If browsing, it first tries to start an edit; when there is no current row it stays in Browse
// and stops. The address is probed again in Insert or Edit state, and the found quality is saved
// straight away.
void StationEditor::ResetarQualidadeOriginalStreamingClick() {
    if (model_.state() == State::Browse)
        BAlterarURLClick();
    if (model_.state() == State::Browse)
        return;
    grid_->commitOpenEditor();
    const auto quality = VerificaQualidadeStreaming(model_.buffer().Caminho);
    // Abandoned: the record stays in editing.
    if (!quality)
        return;
    model_.setField(Column::Bitrate, quality->Bitrate);
    if (!quality->Samplerate.isEmpty())
        model_.setField(Column::Samplerate, quality->Samplerate);
    BSalvarURLClick();
}

// The dialog starts at the field's current value. The result is cut to the column's maxLength: for
// example, with a maxLength of 100, only the first 100 characters are stored.
void StationEditor::choosesFolder(StationTableModel::Column column) {
    // The button does nothing while browsing.
    if (model_.state() == State::Browse)
        return;
    const QString start = StationTableModel::field(model_.buffer(), column);
    const QString chosen =
        services_.pickFolder ? services_.pickFolder(this, start) : folderDialog(this, start);
    if (!chosen.isEmpty())
        model_.setField(column, chosen.left(StationTableModel::kColumns[size_t(column)].maxLength));
}

void StationEditor::grdCadCaminhosDadosLocalPropertiesButtonClick() {
    choosesFolder(Column::Local);
}

void StationEditor::grdCadCaminhosDadosBackupPropertiesButtonClick() {
    choosesFolder(Column::Backup);
}

} // namespace ui
