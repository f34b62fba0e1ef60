/*
 * Runs config::Settings against a settings file in a fresh temporary folder. CarregaIni writes the
 * default file when none exists, reads it, and fills both the working station list cdsListaUrl and
 * the edited copy cdsListaUrlTemp. It then tells an attached SettingsView what to redraw. SalvaIni
 * asks the view to finish its edit, then writes only keys changed in memory, merged over what is
 * on disk at that moment. FakeView records view calls in order, the sink's messages list holds
 * what the user was shown, and ConfigLog holds warnings of the "audivane.config" category.
 */
#include "config/Settings.h"
#include "common/IniFile.h"
#include "config/SettingsView.h"

#include "QtPrinters.h"
#include "RecordingMessageSink.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace config {
// Readable stations in failure messages.
inline void PrintTo(const Station& s, std::ostream* os) {
    *os << '{'
        << QStringList{s.Descricao, s.Caminho, s.Local, s.Backup, s.Bitrate, s.Samplerate, s.Formato}
               .join(QStringLiteral(" | "))
               .toStdString()
        << '}';
}
} // namespace config

using namespace config;
using common::IniFile;

namespace {

// An unreadable or absent file reads as an empty array, so it compares equal to an empty file.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT here returns only from this helper, and the calling test goes on.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Each override appends its name to calls, so tests can compare the exact order of view calls
// after a load.
class FakeView : public SettingsView {
public:
    void RetraiArea() override { calls << QStringLiteral("RetraiArea"); }
    // The colour is printed in lowercase hex without padding: the default clRed shows as "ff" and
    // 0xFF0000 as "ff0000".
    void AplicaCorPico(quint32 color) override {
        calls << QStringLiteral("AplicaCorPico %1").arg(color, 0, 16);
    }
    void AtualizaStreamingSelecionado() override { calls << QStringLiteral("AtualizaStreamingSelecionado"); }
    // SalvaIni consults this first. Setting acceptEdit to false makes the save fail without
    // touching the file.
    bool ConcluiEdicaoEstacao() override {
        calls << QStringLiteral("ConcluiEdicaoEstacao");
        return acceptEdit;
    }
    QStringList calls;
    bool acceptEdit = true;
};

// These are the exact bytes a first start writes with "," as the decimal separator: CR LF line
// ends, empty sVersao and sGuid, and sVolume 0,5, which loads as volume position 50.
const QByteArray defaultFile = "[System]\r\n"
                               "iSom=1\r\n"
                               "iConfOpen=0\r\n"
                               "iIdioma=0\r\n"
                               "sVersao=\r\n"
                               "sGuid=\r\n"
                               "[Configuracao]\r\n"
                               "sAutoGravar=N\r\n"
                               "iDiasGravar=30\r\n"
                               "iTempoGravar=10\r\n"
                               "sVolume=0,5\r\n"
                               "iTempoEspera1=9\r\n"
                               "iTempoEspera2=425\r\n"
                               "iTempoEspera3=10\r\n"
                               "iSpectrum=0\r\n"
                               "iCorR=190\r\n"
                               "iCorG=70\r\n"
                               "iCorB=100\r\n"
                               "iLimite=20\r\n"
                               "iCorPico=clRed\r\n"
                               "sCopiaDireta=N\r\n"
                               "[URL]\r\n"
                               "noStreaming=0\r\n";

// The whole literal, NUL bytes included.
template <size_t N> QByteArray bytes(const char (&text)[N]) {
    // N - 1 drops the terminating NUL that the literal carries but keeps embedded NUL bytes, which
    // a plain const char* constructor would stop at.
    return QByteArray(text, N - 1);
}

// Each n gives its own address and folders. Odd n leaves Backup empty, so saved lists mix stations
// with and without a backup folder.
Station station(int n) {
    const QString i = QString::number(n);
    return Station{QStringLiteral("Rádio ") + i,
                   QStringLiteral("http://127.0.0.1:8000/") + i,
                   QStringLiteral("/gravacoes/") + i,
                   n % 2 ? QString() : QStringLiteral("/backup/") + i,
                   QStringLiteral("128"),
                   QStringLiteral("44100"),
                   QStringLiteral("MP3")};
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // The default settings path inside the test's folder; the folder listing in
    // FailedSaveKeepsTheOldFileWhole shows it is named Audivane.ini.
    QString path() const { return Settings::caminhoPadrao(dir.path()); }

    QTemporaryDir dir;
    RecordingMessageSink messages;
};

} // namespace

