// The configuration area's station editor and recording settings through the window, on the
// offscreen platform: the grid and its editors, the buttons' states, the station checks in
// their order with their messages, deletion, the folder picker, the recording settings and
// the settings file they reach.

#include "ui/StationEditor.h"
#include "FindChild.h"
#include "common/IniFile.h"
#include "config/Settings.h"
#include "config/StationMessages.h"
#include "ui/ConfigAreaBinding.h"
#include "ui/RecordingSettingsPanel.h"
#include "ui/StationGrid.h"
#include "ui/TFrmPrincipal.h"

#include "QtPrinters.h"
#include "RecordingMessageSink.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

using config::Station;
using ui::StationEditor;
using ui::StationTableModel;
using ui::TFrmPrincipal;
using Column = StationTableModel::Column;
using State = StationTableModel::State;

namespace {

// Messages with their kind and title, and the answer to questions.
class Messages : public common::MessageSink {
public:
    // One record per call the editor makes on the sink; question tells an askYesNo call from a
    // showMessage call, so a test can check that a deletion asked rather than informed.
    struct Message {
        QString text;
        common::MessageKind kind;
        QString title;
        bool question;
    };
    using MessageSink::showMessage;
    // Kept as a plain message with its kind and title, in arrival order, so a test can prove
    // exactly one message followed an action by checking the list's size.
    void showMessage(const QString& text, common::MessageKind kind, const QString& title) override {
        list.append({text, kind, title, false});
    }
    // Stored with kind Plain and question set, then answered with answer; answer starts false, so
    // every question is answered No unless a test sets it first, as exclusao does before clicking.
    bool askYesNo(const QString& text, const QString& title) override {
        list.append({text, common::MessageKind::Plain, title, true});
        return answer;
    }
    // Only the texts, in arrival order, so a whole sequence of messages can be compared with one
    // QStringList of expected captions.
    QStringList texts() const {
        QStringList t;
        for (const Message& m : list)
            t << m.text;
        return t;
    }
    QList<Message> list;
    // Answer given to every askYesNo; false means No.
    bool answer = false;
};

// A window on a settings file of its own in a folder of its own, with the folders A, B, C and a
// (lower case), and one station recording into A with its backup in B.
struct Bench {
    // The steps run in this order: the folders exist before any check looks for them, the settings
    // are loaded before the station is appended (so loading cannot replace it), and the station is
    // in both lists before the window is bound to the configuration area.
    Bench() {
        // A and B are taken by the bench's station, C is free, and a differs from A only by letter
        // case, which the station checks treat as another folder.
        for (const char* f : {"A", "B", "C", "a"})
            QDir(dir.path()).mkpath(QString::fromLatin1(f));
        // The settings file lives in the temporary folder, so no test touches a real one; sink
        // collects the settings' own messages apart from the editor's.
        settings = std::make_unique<config::Settings>(config::Settings::caminhoPadrao(dir.path()), sink);
        settings->setPastaPrograma(dir.path());
        settings->CarregaIni();
        // Bitrate, samplerate and format are stored as bare texts ("128", not "128 kbps"); the
        // grid adds the units only for display.
        const Station radio{QStringLiteral("Rádio A"),
                            QStringLiteral("http://127.0.0.1:9/a"),
                            folder("A"),
                            folder("B"),
                            QStringLiteral("128"),
                            QStringLiteral("44100"),
                            QStringLiteral("MP3")};
        // cdsListaUrl is the working list and cdsListaUrlTemp the copy the editor changes; several
        // tests prove that posting or deleting changes only the copy.
        settings->cdsListaUrl.append(radio);
        settings->cdsListaUrlTemp.append(radio);
        window = std::make_unique<TFrmPrincipal>();
        // Held for the bench's whole life and destroyed before the window and settings it is
        // given.
        view = std::make_unique<ui::WindowSettingsView>(*window, *settings);
        ui::StationEditorServices services;
        services.programFolder = dir.path();
        // The probe answers at once with an opened stream and fixed values, without reaching any
        // address.
        services.probe = [](const QString&, const config::CancelFlag&) {
            config::ProbeResult r;
            r.outcome = config::ProbeResult::Outcome::Opened;
            r.sRetornoBitrate = QStringLiteral("130");
            r.sRetornoFrequencia = QStringLiteral("48000");
            return r;
        };
        // Records where each picker would open and returns picked; an empty picked stands for a
        // cancelled picker, which leaves the field as it was.
        services.pickFolder = [this](QWidget*, const QString& start) {
            pickerStarts << start;
            return picked;
        };
        // The editor's messages and questions go to messages, and its folder picker and probe come
        // from services.
        ui::ligaAreaConfiguracao(*window, *settings, services, &messages);
    }
    // The path of a name inside the temporary folder; a name may hold a sub-path such as "X/Y".
    QString folder(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    StationEditor& editor() const { return window->editorEstacoes(); }
    StationTableModel& model() const { return editor().cdsListaUrlTemp(); }
    ui::StationGrid& grid() const { return editor().grdCadCaminhos(); }
    QPushButton* button(const char* name) const { return filho<QPushButton>(*window, name); }
    // Writes every column of s into the edit buffer through setField, using field(s, c) to get the
    // stored text of column c, just as typing each cell would.
    void fill(const Station& s) const {
        for (int c = 0; c < StationTableModel::ColumnCount; ++c)
            model().setField(Column(c), StationTableModel::field(s, c));
    }

    // Declared first, so it is destroyed last: the window, view and settings go before the folder
    // they use. sink is declared before settings, so it also outlives the settings it was given.
    QTemporaryDir dir;
    RecordingMessageSink sink;
    Messages messages;
    std::unique_ptr<config::Settings> settings;
    std::unique_ptr<TFrmPrincipal> window;
    std::unique_ptr<ui::WindowSettingsView> view;
    QStringList pickerStarts;
    // What the picker stub returns; empty acts as a cancelled picker.
    QString picked;
};

// The editor's messages are a label's caption with a period added; the deletion question in
// exclusao is compared without one.
QString caption(const char* label) {
    return config::stationMessageCaption(label) + QLatin1Char('.');
}

} // namespace

class StationEditorTest : public QObject {
    Q_OBJECT
private slots:
    void gradeTemSuasColunas();
    void listasDeEscolha_data();
    void listasDeEscolha();
    void estadosDosBotoes();
    void enterVaiParaProximaCelula();
    void verificacoes_data();
    void verificacoes();
    void pastasCriadasNoPost();
    void mensagemVemDoRotulo();
    void edicaoSemMudarPasta();
    void exclusao_data();
    void exclusao();
    void seletorDePastas();
    void dialogoDePastas();
    void ajustesDeGravacao();
    void copiaDireta_data();
    void copiaDireta();
    void abrirAreaCarregaControles();
    void tempoDeGravacaoLimitado_data();
    void tempoDeGravacaoLimitado();
    void edicaoAbertaAoSalvar_data();
    void edicaoAbertaAoSalvar();
};

// Seven columns with fixed headers and pixel widths; the choice columns show their value with its
// unit, while the edit role keeps the bare stored text ("128 kbps" shown, "128" stored).
void StationEditorTest::gradeTemSuasColunas() {
    Bench b;
    auto* grid = filho<QTableView>(*b.window, "grdCadCaminhos");
    const QStringList headers{"Descrição",
                              "Caminho da streaming (URL)",
                              "Local para gravação",
                              "Local para backup",
                              "Bitrate",
                              "Samplerate",
                              "Formato"};
    const QList<int> widths{120, 190, 190, 190, 80, 74, 75};
    QCOMPARE(grid->model()->columnCount(), 7);
    for (int c = 0; c < 7; ++c) {
        QCOMPARE(grid->model()->headerData(c, Qt::Horizontal).toString(), headers.at(c));
        QCOMPARE(grid->columnWidth(c), widths.at(c));
    }
    // The station of the file, its choice cells as their entries.
    QCOMPARE(grid->model()->rowCount(), 1);
    QCOMPARE(grid->model()->index(0, Column::Bitrate).data().toString(), QStringLiteral("128 kbps"));
    QCOMPARE(grid->model()->index(0, Column::Samplerate).data().toString(), QStringLiteral("44100 Hz"));
    QCOMPARE(grid->model()->index(0, Column::Formato).data().toString(), QStringLiteral("MP3"));
    QCOMPARE(grid->model()->index(0, Column::Bitrate).data(Qt::EditRole).toString(), QStringLiteral("128"));
}

// For each choice column: its entries in the order the combo lists them, the entry picked, and the
// bare text that reaches the buffer, e.g. "320 kbps" is stored as "320".
void StationEditorTest::listasDeEscolha_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("stored");
    QTest::newRow("Bitrate") << int(Column::Bitrate)
                             << QStringList{"16 kbps",  "24 kbps",  "32 kbps",  "40 kbps",
                                            "48 kbps",  "56 kbps",  "64 kbps",  "80 kbps",
                                            "96 kbps",  "112 kbps", "128 kbps", "160 kbps",
                                            "192 kbps", "224 kbps", "256 kbps", "320 kbps"}
                             << "320 kbps"
                             << "320";
    // Samplerates are listed from highest to lowest.
    QTest::newRow("Samplerate") << int(Column::Samplerate)
                                << QStringList{"96000 Hz", "48000 Hz", "44100 Hz", "32000 Hz",
                                               "22050 Hz", "16000 Hz", "11025 Hz", "8000 Hz"}
                                << "32000 Hz"
                                << "32000";
    // Formats carry no unit, so what is chosen and what is stored are the same text.
    QTest::newRow("Formato") << int(Column::Formato) << QStringList{"MP3", "AAC", "OGG", "OPUS"} << "OPUS"
                             << "OPUS";
}

