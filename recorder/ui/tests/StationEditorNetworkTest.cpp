// The station editor's network work through the window, on loopback: playlist addresses
// resolved at the post against a Python HTTP server of the test's own, and the quality probe of
// a new or existing station against the Icecast fixture through the real sound layer, behind
// the probe window's busy display.

#include "FindChild.h"
#include "audio/SoundSystem.h"
#include "config/Settings.h"
#include "config/StationMessages.h"
#include "ui/ConfigAreaBinding.h"
#include "ui/StationEditor.h"
#include "ui/StationGrid.h"
#include "ui/TFrmPrincipal.h"
#include "ui/TfrmSalvando.h"

#include "LoopbackFixture.h"
#include "MuteServer.h"
#include "QtPrinters.h"
#include "RecordingMessageSink.h"
#include "WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

// Passed to posix_spawn so the Python child inherits this process's environment.
extern char** environ;

using config::Station;
using ui::StationTableModel;
using Column = StationTableModel::Column;
using State = StationTableModel::State;

namespace {

// The address the served playlists point to; resolucaoNoPost compares the stored address with it,
// and its fake probe never connects.
const QString kStream = QStringLiteral("http://127.0.0.1:9/live");

// A folder served over HTTP on loopback by Python's http.server, stopped with the object.
// Started with posix_spawn: a fork of this many-threaded process would upset ThreadSanitizer.
class FolderServer {
public:
    FolderServer() {
        const QString out = log_.filePath(QStringLiteral("server.out"));
        std::string python = AUDIVANE_PYTHON;
        std::string folder = dir_.path().toStdString();
        std::vector<std::string> args{python,   "-u",        "-m",          "http.server", "0",
                                      "--bind", "127.0.0.1", "--directory", folder};
        // The pointers point into args, which must outlive the spawn.
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, QFile::encodeName(out).constData(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // On a failed spawn pid_ is 0, the wait below ends at once, base_ stays empty and
        // initTestCase fails on it.
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        // It names its port in its first line.
        QByteArray first;
        // Polls for up to 30 s until the first line is complete or the spawn has failed.
        testsupport::waitFor(
            [&] {
                QFile f(out);
                first = f.open(QIODevice::ReadOnly) ? f.readLine() : QByteArray();
                return pid_ == 0 || first.endsWith('\n');
            },
            std::chrono::milliseconds(30000));
        const QList<QByteArray> words = first.split(' ');
        const qsizetype i = words.indexOf("port");
        if (i >= 0 && i + 1 < words.size())
            base_ = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(words.at(i + 1));
    }
    ~FolderServer() {
        // SIGTERM, then a wait retried on EINTR, so the child is reaped before the temporary
        // folders go.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    FolderServer(const FolderServer&) = delete;
    FolderServer& operator=(const FolderServer&) = delete;
    QString base() const { return base_; }
    // Writes a file into the served folder; if it cannot be opened, nothing is written and nothing
    // is reported.
    void put(const QString& name, const QByteArray& body) const {
        QFile f(dir_.filePath(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(body);
    }

private:
    QTemporaryDir dir_;
    QTemporaryDir log_;
    pid_t pid_ = 0;
    QString base_;
};

// Records each shown message and each question as "title|text", and answers every question with
// yes.
struct Answers : common::MessageSink {
    using MessageSink::showMessage;
    void showMessage(const QString& text, common::MessageKind, const QString&) override { shown << text; }
    bool askYesNo(const QString& text, const QString& title) override {
        asked << title + QLatin1Char('|') + text;
        return yes;
    }
    QStringList shown;
    QStringList asked;
    bool yes = false;
};

// A window on settings of its own, with one station recording into the folder A.
struct Bench {
    // Settings are loaded from the default path inside the temporary folder. The same station goes
    // into both lists before the window, its settings view and the configuration area are built.
    // Folder B is ready for a new station.
    explicit Bench(std::function<config::ProbeResult(const QString&, const config::CancelFlag&)> probe) {
        QDir(dir.path()).mkpath(QStringLiteral("A"));
        QDir(dir.path()).mkpath(QStringLiteral("B"));
        settings = std::make_unique<config::Settings>(config::Settings::caminhoPadrao(dir.path()), sink);
        settings->setPastaPrograma(dir.path());
        settings->CarregaIni();
        const Station radio{QStringLiteral("Rádio A"),
                            QStringLiteral("http://127.0.0.1:9/a"),
                            dir.filePath(QStringLiteral("A")),
                            QString(),
                            QStringLiteral("64"),
                            QStringLiteral("22050"),
                            QStringLiteral("MP3")};
        settings->cdsListaUrl.append(radio);
        settings->cdsListaUrlTemp.append(radio);
        window = std::make_unique<ui::TFrmPrincipal>();
        view = std::make_unique<ui::WindowSettingsView>(*window, *settings);
        ui::StationEditorServices services;
        services.programFolder = dir.path();
        services.probe = std::move(probe);
        services.resolution.programFolder = dir.path();
        // Failures are written to Erros.log in the temporary folder, where resolucaoNoPost looks
        // for the address.
        services.resolution.errorLog.emplace(errorLog(), QStringLiteral("Audivane"));
        ui::ligaAreaConfiguracao(*window, *settings, services, &answers);
        window->show();
    }
    QString errorLog() const { return dir.filePath(QStringLiteral("Erros.log")); }
    ui::StationEditor& editor() const { return window->editorEstacoes(); }
    StationTableModel& model() const { return editor().cdsListaUrlTemp(); }
    // A new station with its description and folder; the address is typed as the grid does.
    void newStation() const {
        // Starts a new record in the editor's model; the description and folder are then set
        // directly.
        editor().BNovoURLClick();
        model().setField(Column::Descricao, QStringLiteral("Nova"));
        model().setField(Column::Local, dir.filePath(QStringLiteral("B")));
    }
    bool typeAddress(const QString& url) const {
        // Goes through the model's edit path for the edited row's address column; the tests expect
        // false when the address is not taken.
        return model().setData(model().index(model().editedRow(), Column::Caminho), url, Qt::EditRole);
    }

    // Members are destroyed in reverse order: view, window, then settings before the sink they
    // were given, and the folder last.
    QTemporaryDir dir;
    RecordingMessageSink sink;
    Answers answers;
    std::unique_ptr<config::Settings> settings;
    std::unique_ptr<ui::TFrmPrincipal> window;
    std::unique_ptr<ui::WindowSettingsView> view;
};

// The message shown after a successful post: the caption followed by a full stop.
QString restart() {
    return config::stationMessageCaption("lblReinicieAplicativoParaQueAlteracoesTenhamEfeito") +
           QLatin1Char('.');
}

// Presses "Cancelar" on the probe window as soon as it is up.
void cancelsTheWaitWhenShown() {
    // Checks every 20 ms whether the active modal widget is the probe window, clicks its Cancelar
    // button, then deletes itself; until it finds one it keeps polling.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        if (auto* frm = qobject_cast<ui::TfrmSalvando*>(QApplication::activeModalWidget())) {
            QTest::mouseClick(frm->findChild<QPushButton*>(QStringLiteral("BCancelarVerificacao")),
                              Qt::LeftButton);
            poll->deleteLater();
        }
    });
    poll->start(20);
}

} // namespace

class StationEditorNetworkTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void resolucaoNoPost_data();
    void resolucaoNoPost();
    void sondaDoNovoEndereco_data();
    void sondaDoNovoEndereco();
    void enderecoInalcancavel_data();
    void enderecoInalcancavel();
    void menuDefineQualidadeOriginal();
    void esperaCancelada();
    void estacaoDigitadaNaGradeESalva();

private:
    std::unique_ptr<FolderServer> http_;
    fixture::LoopbackFixture servers_;
    audio::SoundSystem sound_;
    // The fixture's address for the named mount.
    QString url(const char* name) const { return QString::fromStdString(servers_.url(name)); }
    auto realProbe() {
        return [this](const QString& u, const config::CancelFlag& c) {
            // The probe through the real sound layer, with an empty third argument and the
            // editor's cancel flag.
            return config::VerificaStreaming(sound_, u, {}, c);
        };
    }
};