TEST_F(SettingsTest, FirstStartWritesTheDefaultFileAndStartsEmpty) {
    Settings settings(path(), messages, QStringLiteral(","));
    FakeView view;
    settings.setView(&view);
    // With no file present, this load creates the default file and then reads it.
    settings.CarregaIni();
    EXPECT_EQ(readAll(path()), defaultFile);
    EXPECT_EQ(settings.cdsListaUrl.count(), 0);
    EXPECT_EQ(settings.cdsListaUrlTemp.count(), 0);
    EXPECT_EQ(settings.posicaoVolume(), 50);
    EXPECT_EQ(settings.CorPico, clRed);
    EXPECT_EQ(settings.sCopiaDireta, QStringLiteral("N")); // every station encoded
    // A load that succeeds calls RetraiArea, then AplicaCorPico, then
    // AtualizaStreamingSelecionado. The hand-written file below, which has iConfOpen=1, gets no
    // RetraiArea.
    EXPECT_EQ(view.calls, QStringList({QStringLiteral("RetraiArea"), QStringLiteral("AplicaCorPico ff"),
                                       QStringLiteral("AtualizaStreamingSelecionado")}));
    EXPECT_TRUE(messages.messages.isEmpty());

    // An existing file is left alone; a point-separator system writes its own separator.
    ASSERT_TRUE(settings.CriaIniPadrao());
    // CriaIniPadrao returns true on an existing file and leaves its bytes as they were.
    EXPECT_EQ(readAll(path()), defaultFile);
    QFile::remove(path());
    Settings point(path(), messages, QStringLiteral("."));
    ASSERT_TRUE(point.CriaIniPadrao());
    // The separator passed to the constructor is the one written into sVolume.
    EXPECT_TRUE(readAll(path()).contains("\r\nsVolume=0.5\r\n"));
}

TEST_F(SettingsTest, SaveAndLoadAgainGiveTheSameValues) {
    Settings saved(path(), messages, QStringLiteral(","));
    saved.CarregaIni();
    saved.SomAtivo = 0;
    saved.ConfigAberta = 1;
    saved.iIdioma = 2;
    saved.sVersao = QStringLiteral("2026.01.00.1");
    saved.sGuid = QStringLiteral("{abc}");
    // Only the Salvar fields are stored: after the load both sAutoGravar and sAutoGravarSalvar
    // hold "s", with the case kept.
    saved.sAutoGravar = QStringLiteral("S"); // in use only: not saved
    saved.sAutoGravarSalvar = QStringLiteral("s");
    saved.iDiasGravarSalvar = 7;
    saved.iTempoGravarSalvar = 15;
    // Position 7 is written as 0,07, that is the position divided by 100 with the given separator.
    saved.setPosicaoVolume(7);
    saved.iTempoEspera1 = 1;
    saved.iTempoEspera2 = 2;
    saved.iTempoEspera3 = 3;
    saved.ModoSpectrum = 2;
    saved.iCorR = 1;
    saved.iCorG = 2;
    saved.iCorB = 3;
    saved.iLimite = 4;
    // The colour is written as "$" and eight hex digits, so 0x123456 becomes $00123456.
    saved.CorPico = 0x123456;
    saved.sCopiaDireta = QStringLiteral("S");
    for (int i = 0; i < 3; ++i)
        saved.cdsListaUrlTemp.append(station(i));
    QString error;
    ASSERT_TRUE(saved.SalvaIni(&error)) << error.toStdString();
    EXPECT_TRUE(readAll(path()).contains("\r\nsVolume=0,07\r\n"));
    EXPECT_TRUE(readAll(path()).contains("\r\niCorPico=$00123456\r\n"));
    EXPECT_TRUE(readAll(path()).contains("\r\nsCopiaDireta=S\r\n"));

    Settings loaded(path(), messages, QStringLiteral(","));
    loaded.CarregaIni();
    EXPECT_EQ(loaded.SomAtivo, 0);
    EXPECT_EQ(loaded.ConfigAberta, 1);
    EXPECT_EQ(loaded.iIdioma, 2);
    EXPECT_EQ(loaded.sVersao, saved.sVersao);
    EXPECT_EQ(loaded.sGuid, saved.sGuid);
    EXPECT_EQ(loaded.sAutoGravar, QStringLiteral("s"));
    EXPECT_EQ(loaded.sAutoGravarSalvar, QStringLiteral("s"));
    EXPECT_EQ(loaded.iDiasGravar, 7);
    EXPECT_EQ(loaded.iDiasGravarSalvar, 7);
    EXPECT_EQ(loaded.iTempoGravar, 15);
    EXPECT_EQ(loaded.iTempoGravarSalvar, 15);
    EXPECT_EQ(loaded.posicaoVolume(), 7);
    EXPECT_EQ(std::tuple(loaded.iTempoEspera1, loaded.iTempoEspera2, loaded.iTempoEspera3),
              std::tuple(1, 2, 3));
    EXPECT_EQ(loaded.ModoSpectrum, 2);
    EXPECT_EQ(std::tuple(loaded.iCorR, loaded.iCorG, loaded.iCorB, loaded.iLimite), std::tuple(1, 2, 3, 4));
    EXPECT_EQ(loaded.CorPico, 0x123456u);
    EXPECT_EQ(loaded.sCopiaDireta, QStringLiteral("S"));
    // The saved edited list becomes both the working list and the edited list of the next load.
    EXPECT_EQ(loaded.cdsListaUrl.records(), saved.cdsListaUrlTemp.records());
    EXPECT_EQ(loaded.cdsListaUrlTemp.records(), saved.cdsListaUrlTemp.records());

    // Saving unchanged values rewrites the same bytes.
    const QByteArray before = readAll(path());
    ASSERT_TRUE(loaded.SalvaIni());
    // Writing back what was just loaded must reproduce the file byte for byte.
    EXPECT_EQ(readAll(path()), before);
}