// A new row is started, its editor is opened on the column and must be a combo; once committed,
// the buffer holds the bare text and the edited row shows the entry with its unit.
void StationEditorTest::listasDeEscolha() {
    QFETCH(int, column);
    QFETCH(QStringList, entries);
    QFETCH(QString, chosen);
    QFETCH(QString, stored);
    Bench b;
    b.window->show();
    b.editor().BNovoURLClick();
    b.grid().editCurrentCell(column);
    auto* combo = qobject_cast<QComboBox*>(b.grid().delegate().openEditor());
    QVERIFY(combo != nullptr);
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i)
        shown << combo->itemText(i);
    QCOMPARE(shown, entries);
    combo->setCurrentIndex(combo->findText(chosen));
    // Without this commit the combo's choice stays in the editor and never reaches the buffer.
    b.grid().commitOpenEditor();
    QCOMPARE(StationTableModel::field(b.model().buffer(), column), stored);
    QCOMPARE(b.model().index(b.model().editedRow(), column).data().toString(), chosen);
}

// The buttons' enabled states in both modes, which rows can be edited, the defaults of a new row,
// and what Cancel restores.
void StationEditorTest::estadosDosBotoes() {
    Bench b;
    b.window->show();
    // One character per button in the order New, Alter, Save, Cancel, Delete, 1 for enabled:
    // "11001" is browsing and "00110" is an open insert or edit.
    const auto states = [&] {
        QString s;
        for (const char* n : {"BNovoURL", "BAlterarURL", "BSalvarURL", "BCancelarURL", "BExcluirURL"})
            s += b.button(n)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    };
    // A row counts as editable when its description cell carries Qt::ItemIsEditable.
    const auto editable = [&](int row) {
        return bool(b.model().flags(b.model().index(row, Column::Descricao)) & Qt::ItemIsEditable);
    };
    QCOMPARE(states(), QStringLiteral("11001"));
    QVERIFY(!editable(0));
    // Browsing: nothing opens an editor.
    b.grid().edit(b.model().index(0, Column::Descricao));
    QVERIFY(b.grid().delegate().openEditor() == nullptr);

    // The insert adds row 1; only that row can be edited, it starts with 44100 and MP3, and the
    // grid selects single cells while the edit lasts.
    QTest::mouseClick(b.button("BNovoURL"), Qt::LeftButton);
    QCOMPARE(b.model().state(), State::Insert);
    QCOMPARE(states(), QStringLiteral("00110"));
    QVERIFY(editable(1));
    QVERIFY(!editable(0));
    QCOMPARE(b.model().buffer().Samplerate, QStringLiteral("44100"));
    QCOMPARE(b.model().buffer().Formato, QStringLiteral("MP3"));
    QCOMPARE(b.grid().selectionBehavior(), QAbstractItemView::SelectItems);
    // Cancel drops the inserted row and brings back row selection.
    QTest::mouseClick(b.button("BCancelarURL"), Qt::LeftButton);
    QCOMPARE(states(), QStringLiteral("11001"));
    QCOMPARE(b.model().rowCount(), 1);
    QCOMPARE(b.grid().selectionBehavior(), QAbstractItemView::SelectRows);

    QTest::mouseClick(b.button("BAlterarURL"), Qt::LeftButton);
    QCOMPARE(b.model().state(), State::Edit);
    QCOMPARE(states(), QStringLiteral("00110"));
    QVERIFY(editable(0));
    // The change is made only in the buffer; Cancel must leave both the settings copy and the
    // grid's text untouched.
    b.model().setField(Column::Descricao, QStringLiteral("Outra"));
    QTest::mouseClick(b.button("BCancelarURL"), Qt::LeftButton);
    QCOMPARE(b.settings->cdsListaUrlTemp.at(0).Descricao, QStringLiteral("Rádio A"));
    QCOMPARE(b.model().index(0, 0).data().toString(), QStringLiteral("Rádio A"));

    // Opening or closing the configuration area cancels an open edit.
    b.editor().BAlterarURLClick();
    b.window->BConfigArqClick();
    QCOMPARE(b.model().state(), State::Browse);
    QVERIFY(b.messages.list.isEmpty());
}

