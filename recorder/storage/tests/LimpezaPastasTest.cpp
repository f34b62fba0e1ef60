/*
 * Tests the clean-up passes on real temporary folders, with every age set relative to a fixed
 * Agora. They check which names, sizes and ages each mode deletes. They check that links, special
 * files, hidden files, sub-folders and files in use survive. They check that a file vanishing
 * between listing and reading is skipped. They check how the log reports what was left, captured
 * by a message handler for the pass's category.
 */
#include "storage/LimpezaPastas.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iterator>
#include <sys/stat.h>

using storage::LimpaPastasGravacao;

namespace {

// A fixed moment, so ages are exact and the retention limit, Agora minus 30 days, cannot move
// during a test.
const QDateTime Agora(QDate(2026, 3, 10), QTime(12, 0, 0));
constexpr qint64 Dia = 86'400'000;

// The modification time is set on a second opening, after the content has been written and the
// file closed, so the write cannot replace it. ReadWrite without truncation keeps the bytes.
void cria(const QString& caminho, qint64 tamanho, const QDateTime& modificado) {
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << caminho.toStdString();
    f.write(QByteArray(static_cast<int>(tamanho), 'x'));
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(modificado, QFileDevice::FileModificationTime));
}

QString em(const QString& pasta, const char* nome) {
    return pasta + QLatin1Char('/') + QString::fromUtf8(nome);
}

// Lines the pass writes to its log category, captured for the duration of a test.
class LogDaLimpeza {
public:
    // The handler is a lambda with no captures, so it keeps its lines in a function-local static
    // list, cleared at construction. Only messages of "audivane.storage" are kept; others are
    // dropped while the object lives.
    LogDaLimpeza() {
        linhas().clear();
        anterior_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& ctx, const QString& msg) {
            if (ctx.category && QByteArray(ctx.category) == "audivane.storage")
                linhas() << msg;
        });
    }
    // Restoring the previous handler ends the capture with the object's scope.
    ~LogDaLimpeza() { qInstallMessageHandler(anterior_); }
    static QStringList& linhas() {
        static QStringList l;
        return l;
    }
    static QStringList contendo(const QString& texto) { return linhas().filter(texto); }

private:
    QtMessageHandler anterior_;
};

// One recording: its name, its size in bytes, its age before Agora in ms, and whether the
// retention mode and the tiny-file mode should delete it.
struct Caso {
    const char* nome;
    qint64 tamanho;
    qint64 idadeMs;
    bool apagadoRetencao;
    bool apagadoPequenos;
};

} // namespace