TEST_F(SettingsTest, LongValuesRoundTripWhole) {
    // A stream address with a long token in its query, longer than the editor's width.
    Station longOne = station(0);
    longOne.Caminho =
        QStringLiteral("http://127.0.0.1:8000/live.mp3?token=") + QString(600, QLatin1Char('t'));
    longOne.Descricao = QString(150, QLatin1Char('d'));
    longOne.Local = QStringLiteral("/gravacoes/") + QString(520, QLatin1Char('l'));
    // This guard keeps the case meaningful: the address really is longer than the editor's width.
    ASSERT_GT(longOne.Caminho.size(), Station::LarguraCaminho);

    Settings saved(path(), messages, QStringLiteral(","));
    saved.CarregaIni();
    saved.cdsListaUrlTemp.append(longOne);
    ASSERT_TRUE(saved.SalvaIni());
    // Stations are stored under keys numbered from 0, with the value whole on one line.
    EXPECT_TRUE(readAll(path()).contains("\r\nsUrl0=" + longOne.Caminho.toUtf8() + "\r\n"));

    Settings loaded(path(), messages, QStringLiteral(","));
    loaded.CarregaIni();
    ASSERT_EQ(loaded.cdsListaUrl.count(), 1);
    EXPECT_EQ(loaded.cdsListaUrl.at(0), longOne);
    EXPECT_EQ(loaded.cdsListaUrlTemp.at(0), longOne);
}

// Warnings of the settings' log category, while it lives.
class ConfigLog {
public:
    // Clearing first lets each case begin with no lines. Messages of other categories are dropped
    // rather than passed on.
    ConfigLog() {
        lines().clear();
        // A QtMessageHandler is a plain function pointer, so the lambda cannot capture anything.
        // That is why the lines live in a function-local static instead of a member.
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& ctx, const QString& msg) {
            if (ctx.category && qstrcmp(ctx.category, "audivane.config") == 0)
                lines() << msg;
        });
    }
    // Restores the handler that was in place before, so warnings after this object ends go where
    // they did before.
    ~ConfigLog() { qInstallMessageHandler(m_previous); }
    static QStringList& lines() {
        static QStringList l;
        return l;
    }

private:
    QtMessageHandler m_previous;
};