// Return in a cell editor stores the text in the buffer and moves to the next column, where an
// editor opens again.
void StationEditorTest::enterVaiParaProximaCelula() {
    Bench b;
    b.window->show();
    // Made active so the key clicks reach the line editor.
    QApplication::setActiveWindow(b.window.get());
    b.editor().BNovoURLClick();
    b.grid().editCurrentCell(Column::Descricao);
    auto* line = qobject_cast<QLineEdit*>(b.grid().delegate().openEditor());
    QVERIFY(line != nullptr);
    QTest::keyClicks(line, QStringLiteral("Radio Nova"));
    QTest::keyClick(line, Qt::Key_Return);
    // The move happens through the event loop, so it is awaited with QTRY rather than read at
    // once.
    QTRY_COMPARE(b.grid().currentIndex().column(), int(Column::Caminho));
    QCOMPARE(b.model().buffer().Descricao, QStringLiteral("Radio Nova"));
    QTRY_VERIFY(b.grid().delegate().openEditor() != nullptr);
}

// One row per station check, in the order they run: when several would fail, only the first one's
// message is expected, as in the first row.
void StationEditorTest::verificacoes_data() {
    QTest::addColumn<QString>("descricao");
    QTest::addColumn<QString>("caminho");
    QTest::addColumn<QString>("local");  // a folder of the bench's by name, or as written
    QTest::addColumn<QString>("backup"); // likewise
    QTest::addColumn<QString>("label");  // empty: accepted
    const QString url = QStringLiteral("http://127.0.0.1:9/nova");
    // Both texts empty still give one message, the description one; the address check is never
    // reached.
    QTest::newRow("empty description and address: only the first")
        << ""
        << ""
        << "C"
        << ""
        << "lblDescricaoEnderecoStreamingDeveSerInformada";
    // Texts of spaces count as empty.
    QTest::newRow("description of spaces") << "   " << url << "C"
                                           << ""
                                           << "lblDescricaoEnderecoStreamingDeveSerInformada";
    QTest::newRow("address of spaces") << "Nova"
                                       << "  "
                                       << "C"
                                       << ""
                                       << "lblCaminhoStreamingDeveSerInformado";
    // A blank recording folder is passed as written, not joined to the temporary folder, so it
    // reaches the check blank.
    QTest::newRow("no recording folder") << "Nova" << url << " "
                                         << ""
                                         << "lblLocalGravacaoArquivoDeveSerInformado";
    // Z is never created.
    QTest::newRow("recording folder missing") << "Nova" << url << "Z"
                                              << ""
                                              << "lblLocalGravacaoInformadoInvalido";
    // A is the recording folder of the bench's station.
    QTest::newRow("another station records there") << "Nova" << url << "A"
                                                   << ""
                                                   << "lblLocalGravacaoInformadoEstaSendoUsadoPorEndereco";
    // The folder with a separator added must still match A.
    QTest::newRow("the same folder with a trailing separator")
        << "Nova" << url << "A/"
        << ""
        << "lblLocalGravacaoInformadoEstaSendoUsadoPorEndereco";
    // B is the backup of the bench's station.
    QTest::newRow("another station backs up there") << "Nova" << url << "B"
                                                    << ""
                                                    << "lblLocalGravacaoInformadoEstaSendoUsadoPorBackup";
    QTest::newRow("backup folder missing") << "Nova" << url << "C"
                                           << "Z"
                                           << "lblLocalBackupInformadoInvalido";
    // Spaces as a backup are refused as an invalid folder, while an empty backup is accepted, as
    // the row for a new station without backup shows.
    QTest::newRow("backup of spaces") << "Nova" << url << "C"
                                      << "  "
                                      << "lblLocalBackupInformadoInvalido";
    QTest::newRow("backup is the recording folder") << "Nova" << url << "C"
                                                    << "C"
                                                    << "lblLocalBackupDeveSerDiferenteLocalParaGravacao";
    // A backup in the other station's backup folder B expects the "UsadoPorEndereco" label, and
    // one in its recording folder A, in the next row, expects the "UsadoPorBackup" label.
    QTest::newRow("another station's backup") << "Nova" << url << "C"
                                              << "B"
                                              << "lblLocalBackupInformadoEstaSendoUsadoPorEndereco";
    QTest::newRow("another station's recording folder") << "Nova" << url << "C"
                                                        << "A"
                                                        << "lblLocalBackupInformadoEstaSendoUsadoPorBackup";
    QTest::newRow("new station without backup") << "Nova" << url << "C"
                                                << ""
                                                << "";
    // a differs from A only by case and is accepted, so folders are compared with case
    // sensitivity.
    QTest::newRow("other letter case is another folder") << "Nova" << url << "a"
                                                         << ""
                                                         << "";
    QTest::newRow("with a backup of its own") << "Nova" << url << "C"
                                              << "a"
                                              << "";
}