void StationEditorNetworkTest::initTestCase() {
    // The server must have named its port; an empty base means it did not start or printed no
    // port.
    http_ = std::make_unique<FolderServer>();
    QVERIFY2(!http_->base().isEmpty(), "the HTTP server did not start");
    // CRLF lines with an #EXTINF comment; Lista.M3u has a blank line and a mixed-case extension;
    // the ASX has spaces around "=".
    http_->put(QStringLiteral("radio.m3u"), "#EXTM3U\r\n#EXTINF:-1,Radio\r\n" + kStream.toLatin1() + "\r\n");
    http_->put(QStringLiteral("Lista.M3u"), "#EXTM3U\n\n" + kStream.toLatin1() + "/M3u\n");
    http_->put(QStringLiteral("radio.asx"), "<asx version=\"3.0\">\n<entry>\n<ref href = \"" +
                                                kStream.toLatin1() + "/asx\" />\n</entry>\n</asx>\n");
    http_->put(QStringLiteral("radio.pls"), "[playlist]\nFile1=" + kStream.toLatin1() + "\n");
    QVERIFY(servers_.available());
    // Silent output, so the probes need no audio device.
    QVERIFY(sound_.init({.forceSilentOutput = true}));
}

void StationEditorNetworkTest::cleanupTestCase() {
    // The sound layer is freed before the HTTP server is stopped.
    sound_.free();
    http_.reset();
}