// Each case writes a file, loads it, and checks the retention days, both station lists and at most
// one config warning. It then saves with nothing changed and expects the file unchanged, refused
// values included.
TEST_F(SettingsTest, LoadKeepsWhatIsSafeAndRefusesWhatIsNot) {
    // "%DIR%" is the test's folder; the program's folder is "%DIR%/programa", apart from the
    // settings file, to show which one relative folders are taken from.
    const QString longUrl =
        QStringLiteral("http://127.0.0.1:8000/live.mp3?token=") + QString(600, QLatin1Char('k'));
    // A station with only an address and folders, the fields this table checks.
    const auto st = [](const QString& url, const QString& local, const QString& backup = {}) {
        return Station{{}, url, local, backup, {}, {}, {}};
    };
    const QString a = QStringLiteral("http://127.0.0.1:8000/a");
    const QString b = QStringLiteral("http://127.0.0.1:8000/b");
    // A comment line longer than the largest file read. The size cases take their tail with
    // right() to reach an exact byte count.
    const QByteArray padding = "; " + QByteArray(IniFile::MaxFileSize, 'x') + "\r\n";
    // A value that fails a check is dropped from the working list but kept in the edited list. A
    // bad address or recording folder drops the whole station, and a bad backup folder drops only
    // the backup. Retention below 1 becomes 1. Relative folders are resolved against the program
    // folder, with "." and ".." collapsed and the trailing slash removed, while absolute ones stay
    // as written.
    const struct {
        const char* name;
        QByteArray file;
        int diasGravar;
        std::vector<Station> working;
        std::vector<Station> edited;
        const char* log; // expected in the one warning; nullptr for none
    } cases[] = {
        {"long address whole",
         "[URL]\r\nnoStreaming=1\r\nsUrl0=" + longUrl.toUtf8() + "\r\nsLocal0=/g/0\r\n",
         30,
         {st(longUrl, QStringLiteral("/g/0"))},
         {st(longUrl, QStringLiteral("/g/0"))},
         nullptr},
        {"iDiasGravar 0", "[Configuracao]\r\niDiasGravar=0\r\n", 1, {}, {}, "iDiasGravar 0 in"},
        {"iDiasGravar -5", "[Configuracao]\r\niDiasGravar=-5\r\n", 1, {}, {}, "iDiasGravar -5 in"},
        {"iDiasGravar 1", "[Configuracao]\r\niDiasGravar=1\r\n", 1, {}, {}, nullptr},
        {"relative folders",
         "[URL]\r\nnoStreaming=1\r\nsUrl0=" + a.toUtf8() +
             "\r\nsLocal0=gravacoes/r1\r\nsBackup0=../copias/./r1/\r\n",
         30,
         {st(a, QStringLiteral("%DIR%/programa/gravacoes/r1"), QStringLiteral("%DIR%/copias/r1"))},
         {st(a, QStringLiteral("%DIR%/programa/gravacoes/r1"), QStringLiteral("%DIR%/copias/r1"))},
         nullptr},
        {"absolute folders as written",
         "[URL]\r\nnoStreaming=1\r\nsUrl0=" + a.toUtf8() + "\r\nsLocal0=/srv//g/\r\n",
         30,
         {st(a, QStringLiteral("/srv//g/"))},
         {st(a, QStringLiteral("/srv//g/"))},
         nullptr},
        {"NUL in the address",
         bytes("[URL]\r\nnoStreaming=2\r\nsUrl0=http://x/\0y\r\nsLocal0=/g/0\r\nsUrl1=") + b.toUtf8() +
             "\r\nsLocal1=/g/1\r\n",
         30,
         {st(b, QStringLiteral("/g/1"))},
         {st(QStringLiteral("http://x/") + QChar(0) + QStringLiteral("y"), QStringLiteral("/g/0")),
          st(b, QStringLiteral("/g/1"))},
         "sUrl0 in"},
        {"tab in the recording folder",
         "[URL]\r\nnoStreaming=1\r\nsUrl0=" + a.toUtf8() + "\r\nsLocal0=/g/a\tb\r\n",
         30,
         {},
         {st(a, QStringLiteral("/g/a\tb"))},
         "sLocal0 in"},
        {"escape in the backup folder",
         "[URL]\r\nnoStreaming=1\r\nsUrl0=" + a.toUtf8() + "\r\nsLocal0=/g/0\r\nsBackup0=/b/\x1b[2J\r\n",
         30,
         {st(a, QStringLiteral("/g/0"))},
         {st(a, QStringLiteral("/g/0"), QStringLiteral("/b/\x1b[2J"))},
         "sBackup0 in"},
        {"C1 control from a Windows-1252 file",
         "[URL]\r\nnoStreaming=1\r\nsUrl0=http://x/\x81\r\nsLocal0=/g/S\xE3o\r\n",
         30,
         {},
         {st(QStringLiteral("http://x/") + QChar(0x81), QStringLiteral("/g/São"))},
         "sUrl0 in"},
        {"file of the largest size read",
         "[Configuracao]\r\niDiasGravar=7\r\n" +
             padding.right(IniFile::MaxFileSize - qsizetype(sizeof "[Configuracao]\r\niDiasGravar=7\r\n") +
                           1),
         7,
         {},
         {},
         nullptr},
        {"file one byte larger refused",
         "[Configuracao]\r\niDiasGravar=7\r\n" +
             padding.right(IniFile::MaxFileSize - qsizetype(sizeof "[Configuracao]\r\niDiasGravar=7\r\n") +
                           2),
         30,
         {},
         {},
         "larger than 4 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Expected folders are written with %DIR%, which is replaced here by the real temporary
        // path before comparing.
        const auto resolve = [&](std::vector<Station> list) {
            for (Station& s : list) {
                s.Local.replace(QStringLiteral("%DIR%"), dir.path());
                s.Backup.replace(QStringLiteral("%DIR%"), dir.path());
            }
            return list;
        };
        // With prefix length L, sizeof gives L + 1, so right(MaxFileSize - L) makes a file of
        // exactly MaxFileSize bytes, which is read. The +2 case is one byte larger, so it is
        // refused and retention keeps its default of 30.
        writeAll(path(), c.file);
        // Created per case, inside the loop, so each case sees only its own warnings.
        ConfigLog log;
        Settings settings(path(), messages, QStringLiteral(","));
        // The program folder is set apart from the settings file's folder, so the resolved paths
        // show which one relative folders come from.
        settings.setPastaPrograma(dir.filePath(QStringLiteral("programa")));
        settings.CarregaIni();
        EXPECT_EQ(settings.iDiasGravar, c.diasGravar);
        EXPECT_EQ(settings.iDiasGravarSalvar, c.diasGravar);
        EXPECT_EQ(settings.cdsListaUrl.records(), resolve(c.working));
        EXPECT_EQ(settings.cdsListaUrlTemp.records(), resolve(c.edited));
        if (c.log) {
            // Exactly one warning is allowed, which also rules out a repeated warning for the same
            // key.
            ASSERT_EQ(ConfigLog::lines().size(), 1)
                << ConfigLog::lines().join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(ConfigLog::lines().first().contains(QLatin1String(c.log)))
                << ConfigLog::lines().first().toStdString();
            // Only the key is named, never the value.
            EXPECT_FALSE(ConfigLog::lines().first().contains(QChar(0x1b)));
        } else {
            EXPECT_TRUE(ConfigLog::lines().isEmpty())
                << ConfigLog::lines().join(QLatin1Char('\n')).toStdString();
        }

        // Nothing changed in memory: the file is left exactly as it was, refused values and all.
        ASSERT_TRUE(settings.SalvaIni());
        // Nothing was changed in memory, so SalvaIni must leave even refused values and an
        // oversized file exactly as they were.
        EXPECT_EQ(readAll(path()), c.file);
    }
}

TEST_F(SettingsTest, AFileTooLargeToReadIsNotWrittenOver) {
    // A file larger than the read limit loads as if it were absent, so saving it would overwrite
    // keys it never read.
    const QByteArray huge = "[System]\r\niSom=1\r\n; " + QByteArray(IniFile::MaxFileSize, 'x') + "\r\n";
    writeAll(path(), huge);
    Settings settings(path(), messages, QStringLiteral(","));
    settings.CarregaIni();
    settings.SomAtivo = 0;
    QString error;
    // Even with a real change in memory, the save fails with the usual write error and the file
    // stays whole.
    EXPECT_FALSE(settings.SalvaIni(&error));
    EXPECT_EQ(error, QStringLiteral("Unable to write to ") + path());
    EXPECT_EQ(readAll(path()), huge);
}

TEST_F(SettingsTest, HandWrittenFileWithOddCaseQuotesHexAndWindows1252) {
    // Section and key names are matched without regard to case, and spaces around "=" and
    // surrounding quotes are ignored. "0x" and "$" mark hex. A value that does not parse keeps its
    // default, so "dez" gives 10. A point-separated volume is accepted. Bytes that are not UTF-8
    // are read as Windows-1252.
    writeAll(path(), "[system]\n"
                     "ISOM=0x0\n"
                     "iConfOpen = 1\n"
                     "iIdioma=$2\n"
                     "[CONFIGURACAO]\n"
                     "sAutoGravar=\"S\"\n"
                     "iDiasGravar='0x10'\n"
                     "iTempoGravar=dez\n"
                     "sVolume=0.25\n"
                     "iCorR=300\n"
                     "iCorG=-4\n"
                     "iLimite=30\n"
                     "iCorPico=clblue\n"
                     "[url]\n"
                     "NOSTREAMING=3\n"
                     "sdescricao0=R\xE1"
                     "dio Cora\xE7\xE3o " +
                         QByteArray(120, 'x') +
                         "\n"
                         "SURL0= 'http://127.0.0.1/a' \n"
                         "sFormato0=MP3-TOO-LONG-FOR-TEN\n"
                         "sDescricao2=Terceira\n");
    Settings settings(path(), messages, QStringLiteral(","));
    FakeView view;
    settings.setView(&view);
    settings.CarregaIni();
    EXPECT_EQ(settings.SomAtivo, 0);
    EXPECT_EQ(settings.ConfigAberta, 1);
    EXPECT_EQ(settings.iIdioma, 2);
    EXPECT_EQ(settings.sAutoGravar, QStringLiteral("S"));
    // After the quotes are removed, '0x10' is parsed as hex, giving 16.
    EXPECT_EQ(settings.iDiasGravar, 16);
    EXPECT_EQ(settings.iTempoGravar, 10);
    EXPECT_EQ(settings.posicaoVolume(), 25);
    // The colour parts are clamped to 0..255: 300 gives 255 and -4 gives 0. iLimite 30 is clamped
    // to 24.
    EXPECT_EQ(settings.iCorR, 255);
    EXPECT_EQ(settings.iCorG, 0);
    EXPECT_EQ(settings.iCorB, 100);
    EXPECT_EQ(settings.iLimite, 24);
    // The colour name is matched without regard to case: "clblue" gives 0xFF0000.
    EXPECT_EQ(settings.CorPico, 0xFF0000u);
    EXPECT_EQ(view.calls, QStringList({QStringLiteral("AplicaCorPico ff0000"),
                                       QStringLiteral("AtualizaStreamingSelecionado")}));

    // "noStreaming" 3 with station 1 absent: three records, the missing fields empty.
    ASSERT_EQ(settings.cdsListaUrl.count(), 3);
    // Values longer than the editor's widths are kept whole.
    const Station first = settings.cdsListaUrl.at(0);
    // Windows-1252 é, ç and ã are decoded, and the description is kept past any editor width.
    EXPECT_EQ(first.Descricao, QStringLiteral("Rádio Coração ") + QString(120, QLatin1Char('x')));
    EXPECT_EQ(first.Caminho, QStringLiteral("http://127.0.0.1/a"));
    EXPECT_EQ(first.Formato, QStringLiteral("MP3-TOO-LONG-FOR-TEN"));
    EXPECT_EQ(settings.cdsListaUrl.at(1), Station());
    EXPECT_EQ(settings.cdsListaUrl.at(2).Descricao, QStringLiteral("Terceira"));
    // A successful load gives both lists the same records.
    EXPECT_EQ(settings.cdsListaUrlTemp.records(), settings.cdsListaUrl.records());

    // Values the load only normalised (clamped sliders, the point-separated volume) are not
    // changes: with nothing changed the file stays byte for byte as written.
    const QByteArray handWritten = readAll(path());
    ASSERT_TRUE(settings.SalvaIni());
    // Clamped and normalised values are not counted as changes, so the hand-written file survives
    // a save untouched.
    EXPECT_EQ(readAll(path()), handWritten);

    // One change: that key is written in place under the file's spelling, the others keep their
    // text, and the file is written as UTF-8 with CR LF line ends.
    settings.iCorB = 7;
    // Only iCorB is written, in place under the file's own key spelling. The file as a whole is
    // re-encoded as UTF-8 with CR LF line ends, while other values keep their original text.
    ASSERT_TRUE(settings.SalvaIni());
    const QByteArray saved = readAll(path());
    EXPECT_TRUE(saved.contains("\r\niCorB=7\r\n"));
    EXPECT_TRUE(saved.contains("\r\niCorR=300\r\n"));
    EXPECT_TRUE(saved.contains("\r\niLimite=30\r\n"));
    EXPECT_TRUE(saved.contains("\r\nsVolume=0.25\r\n"));
    EXPECT_TRUE(saved.contains("\r\nISOM=0x0\r\n"));
    EXPECT_TRUE(saved.contains("sdescricao0=R\xC3\xA1"
                               "dio Cora\xC3\xA7\xC3\xA3o "));
    // Keys absent from the file and unchanged in memory are not added.
    EXPECT_FALSE(saved.contains("\r\nsVersao="));
}

// An unknown colour name is reported once, with its text, and the colour set before the load is
// kept. AplicaCorPico is left out of the view calls, and a non-numeric noStreaming gives no
// stations.
TEST_F(SettingsTest, BadColourShowsTheErrorAndKeepsTheButtonColour) {
    writeAll(path(), "[Configuracao]\r\niCorPico=azul\r\n[URL]\r\nnoStreaming=x\r\n");
    Settings settings(path(), messages, QStringLiteral(","));
    FakeView view;
    settings.setView(&view);
    settings.CorPico = 0x00FF00;
    settings.CarregaIni();
    EXPECT_EQ(settings.CorPico, 0x00FF00u);
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages.first().contains(QStringLiteral("azul")));
    EXPECT_EQ(view.calls,
              QStringList({QStringLiteral("RetraiArea"), QStringLiteral("AtualizaStreamingSelecionado")}));
    EXPECT_EQ(settings.cdsListaUrl.count(), 0);
}