// Fills a new station and clicks Save. One message titled "Audivane" always follows: accepted, an
// information message, browsing again and the station stored second in the copy; refused, a
// warning naming the failed check, the insert still open and nothing stored.
void StationEditorTest::verificacoes() {
    QFETCH(QString, descricao);
    QFETCH(QString, caminho);
    QFETCH(QString, local);
    QFETCH(QString, backup);
    QFETCH(QString, label);
    Bench b;
    // Blank texts are kept as written so the blank cases reach the checks; any other name becomes
    // a folder of the bench.
    const auto path = [&](const QString& f) {
        return f.trimmed().isEmpty() ? f : b.dir.filePath(f);
    };
    // Snapshot of the working list, which no check or post may change.
    const auto working = b.settings->cdsListaUrl.records();
    b.editor().BNovoURLClick();
    b.fill({descricao, caminho, path(local), path(backup), QStringLiteral("128"), QStringLiteral("44100"),
            QStringLiteral("MP3")});
    QTest::mouseClick(b.button("BSalvarURL"), Qt::LeftButton);
    QCOMPARE(b.messages.list.size(), 1);
    const Messages::Message m = b.messages.list.first();
    QCOMPARE(m.title, QStringLiteral("Audivane"));
    if (label.isEmpty()) {
        QCOMPARE(m.text, caption("lblReinicieAplicativoParaQueAlteracoesTenhamEfeito"));
        QCOMPARE(m.kind, common::MessageKind::Information);
        QCOMPARE(b.model().state(), State::Browse);
        QCOMPARE(b.settings->cdsListaUrlTemp.count(), 2);
        QCOMPARE(b.settings->cdsListaUrlTemp.at(1).Local, path(local));
    } else {
        QCOMPARE(m.text, caption(label.toLatin1().constData()));
        QCOMPARE(m.kind, common::MessageKind::Warning);
        // The post is abandoned: still inserting, nothing stored.
        QCOMPARE(b.model().state(), State::Insert);
        QCOMPARE(b.settings->cdsListaUrlTemp.count(), 1);
    }
    // The working list stays as it was.
    QVERIFY(b.settings->cdsListaUrl.records() == working);
}