void StationEditorNetworkTest::resolucaoNoPost_data() {
    QTest::addColumn<QString>("typed");  // after the server's base address
    QTest::addColumn<QString>("stored"); // empty: the post is abandoned
    QTest::addColumn<QString>("temporary");
    // "=" in the stored column stands for the typed address itself.
    QTest::newRow("M3U with comments") << "/radio.m3u" << kStream << "ListaTemporaria.m3u";
    QTest::newRow("extension as typed") << "/Lista.M3u" << kStream + "/M3u"
                                        << "ListaTemporaria.M3u";
    QTest::newRow("ASX with <Ref href") << "/radio.asx" << kStream + "/asx"
                                        << "ListaTemporaria.asx";
    QTest::newRow("upper-case scheme: unchanged") << "HTTP"
                                                  << "="
                                                  << "";
    QTest::newRow("a query after .m3u: unchanged") << "/radio.m3u?x=1"
                                                   << "="
                                                   << "";
    QTest::newRow("PLS: unchanged") << "/radio.pls"
                                    << "="
                                    << "";
    QTest::newRow("404: abandoned") << "/missing.m3u"
                                    << ""
                                    << "ListaTemporaria.m3u";
}

void StationEditorNetworkTest::resolucaoNoPost() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, temporary);
    QStringList probed;
    // Records each address probed and always reports an opened stream at 128 kbit/s and 44 100 Hz.
    Bench b([&probed](const QString& u, const config::CancelFlag&) {
        probed << u;
        config::ProbeResult r;
        r.outcome = config::ProbeResult::Outcome::Opened;
        r.sRetornoBitrate = QStringLiteral("128");
        r.sRetornoFrequencia = QStringLiteral("44100");
        return r;
    });
    // "HTTP": the M3U's address with its scheme in upper case.
    const QString address = typed == QLatin1String("HTTP")
                                ? QStringLiteral("HTTP") + http_->base().mid(4) + QStringLiteral("/radio.m3u")
                                : http_->base() + typed;
    if (stored == QLatin1String("="))
        stored = address;
    b.newStation();
    QVERIFY(b.typeAddress(address));
    // Returns whether the record was posted; the test expects a post exactly when a stored address
    // is given.
    const bool posted = b.editor().BSalvarURLClick();
    QCOMPARE(posted, !stored.isEmpty());
    if (posted) {
        // Index 1, because the bench's own station is at 0.
        QCOMPARE(b.settings->cdsListaUrlTemp.at(1).Caminho, stored);
        QCOMPARE(b.answers.shown, QStringList{restart()});
        // A resolved address is probed again, as typing it would be.
        const QStringList expected = stored == address ? QStringList{address} : QStringList{address, stored};
        QCOMPARE(probed, expected);
    } else {
        // Silent: the record stays in editing; the failure is in the error log.
        QCOMPARE(b.model().state(), State::Insert);
        QCOMPARE(b.model().buffer().Caminho, address);
        QVERIFY(b.answers.shown.isEmpty());
        QFile log(b.errorLog());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains(address));
    }
    if (!temporary.isEmpty())
        QVERIFY(!QFile::exists(b.dir.filePath(temporary)));
}