// After station 1 is removed, the stations are renumbered from 0 and noStreaming drops to 2. The
// old sUrl2 key stays in the file but is not loaded, because only noStreaming entries are read.
TEST_F(SettingsTest, SaveAfterDeletionRenumbersAndLeavesTheOldHighestKeys) {
    Settings settings(path(), messages, QStringLiteral(","));
    settings.CarregaIni();
    for (int i = 0; i < 3; ++i)
        settings.cdsListaUrlTemp.append(station(i));
    ASSERT_TRUE(settings.SalvaIni());
    settings.cdsListaUrlTemp.remove(1);
    ASSERT_TRUE(settings.SalvaIni());

    const QByteArray file = readAll(path());
    EXPECT_TRUE(file.contains("\r\nnoStreaming=2\r\n"));
    EXPECT_TRUE(file.contains("\r\nsUrl1=http://127.0.0.1:8000/2\r\n"));
    EXPECT_TRUE(file.contains("\r\nsUrl2=http://127.0.0.1:8000/2\r\n")); // left over, ignored
    Settings loaded(path(), messages, QStringLiteral(","));
    loaded.CarregaIni();
    ASSERT_EQ(loaded.cdsListaUrl.count(), 2);
    EXPECT_EQ(loaded.cdsListaUrl.at(0), station(0));
    EXPECT_EQ(loaded.cdsListaUrl.at(1), station(2));
}