// After a successful post, the missing folders of the working list's stations are created,
// starting from the station shown in the window. The second station has no folder text, and the
// third has a folder two levels deep that never existed.
void StationEditorTest::pastasCriadasNoPost() {
    Bench b;
    // The working list: a station whose folder is gone, one with no folder text (a file edited
    // by hand) and one whose folder never existed.
    QVERIFY(QDir(b.folder("A")).removeRecursively());
    // A copy of the bench's station whose folder text is cleared.
    Station vazia = b.settings->cdsListaUrl.at(0);
    vazia.Local.clear();
    b.settings->cdsListaUrl.append(vazia);
    Station nova = vazia;
    nova.Local = b.folder("X/Y");
    b.settings->cdsListaUrl.append(nova);
    // C exists and is used by no station, so this post passes every check.
    b.editor().BNovoURLClick();
    b.fill({QStringLiteral("Nova"), QStringLiteral("http://127.0.0.1:9/nova"), b.folder("C"), QString(),
            QStringLiteral("128"), QStringLiteral("44100"), QStringLiteral("MP3")});
    // Both missing folders are back, the nested one with both of its levels.
    QVERIFY(b.editor().BSalvarURLClick());
    QVERIFY(QFileInfo(b.folder("A")).isDir());
    QVERIFY(QFileInfo(b.folder("X/Y")).isDir());
    // From the station shown on: with the third shown, the first's folder is left alone.
    std::vector<engine::Estacao> shown(3);
    b.window->setEstacoes(shown);
    b.window->BAvancarStreamingClick();
    b.window->BAvancarStreamingClick();
    QCOMPARE(b.window->registroAtual(), 2);
    QVERIFY(QDir(b.folder("A")).removeRecursively());
    QVERIFY(QDir(b.folder("X/Y")).removeRecursively());
    b.editor().BNovoURLClick();
    // Folder a is used because C is now the recording folder of the first posted station, which
    // the checks would refuse.
    b.fill({QStringLiteral("Nova 2"), QStringLiteral("http://127.0.0.1:9/nova2"), b.folder("a"), QString(),
            QStringLiteral("128"), QStringLiteral("44100"), QStringLiteral("MP3")});
    QVERIFY(b.editor().BSalvarURLClick());
    // The first station lies before the shown one, so its folder is not created again; the third,
    // the shown one, gets its folder back.
    QVERIFY(!QFileInfo::exists(b.folder("A")));
    QVERIFY(QFileInfo(b.folder("X/Y")).isDir());
}

// The warning's text is read from a hidden label at the time it is shown, so changing the label's
// text changes the message, with a period added.
void StationEditorTest::mensagemVemDoRotulo() {
    Bench b;
    auto* rotulo = filho<QLabel>(*b.window, "lblCaminhoStreamingDeveSerInformado");
    QVERIFY(rotulo->isHidden());
    rotulo->setText(QStringLiteral("The stream address must be given"));
    b.editor().BNovoURLClick();
    // A description but no address, so the address check is the one that fails.
    b.model().setField(Column::Descricao, QStringLiteral("Nova"));
    b.editor().BSalvarURLClick();
    QCOMPARE(b.messages.texts(), QStringList{"The stream address must be given."});
}