TEST(LimpaPastasGravacao, RetentionAndTinyFilesByAgeSizeAndName) {
    const Caso gravacoes[] = {
        {"0101260000a0101260010.mp3", 5000, 30 * Dia + 60'000, true, false},     // 30 days and 1 minute
        {"0201260000a0201260010.m4a", 5000, 30 * Dia - 3'600'000, false, false}, // 29 d 23 h
        {"0301260000a0301260010.ogg", 5000, 30 * Dia, true, false},              // exactly 30 days
        {"0401260000a0401260010-2.opus", 5000, 31 * Dia, true, false},           // numbered final name
        {"0501260000.mp3", 5000, 31 * Dia, true, false},                         // left provisional
        {"0601260000-3.opus", 5000, 31 * Dia, true, false},                      // numbered provisional
        {"0701260000a0701260010.MP3", 5000, 31 * Dia, true, false},              //
        {"0801260000a0801260010.m4a", 2048, 60'000, false, true},                // tiny
        {"0901260000a0901260010.ogg", 2049, 60'000, false, false},               //
        {"1001260000.opus", 0, 31 * Dia, true, true},                            //
        {"1101260000.mp3", 10, 40 * Dia, false, false},                          // an encoder writes it
    };
    // Old and tiny: either mode would delete them if it looked at the name's shape only.
    const char* alheios[] = {
        "notas.txt",
        "backup.mp3",
        "260126000.mp3",                  // nine-digit stamp
        "3202260000a3202260010.mp3",      // no 32 February
        "0101260000a0101260010.wav",      // another extension
        "0101260000a0101260010.mp3.part", //
        "0101260000a0101260010 (1).mp3",  // a file manager's copy
        "0101260000a0101260010-1.mp3",    //
        "0101260000",                     // no format's extension
    };
    // Each mode gets a fresh temporary folder with the same content, because the run in the first
    // mode deletes files.
    for (const bool pequenos : {false, true}) {
        SCOPED_TRACE(pequenos ? "tiny-file mode" : "retention mode");
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        const QString pasta = tmp.filePath(QStringLiteral("Radio"));
        ASSERT_TRUE(QDir().mkpath(pasta + QStringLiteral("/sub")));
        for (const Caso& c : gravacoes)
            cria(em(pasta, c.nome), c.tamanho, Agora.addMSecs(-c.idadeMs));
        for (const char* nome : alheios)
            cria(em(pasta, nome), 10, Agora.addDays(-40));
        cria(em(pasta, ".0101260000a0101260010.mp3"), 10, Agora.addDays(-40)); // hidden
        // A named pipe with a recording's name. lstat reports it as special, so it is counted
        // among the other files and never opened.
        ASSERT_EQ(::mkfifo(QFile::encodeName(em(pasta, "1201260000.mp3")).constData(), 0600), 0);
        cria(em(pasta, "sub/0101250000a0101250010.mp3"), 10, Agora.addDays(-90));
        // A backup folder is not among the folders passed in, whatever lies in it.
        ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("Backup"))));
        cria(tmp.filePath(QStringLiteral("Backup/0101250000a0101250010.mp3")), 10, Agora.addDays(-90));

        // The in-use set holds the cleaned path, the form the pass compares against. Without it,
        // this 10-byte, 40-day-old file would be deleted in both modes.
        const QSet<QString> emUso{QDir::cleanPath(em(pasta, "1101260000.mp3"))};
        // Trailing blanks and a missing folder are harmless; a folder given twice is cleaned once.
        const auto r = LimpaPastasGravacao(
            {pasta + QStringLiteral("  "), tmp.filePath(QStringLiteral("nada")), pasta + QLatin1Char('/')},
            pequenos, 30, Agora, emUso);
        // The table is in name order, the order in which the pass lists entries. The two lists can
        // therefore compare equal, with each file appearing once even though its folder is given
        // twice.
        QStringList apagados;
        for (const Caso& c : gravacoes) {
            const bool esperado = pequenos ? c.apagadoPequenos : c.apagadoRetencao;
            EXPECT_EQ(!QFile::exists(em(pasta, c.nome)), esperado) << c.nome;
            if (esperado)
                apagados << QDir::cleanPath(em(pasta, c.nome));
        }
        for (const char* nome : alheios)
            EXPECT_TRUE(QFile::exists(em(pasta, nome))) << nome;
        EXPECT_TRUE(QFile::exists(em(pasta, ".0101260000a0101260010.mp3")));
        EXPECT_TRUE(QFileInfo(em(pasta, "1201260000.mp3")).exists()); // a pipe, not a recording
        EXPECT_TRUE(QFile::exists(em(pasta, "sub/0101250000a0101250010.mp3")));
        EXPECT_TRUE(QFile::exists(tmp.filePath(QStringLiteral("Backup/0101250000a0101250010.mp3"))));
        EXPECT_TRUE(r.naoApagados.isEmpty());
        EXPECT_TRUE(r.ilegiveis.isEmpty());
        EXPECT_EQ(r.apagados, apagados);
        // Nine other names plus the pipe make ten, under the trimmed text of the folder's first
        // spelling. The hidden file, the sub-folder and the missing folder add nothing.
        EXPECT_EQ(r.otherFiles, (QMap<QString, int>{{pasta, static_cast<int>(std::size(alheios)) + 1}}));

        // Deleting everything spares the same: other files, hidden ones, sub-folders, the file in use.
        storage::ExcluiTodosArquivos({pasta}, emUso);
        // What must remain: the hidden file, the file in use, the pipe and the other files. The
        // listing includes hidden and system entries, so any of them that was deleted would show.
        QStringList esperados{".0101260000a0101260010.mp3", "1101260000.mp3", "1201260000.mp3"};
        for (const char* nome : alheios)
            esperados << QString::fromUtf8(nome);
        esperados.sort();
        EXPECT_EQ(QDir(pasta).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                        QDir::Name),
                  esperados);
        EXPECT_TRUE(QFile::exists(em(pasta, "sub/0101250000a0101250010.mp3")));
    }
}