// A second Settings stands for the running recorder that loaded the file before the administrator
// edited it.
TEST_F(SettingsTest, NothingChangedLeavesAnEditMadeOnDiskWhileRunning) {
    Settings settings(path(), messages, QStringLiteral(","));
    settings.CarregaIni();
    settings.cdsListaUrlTemp.append(station(0));
    ASSERT_TRUE(settings.SalvaIni());

    Settings running(path(), messages, QStringLiteral(","));
    running.CarregaIni();
    // The administrator edits the file while the recorder runs.
    QByteArray edited = readAll(path());
    edited.replace("iDiasGravar=30", "iDiasGravar=90");
    edited.replace("sUrl0=http://127.0.0.1:8000/0", "sUrl0=http://127.0.0.1:9000/novo");
    edited += "; nota do administrador\r\n";
    writeAll(path(), edited);
    // The inode is compared before and after, so the test can tell the file was neither rewritten
    // through a new file nor replaced.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &before), 0);

    QString error;
    ASSERT_TRUE(running.SalvaIni(&error)) << error.toStdString();
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &after), 0);
    EXPECT_EQ(readAll(path()), edited);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
}

// Only keys changed in memory overwrite the file. The disk's edits to other keys, including
// another field of an unchanged station and a section of the administrator's own, survive the
// save.
TEST_F(SettingsTest, SaveMergesChangedKeysOverTheFileOnDisk) {
    Settings settings(path(), messages, QStringLiteral(","));
    settings.CarregaIni();
    for (int i = 0; i < 2; ++i)
        settings.cdsListaUrlTemp.append(station(i));
    ASSERT_TRUE(settings.SalvaIni());

    Settings running(path(), messages, QStringLiteral(","));
    running.CarregaIni();
    // In memory: a colour and the second station's description.
    running.iCorR = 12;
    Station renamed = running.cdsListaUrlTemp.at(1);
    renamed.Descricao = QStringLiteral("Rádio Nova");
    running.cdsListaUrlTemp.replace(1, renamed);
    // On disk: the retention, the first station's address and a key of the administrator's own.
    QByteArray edited = readAll(path());
    edited.replace("iDiasGravar=30", "iDiasGravar=90");
    edited.replace("sUrl0=http://127.0.0.1:8000/0", "sUrl0=http://127.0.0.1:9000/novo");
    edited.replace("[URL]", "[Extra]\r\nsNota=mantida\r\n[URL]");
    writeAll(path(), edited);

    QString error;
    ASSERT_TRUE(running.SalvaIni(&error)) << error.toStdString();
    const QByteArray merged = readAll(path());
    EXPECT_TRUE(merged.contains("[Extra]\r\nsNota=mantida\r\n"));
    Settings loaded(path(), messages, QStringLiteral(","));
    loaded.CarregaIni();
    EXPECT_EQ(loaded.iCorR, 12);
    EXPECT_EQ(loaded.iDiasGravar, 90);
    ASSERT_EQ(loaded.cdsListaUrl.count(), 2);
    EXPECT_EQ(loaded.cdsListaUrl.at(0).Caminho, QStringLiteral("http://127.0.0.1:9000/novo"));
    EXPECT_EQ(loaded.cdsListaUrl.at(1), renamed);

    // Saved keys count as written: the next save with nothing new leaves a later edit alone.
    edited = readAll(path()) + "; depois\r\n";
    writeAll(path(), edited);
    ASSERT_TRUE(running.SalvaIni());
    EXPECT_EQ(readAll(path()), edited);
}