// Posting an edit that keeps the station's own folder A is not refused as a folder used by another
// station; only the copy gets the new name.
void StationEditorTest::edicaoSemMudarPasta() {
    Bench b;
    b.editor().BAlterarURLClick();
    b.model().setField(Column::Descricao, QStringLiteral("Rádio A renomeada"));
    QVERIFY(b.editor().BSalvarURLClick());
    QCOMPARE(b.settings->cdsListaUrlTemp.at(0).Descricao, QStringLiteral("Rádio A renomeada"));
    QCOMPARE(b.settings->cdsListaUrl.at(0).Descricao, QStringLiteral("Rádio A"));
    QCOMPARE(b.messages.texts(), QStringList{caption("lblReinicieAplicativoParaQueAlteracoesTenhamEfeito")});
}

void StationEditorTest::exclusao_data() {
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("left");
    QTest::newRow("No keeps it") << false << 1;
    QTest::newRow("Yes removes it") << true << 0;
}

// Delete always asks first; No keeps the station with no further message, Yes removes it from the
// copy and adds the restart message. The working list keeps its station in both cases.
void StationEditorTest::exclusao() {
    QFETCH(bool, yes);
    QFETCH(int, left);
    Bench b;
    // Set before the click, because the answer is read during it.
    b.messages.answer = yes;
    QTest::mouseClick(b.button("BExcluirURL"), Qt::LeftButton);
    QCOMPARE(b.settings->cdsListaUrlTemp.count(), left);
    QCOMPARE(b.settings->cdsListaUrl.count(), 1);
    QStringList expected{config::stationMessageCaption("lblDesejaRealmenteExcluirCaminhoStreaming")};
    if (yes)
        expected << caption("lblReinicieAplicativoParaQueAlteracoesTenhamEfeito");
    QCOMPARE(b.messages.texts(), expected);
    QVERIFY(b.messages.list.first().question);
}

// The folder button does nothing while browsing. While editing, the picker opens at the folder
// typed in the cell, and its result replaces the field; a cancelled picker keeps the field's text.
void StationEditorTest::seletorDePastas() {
    Bench b;
    b.window->show();
    b.picked = b.folder("C");
    // Browsing: the button does nothing.
    b.editor().grdCadCaminhosDadosLocalPropertiesButtonClick();
    QVERIFY(b.pickerStarts.isEmpty());
    b.editor().BAlterarURLClick();
    b.grid().editCurrentCell(Column::Backup);
    QWidget* cell = b.grid().delegate().openEditor();
    QVERIFY(cell != nullptr);
    // What was typed in the cell is where the picker opens.
    auto* line = cell->findChild<QLineEdit*>();
    line->setText(b.folder("a"));
    // The backup cell's editor holds a line editor and a tool button named "BotaoPasta" that opens
    // the picker.
    QTest::mouseClick(cell->findChild<QToolButton*>(QStringLiteral("BotaoPasta")), Qt::LeftButton);
    QCOMPARE(b.pickerStarts, QStringList{b.folder("a")});
    // The buffer takes the picked folder through the event loop, so it is awaited.
    QTRY_COMPARE(b.model().buffer().Backup, b.folder("C"));
    // Cancelled: the field keeps its text.
    b.picked.clear();
    b.editor().grdCadCaminhosDadosLocalPropertiesButtonClick();
    // The recording folder's button opens the picker at the current folder, A.
    QCOMPARE(b.pickerStarts.last(), b.folder("A"));
    QCOMPARE(b.model().buffer().Local, b.folder("A"));
}

// When the editor is bound again with services that set no pickFolder, the folder button opens a
// modal QFileDialog with the recording folder's title.
void StationEditorTest::dialogoDePastas() {
    Bench b;
    ui::StationEditorServices services;
    services.programFolder = b.dir.path();
    b.editor().liga(b.settings.get(), &b.messages, services);
    b.editor().BAlterarURLClick();
    QString title;
    // Queued before the click so it runs inside the dialog's event loop, picks C and accepts; with
    // no dialog open it does nothing and the title stays empty.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        title = dialog->windowTitle();
        dialog->setDirectory(b.folder("C"));
        static_cast<QDialog*>(dialog)->accept();
    });
    b.editor().grdCadCaminhosDadosLocalPropertiesButtonClick();
    QCOMPARE(title, QStringLiteral("Local de gravação do arquivo:"));
    QCOMPARE(b.model().buffer().Local, b.folder("C"));
}