void StationEditorNetworkTest::sondaDoNovoEndereco_data() {
    QTest::addColumn<QString>("mount");
    QTest::addColumn<QString>("bitrate");
    QTest::addColumn<QString>("samplerate");
    // Mount names on the Icecast fixture, with the bitrate and sample rate the probe is expected
    // to fill in.
    QTest::newRow("icy-br:128 at 44100 Hz") << "ICY_BR"
                                            << "128"
                                            << "44100";
    QTest::newRow("no icy-br: 32 kbit/s") << "MP3"
                                          << "32"
                                          << "44100";
    QTest::newRow("Opus at 48000 Hz") << "OPUS"
                                      << "32"
                                      << "48000";
}

void StationEditorNetworkTest::sondaDoNovoEndereco() {
    QFETCH(QString, mount);
    QFETCH(QString, bitrate);
    QFETCH(QString, samplerate);
    Bench b(realProbe());
    b.newStation();
    // Typing the address runs the real probe, which fills Bitrate and Samplerate in the edit
    // buffer.
    QVERIFY(b.typeAddress(url(mount.toLatin1().constData())));
    QCOMPARE(b.model().buffer().Caminho, url(mount.toLatin1().constData()));
    QCOMPARE(b.model().buffer().Bitrate, bitrate);
    QCOMPARE(b.model().buffer().Samplerate, samplerate);
    // An opened stream asks nothing.
    QVERIFY(b.answers.asked.isEmpty());
}

void StationEditorNetworkTest::enderecoInalcancavel_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes: saved at 32 kbit/s and 32000 Hz") << true;
    QTest::newRow("No: the address is not taken") << false;
}

void StationEditorNetworkTest::enderecoInalcancavel() {
    QFETCH(bool, yes);
    Bench b(realProbe());
    b.answers.yes = yes;
    b.newStation();
    const QString refused = url("REFUSED");
    // The operator's answer becomes the result; the question's title and texts are the same as the
    // hidden labels in TfrmSalvando.
    QCOMPARE(b.typeAddress(refused), yes);
    QCOMPARE(
        b.answers.asked,
        QStringList{
            "Gravação|Não foi possível conectar com o streaming informado.\rDeseja salvar assim mesmo?"});
    // On No the address and bitrate stay empty and the sample rate stays at 44100; on Yes the
    // record takes 32 and 32000.
    QCOMPARE(b.model().buffer().Caminho, yes ? refused : QString());
    QCOMPARE(b.model().buffer().Bitrate, yes ? QStringLiteral("32") : QString());
    QCOMPARE(b.model().buffer().Samplerate, yes ? QStringLiteral("32000") : QStringLiteral("44100"));
    QCOMPARE(b.model().state(), State::Insert);
}

void StationEditorNetworkTest::menuDefineQualidadeOriginal() {
    Bench b(realProbe());
    // Edits the existing station to the ICY_BR mount and posts it; the messages are cleared so
    // only the menu action's message is checked.
    b.editor().BAlterarURLClick();
    b.model().setField(Column::Caminho, url("ICY_BR"));
    QVERIFY(b.editor().BSalvarURLClick());
    b.answers.shown.clear();
    auto* action = b.window->findChild<QAction*>(QStringLiteral("ResetarQualidadeOriginalStreaming"));
    QVERIFY(action != nullptr);
    QCOMPARE(action->text(), QStringLiteral("Definir qualidade original do streaming"));
    // The edited list gets 128 kbit/s and 44 100 Hz and the record returns to browsing.
    action->trigger();
    QCOMPARE(b.model().state(), State::Browse);
    QCOMPARE(b.settings->cdsListaUrlTemp.at(0).Bitrate, QStringLiteral("128"));
    QCOMPARE(b.settings->cdsListaUrlTemp.at(0).Samplerate, QStringLiteral("44100"));
    QCOMPARE(b.answers.shown, QStringList{restart()});
    // The working list keeps what it had.
    QCOMPARE(b.settings->cdsListaUrl.at(0).Bitrate, QStringLiteral("64"));
}