TEST(LimpaPastasGravacao, SymbolicLinksAreLeftAloneAndNeverFollowed) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString pasta = tmp.filePath(QStringLiteral("Radio"));
    const QString fora = tmp.filePath(QStringLiteral("Fora"));
    ASSERT_TRUE(QDir().mkpath(pasta));
    ASSERT_TRUE(QDir().mkpath(fora));
    // The target is old and tiny, and named as a recording: anything that followed a link would
    // take it.
    const QString alvo = em(fora, "0101250000a0101250010.mp3");
    cria(alvo, 10, Agora.addDays(-90));
    // Absolute, relative, to a folder, dangling and with a non-recording name: each must end up in
    // symlinks, never in otherFiles or apagados.
    const struct {
        const char* nome;
        QString aponta;
    } links[] = {
        {"0101260000a0101260010.mp3", alvo},                                     // named like a recording
        {"0201260000.ogg", QStringLiteral("../Fora/0101250000a0101250010.mp3")}, // relative
        {"0301260000a0301260010.opus", fora},                                    // a folder
        {"0401260000a0401260010.m4a", em(fora, "nada.mp3")},                     // dangling
        {"atalho", alvo},                                                        // any name
    };
    for (const auto& l : links)
        ASSERT_TRUE(QFile::link(l.aponta, em(pasta, l.nome))) << l.nome;

    // One capture spans all three calls below, so each link should be logged three times: 15 lines
    // for five links.
    const LogDaLimpeza log;
    for (const bool pequenos : {false, true}) {
        const auto r = LimpaPastasGravacao({pasta}, pequenos, 30, Agora);
        EXPECT_TRUE(r.apagados.isEmpty()) << r.apagados.join(QLatin1Char(' ')).toStdString();
        // All five links, "atalho" included, because the link test runs before the name test.
        EXPECT_EQ(r.symlinks.size(), static_cast<qsizetype>(std::size(links)));
        EXPECT_TRUE(r.otherFiles.isEmpty());
    }
    EXPECT_TRUE(storage::ExcluiTodosArquivos({pasta}).apagados.isEmpty());
    for (const auto& l : links) {
        EXPECT_TRUE(QFileInfo(em(pasta, l.nome)).isSymLink()) << l.nome;
        // The target is compared as a cleaned absolute path, so the relative link also resolves to
        // alvo.
        EXPECT_EQ(QFile::symLinkTarget(em(pasta, l.nome)),
                  QDir::cleanPath(QDir(pasta).absoluteFilePath(l.aponta)));
    }
    // The target's ten bytes are intact: no pass removed or emptied it through a link.
    QFile f(alvo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray(10, 'x'));
    EXPECT_EQ(QFileInfo(fora).isDir(), true);
    // Each link is named in the log, with where it points.
    EXPECT_EQ(log.contendo(QStringLiteral("symbolic link")).size(),
              3 * static_cast<qsizetype>(std::size(links)));
    EXPECT_EQ(log.contendo(QStringLiteral("symbolic link %1 -> %2 alone")
                               .arg(em(pasta, "0101260000a0101260010.mp3"), alvo))
                  .size(),
              3);
}