// The controls show and store the *Salvar values, while the values in use for this run stay as
// they are; after saving and reading the file again, the stored values come back as the values in
// use.
void StationEditorTest::ajustesDeGravacao() {
    Bench b;
    b.settings->sAutoGravarSalvar = QStringLiteral("S");
    b.settings->iDiasGravarSalvar = 45;
    b.settings->iTempoGravarSalvar = 20;
    // The values in use and the saved values differ, so the check box shows the saved one.
    b.settings->sAutoGravar = QStringLiteral("N");
    b.window->CarregaControlesConfiguracao();
    auto* auto_ = filho<QCheckBox>(*b.window, "CheckAutoGravar");
    auto* dias = filho<QSpinBox>(*b.window, "EditDias");
    auto* tempo = filho<QSpinBox>(*b.window, "EditTempoGravaArq");
    QVERIFY(auto_->isChecked());
    QCOMPARE(dias->value(), 45);
    QCOMPARE(tempo->value(), 20);
    QCOMPARE(filho<QComboBox>(*b.window, "CBIdiomas")->count(), 0);

    auto_->setChecked(false);
    dias->setValue(7);
    tempo->setValue(15);
    // Set directly, since this bench's language list is empty; the stored index must survive the
    // click.
    b.settings->iIdioma = 2;
    QTest::mouseClick(filho<QPushButton>(*b.window, "BSalvarArq"), Qt::LeftButton);
    QCOMPARE(b.messages.texts(), QStringList{caption("lblReinicieAplicativoParaAlteracoesTenhamEfeito")});
    QCOMPARE(b.messages.list.first().kind, common::MessageKind::Information);
    QCOMPARE(b.settings->sAutoGravarSalvar, QStringLiteral("N"));
    QCOMPARE(b.settings->iDiasGravarSalvar, 7);
    QCOMPARE(b.settings->iTempoGravarSalvar, 15);
    // The value in use stays for this run; an empty language list keeps the stored index.
    QCOMPARE(b.settings->iDiasGravar, 30);
    QCOMPARE(b.settings->iIdioma, 2);

    // The format tips open from the same group.
    QTest::mouseClick(filho<QPushButton>(*b.window, "BDicasFormato"), Qt::LeftButton);
    QVERIFY(!filho<QWidget>(*b.window, "PFormatos")->isHidden());

    // Saved, then read back as the next start would.
    QVERIFY(b.settings->SalvaIni());
    RecordingMessageSink sink;
    config::Settings again(b.settings->path(), sink);
    again.CarregaIni();
    QCOMPARE(again.sAutoGravar, QStringLiteral("N"));
    QCOMPARE(again.iDiasGravar, 7);
    QCOMPARE(again.iTempoGravar, 15);
    QCOMPARE(again.iIdioma, 2);
}

// The value written in the file, whether the check box then shows it checked, and the state it is
// left in; only "S" counts as on, so "s" is read as off and saved as "N".
void StationEditorTest::copiaDireta_data() {
    QTest::addColumn<QString>("stored"); // "sCopiaDireta" in the file at start
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("checked"); // as the operator leaves it before "Salvar"
    QTest::newRow("off, turned on") << "N" << false << true;
    QTest::newRow("on, turned off") << "S" << true << false;
    QTest::newRow("on, left on") << "S" << true << true;
    QTest::newRow("not S is off, saved as N") << "s" << false << false;
}