void StationEditorNetworkTest::esperaCancelada() {
    const testsupport::MuteServer mute;
    // An empty address means the server did not start.
    QVERIFY(!mute.url().empty());
    Bench b(realProbe());
    b.newStation();
    // The poll must be running before typeAddress, because the probe window comes up during that
    // call.
    cancelsTheWaitWhenShown();
    QVERIFY(!b.typeAddress(QString::fromStdString(mute.url())));
    // Not the probe's own time limit (which would ask the operator): the typed address is not
    // taken, the record stays new.
    QCOMPARE(b.model().buffer().Caminho, QString());
    QCOMPARE(b.model().state(), State::Insert);
    QVERIFY(b.answers.asked.isEmpty());
}

void StationEditorNetworkTest::estacaoDigitadaNaGradeESalva() {
    Bench b(realProbe());
    // Makes the window active so the key clicks reach the grid's editors.
    QApplication::setActiveWindow(b.window.get());
    ui::StationGrid& grid = b.editor().grdCadCaminhos();
    QTest::mouseClick(filho<QPushButton>(*b.window, "BNovoURL"), Qt::LeftButton);
    // Description, Enter, address, Enter: the address is probed as it is stored.
    auto* line = qobject_cast<QLineEdit*>(grid.delegate().openEditor());
    QVERIFY(line != nullptr);
    QTest::keyClicks(line, QStringLiteral("Radio Icy"));
    QTest::keyClick(line, Qt::Key_Return);
    // Return moves the editor to the address column; the wait lasts until that editor is open.
    QTRY_VERIFY(grid.delegate().openEditor() != nullptr && grid.currentIndex().column() == Column::Caminho);
    line = qobject_cast<QLineEdit*>(grid.delegate().openEditor());
    QVERIFY(line != nullptr);
    QTest::keyClicks(line, url("ICY_BR"));
    QTest::keyClick(line, Qt::Key_Return);
    // The probe fills the bitrate after Return; QTRY keeps checking until it does.
    QTRY_COMPARE(b.model().buffer().Bitrate, QStringLiteral("128"));
    QCOMPARE(b.model().buffer().Caminho, url("ICY_BR"));
    // The folder is set directly; only the description and address are typed in the grid.
    b.model().setField(Column::Local, b.dir.filePath(QStringLiteral("B")));
    QTest::mouseClick(filho<QPushButton>(*b.window, "BSalvarURL"), Qt::LeftButton);
    QCOMPARE(b.answers.shown, QStringList{restart()});
    // The file is read back into new settings with a sink of their own, so the values checked are
    // the ones written.
    QVERIFY(b.settings->SalvaIni());

    RecordingMessageSink sink;
    config::Settings file(b.settings->path(), sink);
    file.CarregaIni();
    QCOMPARE(file.cdsListaUrlTemp.count(), 2);
    const Station& s = file.cdsListaUrlTemp.at(1);
    QCOMPARE(s.Descricao, QStringLiteral("Radio Icy"));
    QCOMPARE(s.Caminho, url("ICY_BR"));
    QCOMPARE(s.Bitrate, QStringLiteral("128"));
    QCOMPARE(s.Samplerate, QStringLiteral("44100"));
    QCOMPARE(s.Formato, QStringLiteral("MP3"));
}

// Qt Test builds the application and runs the private slots in order, initTestCase first and
// cleanupTestCase last.
QTEST_MAIN(StationEditorNetworkTest)
#include "StationEditorNetworkTest.moc"