// With the file gone, the save writes every key in the default order, not just the changed one.
TEST_F(SettingsTest, SaveWritesEveryKeyWhenTheFileIsGone) {
    Settings settings(path(), messages, QStringLiteral(","));
    settings.CarregaIni();
    settings.cdsListaUrlTemp.append(station(0));
    ASSERT_TRUE(settings.SalvaIni());
    ASSERT_TRUE(QFile::remove(path()));

    settings.iCorG = 5;
    ASSERT_TRUE(settings.SalvaIni());
    Settings loaded(path(), messages, QStringLiteral(","));
    loaded.CarregaIni();
    EXPECT_EQ(loaded.iCorG, 5);
    ASSERT_EQ(loaded.cdsListaUrl.count(), 1);
    EXPECT_EQ(loaded.cdsListaUrl.at(0), station(0));
    EXPECT_TRUE(readAll(path()).startsWith("[System]\r\niSom=1\r\n"));
}

// A refused edit fails the save and clears the error text, so a caller can tell a refusal from a
// write failure.
TEST_F(SettingsTest, RefusedEditWritesNothing) {
    Settings settings(path(), messages, QStringLiteral(","));
    settings.CarregaIni();
    const QByteArray before = readAll(path());
    FakeView view;
    view.acceptEdit = false;
    settings.setView(&view);
    settings.SomAtivo = 0;
    QString error = QStringLiteral("stale");
    // The "stale" text shows that the error is cleared, not just left unset.
    EXPECT_FALSE(settings.SalvaIni(&error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(readAll(path()), before);
}

TEST_F(SettingsTest, FailedSaveKeepsTheOldFileWhole) {
    Settings settings(path(), messages, QStringLiteral(","));
    settings.CarregaIni();
    const QByteArray before = readAll(path());
    for (int i = 0; i < 50; ++i)
        settings.cdsListaUrlTemp.append(station(i));

    // A file size limit below the new file's size fails the write part-way, like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    // SIGXFSZ is ignored so that passing the 2048-byte limit makes the write fail instead of
    // ending the test process. Fifty stations make the new file larger than that.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 2048;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool ok = settings.SalvaIni(&error);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);

    EXPECT_FALSE(ok);
    EXPECT_EQ(error, QStringLiteral("Unable to write to ") + path());
    EXPECT_EQ(readAll(path()), before);
    // Only Audivane.ini remains in the folder, so the failed save leaves no other file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({QStringLiteral("Audivane.ini")}));

    // A folder that cannot exist gives the same error.
    Settings nowhere(path() + QStringLiteral("/Audivane.ini"), messages, QStringLiteral(","));
    // A path whose parent is a regular file cannot be created, and it gives the same error text.
    EXPECT_FALSE(nowhere.SalvaIni(&error));
    EXPECT_EQ(error, QStringLiteral("Unable to write to ") + path() + QStringLiteral("/Audivane.ini"));
}