// The key is written straight into the file before loading, so the check box reflects the file.
// Save then sets S or N, tells the engine once through copiaDiretaAlterada, and the file gets
// exactly one such line, which a new window reads back.
void StationEditorTest::copiaDireta() {
    QFETCH(QString, stored);
    QFETCH(bool, shown);
    QFETCH(bool, checked);
    Bench b;
    {
        common::IniFile ini(b.settings->path());
        ini.writeString(QStringLiteral("Configuracao"), QStringLiteral("sCopiaDireta"), stored);
        QVERIFY(ini.save());
    }
    b.settings->CarregaIni();
    b.window->CarregaControlesConfiguracao();
    auto* copia = filho<QCheckBox>(*b.window, "CheckCopiaDireta");
    QCOMPARE(copia->isChecked(), shown);
    QVERIFY(!copia->toolTip().isEmpty());

    copia->setChecked(checked);
    // Created after the check box changes, so only the emission from Save is counted, once even
    // when the state did not change.
    QSignalSpy motor(&b.window->configuracaoArquivo(), &ui::RecordingSettingsPanel::copiaDiretaAlterada);
    QTest::mouseClick(filho<QPushButton>(*b.window, "BSalvarArq"), Qt::LeftButton);
    const QString texto = checked ? QStringLiteral("S") : QStringLiteral("N");
    QCOMPARE(b.settings->sCopiaDireta, texto);
    QCOMPARE(motor.count(), 1);
    QCOMPARE(motor.first().first().toBool(), checked);

    QVERIFY(b.settings->SalvaIni());
    QFile file(b.settings->path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // CRLF on both sides makes the key a whole line; on failure the file's bytes are printed.
    QVERIFY2(bytes.contains("\r\nsCopiaDireta=" + texto.toLatin1() + "\r\n"), bytes.constData());
    QCOMPARE(bytes.count("sCopiaDireta="), 1);

    // The next start reads it back and shows it.
    RecordingMessageSink sink;
    config::Settings again(b.settings->path(), sink);
    again.CarregaIni();
    QCOMPARE(again.sCopiaDireta, texto);
    // A window bound to the reloaded settings with default services, as the next start would build
    // it.
    TFrmPrincipal next;
    ui::ligaAreaConfiguracao(next, again, {}, &b.messages);
    QCOMPARE(filho<QCheckBox>(next, "CheckCopiaDireta")->isChecked(), checked);
}

// Retracting sets the compact height; opening the area expands the window and loads the controls
// from the settings again, so a value changed on a control but never saved is replaced by the
// stored one.
void StationEditorTest::abrirAreaCarregaControles() {
    Bench b;
    b.window->show();
    b.window->RetraiArea(false);
    QCOMPARE(b.window->height(), TFrmPrincipal::kAlturaCompacta);
    // Changed on the controls but not stored with "Salvar": opening the area shows the stored ones.
    filho<QSpinBox>(*b.window, "EditDias")->setValue(99);
    b.settings->iDiasGravarSalvar = 12;
    // Shown on the Track_R slider once the area opens.
    b.settings->iCorR = 40;
    b.window->BConfigArqClick();
    QCOMPARE(b.window->height(), TFrmPrincipal::kAlturaExpandida);
    QCOMPARE(filho<QSpinBox>(*b.window, "EditDias")->value(), 12);
    QCOMPARE(filho<QSlider>(*b.window, "Track_R")->value(), 40);
}

// Typed value and the value the spin box keeps: it clamps to the range 10 to 60, e.g. 5 is shown
// as 10 and 90 as 60.
void StationEditorTest::tempoDeGravacaoLimitado_data() {
    QTest::addColumn<int>("typed");
    QTest::addColumn<int>("shown");
    QTest::newRow("below") << 5 << 10;
    QTest::newRow("lowest") << 10 << 10;
    QTest::newRow("highest") << 60 << 60;
    QTest::newRow("above") << 90 << 60;
}

void StationEditorTest::tempoDeGravacaoLimitado() {
    QFETCH(int, typed);
    QFETCH(int, shown);
    Bench b;
    auto* tempo = filho<QSpinBox>(*b.window, "EditTempoGravaArq");
    tempo->setValue(typed);
    QCOMPARE(tempo->value(), shown);
    // The days spin box accepts no value below 1.
    QCOMPARE(filho<QSpinBox>(*b.window, "EditDias")->minimum(), 1);
}

// An edit left open when the settings are saved: a changed row is posted, an unchanged one
// cancelled, and a refused one stops the save.
void StationEditorTest::edicaoAbertaAoSalvar_data() {
    QTest::addColumn<QString>("descricao"); // typed into the open edit; empty: nothing typed
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("stored"); // the description in the file afterwards
    QTest::newRow("changed: posted, then saved") << "Rádio A nova" << true << "Rádio A nova";
    QTest::newRow("unchanged: cancelled, then saved") << "" << true << "Rádio A";
    // A description of spaces fails the first check, so the file is never written and reading it
    // back finds no station.
    QTest::newRow("refused: nothing written") << "   " << false << "";
}

// Opens an edit on the bench's station, optionally types into the cell without committing, then
// calls SalvaIni and reads the file back in a second Settings.
void StationEditorTest::edicaoAbertaAoSalvar() {
    QFETCH(QString, descricao);
    QFETCH(bool, saved);
    QFETCH(QString, stored);
    Bench b;
    b.window->show();
    b.editor().BAlterarURLClick();
    if (!descricao.isEmpty()) {
        // Typed in the cell, its editor still open.
        b.grid().editCurrentCell(Column::Descricao);
        auto* line = qobject_cast<QLineEdit*>(b.grid().delegate().openEditor());
        QVERIFY(line != nullptr);
        // Only the open editor holds this text; SalvaIni must pick it up for the changed row to be
        // posted.
        line->setText(descricao);
    }
    QString error;
    QCOMPARE(b.settings->SalvaIni(&error), saved);
    // A refusal leaves the error text empty; it is reported through the message sink instead, and
    // the edit stays open.
    QVERIFY(error.isEmpty());
    RecordingMessageSink sink;
    config::Settings file(b.settings->path(), sink);
    file.CarregaIni();
    if (saved) {
        QCOMPARE(file.cdsListaUrlTemp.count(), 1);
        QCOMPARE(file.cdsListaUrlTemp.at(0).Descricao, stored);
        QCOMPARE(b.model().state(), State::Browse);
    } else {
        QCOMPARE(file.cdsListaUrlTemp.count(), 0);
        QCOMPARE(b.messages.texts(), QStringList{caption("lblDescricaoEnderecoStreamingDeveSerInformada")});
        QCOMPARE(b.model().state(), State::Edit);
    }
}

QTEST_MAIN(StationEditorTest)
#include "StationEditorTest.moc"
