/*
 * Tests how recordings are named and handled on disk: stamps from dates, provisional and final
 * names, recognition of provisional names left by a crash, numbered final names after a collision,
 * the start-up scan for leftovers, and the text of sound-layer error codes. Names made by
 * MontaNomeArquivo and NomeFinalArquivo are fed back through StampProvisorio and
 * common::readRecordingName. This ties the code that writes names to the code that reads them.
 */
#include "engine/ArquivoGravacao.h"
#include "engine/OperacoesArquivo.h"
#include "engine/TextoErroBass.h"

#include "QtPrinters.h"
#include "audio/Errors.h"
#include "common/RecordingName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <sys/stat.h>

using namespace engine;

// DataHoraArquivo writes DDMMYYHHMM and drops seconds rather than rounding: 18:56:59.999 gives
// 1856, not 1857.
TEST(ArquivoGravacao, StampsAndNames) {
    struct {
        QDateTime momento;
        const char* stamp;
    } stamps[] = {
        {QDateTime(QDate(2016, 8, 26), QTime(18, 56, 59, 999)), "2608161856"}, // seconds dropped
        {QDateTime(QDate(2017, 2, 1), QTime(9, 5)), "0102170905"},
        {QDateTime(QDate(2000, 12, 31), QTime(23, 59)), "3112002359"},
        {QDateTime(QDate(2016, 9, 1), QTime(0, 5)), "0109160005"},
    };
    for (const auto& s : stamps)
        EXPECT_EQ(DataHoraArquivo(s.momento), s.stamp);

    // The folder and stamp are joined with a single slash, whatever trailing slashes the folder
    // has. Only the upper-case format names get an extension (AAC gives .m4a); "mp3" and "WMA"
    // give none.
    struct {
        const char *pasta, *formato, *esperado;
    } nomes[] = {
        {"/g", "MP3", "/g/2608161856.mp3"},   {"/g/", "AAC", "/g/2608161856.m4a"},
        {"/g//", "OGG", "/g/2608161856.ogg"}, {"/g", "OPUS", "/g/2608161856.opus"},
        {"/g", "mp3", "/g/2608161856"},       {"/g", "WMA", "/g/2608161856"},
    };
    for (const auto& n : nomes)
        EXPECT_EQ(MontaNomeArquivo(QString::fromUtf8(n.pasta), QStringLiteral("2608161856"),
                                   QString::fromUtf8(n.formato)),
                  n.esperado);

    // Closing: start "a" end plus the provisional file's extension, across midnight too.
    EXPECT_EQ(NomeFinalArquivo(QStringLiteral("/g/"), QStringLiteral("/g/3108162355.mp3"),
                               QStringLiteral("3108162355"), QStringLiteral("0109160005")),
              "/g/3108162355a0109160005.mp3");
    // A provisional file without an extension gives a final name without one, and the start and
    // end stamps may be equal.
    EXPECT_EQ(NomeFinalArquivo(QStringLiteral("/g"), QStringLiteral("/g/2608161856"),
                               QStringLiteral("2608161856"), QStringLiteral("2608161856")),
              "/g/2608161856a2608161856");

    // Crash recovery renames only the recorder's own provisional names.
    struct {
        const char *nome, *stamp;
    } provisorios[] = {
        {"2608161856.mp3", "2608161856"},
        {"2608161856.m4a", "2608161856"},
        {"2608161856.ogg", "2608161856"},
        {"2608161856.opus", "2608161856"},
        {"2608161856-2.ogg", "2608161856"},  // the name was taken when the file began
        {"2608161856-13.mp3", "2608161856"}, //
        {"2608161856", ""},                  // no format's extension: no encoder writes it
        {"2608161856.txt", ""},
        {"2608161856.mp3.part", ""},
        {"2608161856a2608161906.mp3", ""}, // closed already
        {"2608161856a2608161906-2.mp3", ""},
        {"3202161856.mp3", ""}, // no 32 February
        {"260816185.mp3", ""},  // nine digits
        {"backup.mp3", ""},
        {"notas.txt", ""},
    };
    // A name counts only as ten digits forming a real date and time, an optional -N, and one of
    // the four format extensions; anything else gives an empty stamp. For example, 3202161856
    // fails because there is no 32 February.
    for (const auto& p : provisorios)
        EXPECT_EQ(StampProvisorio(QString::fromUtf8(p.nome)), p.stamp) << p.nome;

    // Every name the engine makes is one the recognizer reads back.
    for (const char* formato : {"MP3", "AAC", "OGG", "OPUS"}) {
        // A numbered stamp such as 2608161856-2 still reads back as the bare stamp. Its final name
        // still parses, with the right end stamp, through common::readRecordingName.
        const QString f = QString::fromUtf8(formato);
        const QString provisorio = MontaNomeArquivo(QStringLiteral("/g"), QStringLiteral("2608161856"), f);
        const QString numerado =
            MontaNomeArquivo(QStringLiteral("/g"), QStringLiteral("2608161856-2"), f); // a taken name
        EXPECT_EQ(StampProvisorio(QFileInfo(provisorio).fileName()), "2608161856") << formato;
        EXPECT_EQ(StampProvisorio(QFileInfo(numerado).fileName()), "2608161856") << formato;
        const QString final = NomeFinalArquivo(QStringLiteral("/g"), numerado, QStringLiteral("2608161856"),
                                               QStringLiteral("2608161906"));
        const auto lido = common::readRecordingName(QFileInfo(final).fileName());
        ASSERT_TRUE(lido) << final.toStdString();
        EXPECT_EQ(lido->endStamp, "2608161906");
    }

    // LeStamp takes exactly ten digits that form a real time: hour 24 fails, and so does a
    // trailing extension.
    EXPECT_EQ(LeStamp(QStringLiteral("2608161856")), QDateTime(QDate(2016, 8, 26), QTime(18, 56)));
    EXPECT_FALSE(LeStamp(QStringLiteral("2608162456")));
    EXPECT_FALSE(LeStamp(QStringLiteral("2608161856.mp3")));
}