TEST(LimpaPastasGravacao, RecordingGoneAfterListingIsSkippedAndThePassGoesOn) {
    for (const bool pequenos : {false, true}) {
        SCOPED_TRACE(pequenos ? "tiny-file mode" : "retention mode");
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        const QString pasta = tmp.filePath(QStringLiteral("Radio"));
        ASSERT_TRUE(QDir().mkpath(pasta));
        for (const char* nome :
             {"0101260000a0101260010.mp3", "0201260000a0201260010.mp3", "0301260000a0301260010.mp3"})
            cria(em(pasta, nome), 10, Agora.addDays(-40));
        // The middle file is listed but removed by the afterListing hook, so lstat fails on it
        // because the file is missing.
        const QString some = QDir::cleanPath(em(pasta, "0201260000a0201260010.mp3"));
        const LogDaLimpeza log;
        // The encoder's rename, or an operator, takes the file between the listing and its reading.
        const auto r = LimpaPastasGravacao({pasta}, pequenos, 30, Agora, {},
                                           [&](const QString&) { ASSERT_TRUE(QFile::remove(some)); });
        // Only the vanished file is unreadable. The other two are 40 days old and 10 bytes, so
        // both modes delete them, and the log holds exactly one skipped line.
        EXPECT_EQ(r.ilegiveis, QStringList{some});
        EXPECT_EQ(r.apagados, (QStringList{QDir::cleanPath(em(pasta, "0101260000a0101260010.mp3")),
                                           QDir::cleanPath(em(pasta, "0301260000a0301260010.mp3"))}));
        EXPECT_EQ(log.contendo(QStringLiteral("skipped")).size(), 1);
    }
}

TEST(LimpaPastasGravacao, OtherFilesAreCountedInOneLogLinePerPass) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString a = tmp.filePath(QStringLiteral("A"));
    const QString b = tmp.filePath(QStringLiteral("B"));
    const QString c = tmp.filePath(QStringLiteral("C"));
    for (const QString& p : {a, b, c})
        ASSERT_TRUE(QDir().mkpath(p));
    // Folder A has two other files and a recording, B has one other file, and C has one recording.
    // The retention pass should delete the two recordings and count three other files.
    cria(em(a, "notas.txt"), 10, Agora.addDays(-40));
    cria(em(a, "backup.mp3"), 10, Agora.addDays(-40));
    cria(em(a, "0101260000a0101260010.mp3"), 10, Agora.addDays(-40));
    cria(em(b, "260126000.mp3"), 10, Agora.addDays(-40));
    cria(em(c, "0201260000a0201260010.mp3"), 10, Agora.addDays(-40));

    const LogDaLimpeza log;
    const auto r = LimpaPastasGravacao({a, b, c}, false, 30, Agora);
    EXPECT_EQ(r.otherFileCount(), 3);
    EXPECT_EQ(r.apagados.size(), 2);
    const QStringList linhas = log.contendo(QStringLiteral("not recordings"));
    ASSERT_EQ(linhas.size(), 1) << log.linhas().join(QLatin1Char('|')).toStdString();
    // Folders appear in key order with their counts, A with 2 and then B with 1. C has no other
    // files and is absent.
    EXPECT_EQ(
        linhas.first(),
        QStringLiteral("retention pass left 3 files that are not recordings: %1 (2), %2 (1)").arg(a, b));

    // The recordings are already gone but the three other files remain, so the tiny-file pass
    // writes its own summary line, the second in total.
    LimpaPastasGravacao({a, b, c}, true, 30, Agora);
    EXPECT_EQ(log.contendo(QStringLiteral("not recordings")).size(), 2);
    EXPECT_EQ(log.contendo(QStringLiteral("tiny-file pass left 3 files")).size(), 1);

    // A pass that finds only recordings says nothing of other files.
    LimpaPastasGravacao({c}, false, 30, Agora);
    // Still two lines: a pass whose folders hold no other files writes no summary line.
    EXPECT_EQ(log.contendo(QStringLiteral("not recordings")).size(), 2);
}