// Each pass recreates the same provisional file and renames it to the same final name. Pass 1 gets
// the plain name, read as number 1; passes 2 and 3 get the -2 and -3 names. All three still read
// as final Opus recordings.
TEST(ArquivoGravacao, NumberedFinalNamesAreRecordingNames) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString final = tmp.filePath(QStringLiteral("2608161856a2608161906.opus"));
    for (int n = 1; n <= 3; ++n) {
        const QString provisorio = tmp.filePath(QStringLiteral("2608161856.opus"));
        QFile f(provisorio);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        QString dado;
        ASSERT_EQ(RenomeiaParaNomeFinal(provisorio, final, dado), ResultadoRenomeia::Ok);
        const auto lido = common::readRecordingName(QFileInfo(dado).fileName());
        ASSERT_TRUE(lido) << dado.toStdString();
        EXPECT_EQ(lido->number, n);
        EXPECT_EQ(lido->format, common::RecordingFormat::Opus);
        EXPECT_TRUE(lido->isFinal());
    }
}

// Only plain files directly in the folder with a provisional name are listed. Closed names, other
// extensions, nine digits, a hidden name, a link to a real file, a dangling link and a FIFO are
// all left out.
TEST(ArquivoGravacao, CrashRecoveryListsOnlyPlainProvisionalFiles) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString pasta = tmp.filePath(QStringLiteral("Radio"));
    const QString fora = tmp.filePath(QStringLiteral("fora.mp3"));
    ASSERT_TRUE(QDir().mkpath(pasta));
    const auto cria = [](const QString& caminho) {
        QFile f(caminho);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << caminho.toStdString();
        f.write("som");
    };
    cria(fora);
    const QString em = pasta + QLatin1Char('/');
    for (const char* nome : {"2608161856.mp3", "2608161900-2.ogg", "2608161856a2608161906.mp3",
                             "2608161856.txt", "backup.mp3", "260816185.mp3", ".2608161940.mp3"})
        cria(em + QString::fromUtf8(nome));
    // Named like recordings being written, but not the recorder's files: never renamed.
    ASSERT_TRUE(QFile::link(fora, em + QStringLiteral("2608161910.mp3")));
    ASSERT_TRUE(QFile::link(em + QStringLiteral("nada"), em + QStringLiteral("2608161920.opus"))); // dangling
    // The FIFO carries a provisional name, so the scan must skip it by type; opening a FIFO for
    // reading can block.
    ASSERT_EQ(::mkfifo(QFile::encodeName(em + QStringLiteral("2608161930.m4a")).constData(), 0600), 0);

    QStringList achados;
    for (const ArquivoProvisorio& p : ProcuraProvisorios(pasta)) {
        achados << QFileInfo(p.caminho).fileName() + QLatin1Char(' ') + p.inicio;
        EXPECT_TRUE(p.modificado.isValid());
    }
    // Both the order of the list and each start stamp are part of the expectation.
    EXPECT_EQ(achados, (QStringList{"2608161856.mp3 2608161856", "2608161900-2.ogg 2608161900"}));
    // The scan must leave the link itself in place and its target's bytes unchanged.
    EXPECT_TRUE(QFileInfo(em + QStringLiteral("2608161910.mp3")).isSymLink());
    QFile alvo(fora);
    ASSERT_TRUE(alvo.open(QIODevice::ReadOnly));
    EXPECT_EQ(alvo.readAll(), "som");
}

// A code with a table entry gives its text plus " (code)", and code 10 has no entry, so it gives
// only the suffix. UltimoErroSom looks up the calling thread's last error, set here through
// audio::setLastError.
TEST(TextoErroBass, TableSuffixAndLastError) {
    EXPECT_EQ(TextoErroBass(-1), "BASS_ERROR_UNKNOWN: [Algum outro problema desconhecido] (-1)");
    EXPECT_EQ(TextoErroBass(10), " (10)");
    EXPECT_EQ(TextoErroBass(0), "BASS_OK: Tudo está OK... (0)");
    EXPECT_EQ(TextoErroBass(38), "BASS_ERROR_DECODE: [O canal não é um \"canal de decodificação\"] (38)");
    EXPECT_EQ(TextoErroBass(25), "BASS_ERROR_FREQ: [ Taxa de amostragem/frequência ilegal] (25)");
    audio::setLastError(audio::ErrorFileOpen);
    EXPECT_EQ(TextoErroBass(UltimoErroSom), "BASS_ERROR_FILEOPEN: [Não pode abrir o arquivo] (2)");
    // When the last error is itself -7, the result is just the bare suffix, with no second lookup.
    audio::setLastError(UltimoErroSom);
    EXPECT_EQ(TextoErroBass(UltimoErroSom), " (-7)");
}
