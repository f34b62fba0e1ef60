/*
 * Tests how settings are read. networkFolder rewrites a station folder when the program runs from
 * a network share. readSettings reads the language and the per-station folders from an
 * Audivane.ini that sits beside the program path. Each readSettings case writes its ini into a new
 * temporary directory through programIn and passes a program path inside that directory, so the
 * settings file is found next to the program.
 */
#include "PlayerSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace player {
namespace {

// Only a drive-letter folder combined with a program path on a share is rewritten: the share name
// is dropped and the drive letter takes its place. For example, C:\Gravacoes\Radio1 with a program
// under \\servidor\pasta becomes \\servidor\C\Gravacoes\Radio1. A local or POSIX program path, an
// empty folder and a folder without a drive letter all come back unchanged.
TEST(PlayerSettings, FoldersAreRewrittenForAPlayerOnANetworkShare) {
    struct Case {
        const char* folder;
        const char* program;
        const char* expected;
    } const cases[] = {
        {"C:\\Gravacoes\\Radio1", "\\\\servidor\\pasta\\player.exe", "\\\\servidor\\C\\Gravacoes\\Radio1"},
        {"D:\\Rec\\R1", "\\\\srv\\share\\AudivanePlayer.exe", "\\\\srv\\D\\Rec\\R1"},
        {"D:\\Rec\\R1", "C:\\Programas\\AudivanePlayer.exe", "D:\\Rec\\R1"},
        {"D:\\Rec\\R1", "/opt/audivane/AudivanePlayer", "D:\\Rec\\R1"},
        {"", "\\\\srv\\share\\AudivanePlayer.exe", ""},
        {"/srv/rec/r1", "\\\\srv\\share\\AudivanePlayer.exe", "/srv/rec/r1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(networkFolder(QString::fromUtf8(c.folder), QString::fromUtf8(c.program)).toStdString(),
                  c.expected)
            << c.folder << " from " << c.program;
    }
}

// A null array writes no file at all, which lets a test cover a missing settings file. An empty
// but non-null array would still create an empty ini. The returned program path does not need to
// exist.
QString programIn(const QTemporaryDir& dir, const QByteArray& ini) {
    if (!ini.isNull()) {
        QFile f(dir.filePath(QStringLiteral("Audivane.ini")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ini);
    }
    return dir.filePath(QStringLiteral("AudivanePlayer"));
}

// noStreaming=3 limits the read to sLocal0 to sLocal2, so sLocal3 is dropped. The slot for station
// 1, which has only an sUrl1 key, stays as an empty string, and the spaces around " /rec/c " are
// trimmed.
TEST(PlayerSettings, ReadsTheLanguageAndEveryStationsFolder) {
    QTemporaryDir dir;
    const auto s = readSettings(programIn(dir, "[System]\r\niSom=1\r\niIdioma=2\r\n[URL]\r\nnoStreaming=3\r\n"
                                               "sLocal0=/rec/a\r\nsUrl1=http://x/\r\nsLocal2= /rec/c \r\n"
                                               "sLocal3=/rec/ignored\r\n"));
    EXPECT_EQ(s.IdiomaConfig, 2);
    EXPECT_EQ(s.folders, (QStringList{"/rec/a", "", "/rec/c"}));
}

// Relative folders are resolved against the ini's directory and ".." is cleaned away. Absolute
// folders are kept as they are.
TEST(PlayerSettings, RelativeFoldersLieBesideTheSettingsFile) {
    QTemporaryDir dir;
    const auto s = readSettings(programIn(dir, "[URL]\r\nnoStreaming=3\r\nsLocal0=gravacoes/r1\r\n"
                                               "sLocal1=../r2\r\nsLocal2=/rec/c\r\n"));
    const QDir home(dir.path());
    EXPECT_EQ(s.folders, (QStringList{home.absoluteFilePath("gravacoes/r1"),
                                      QDir::cleanPath(home.absoluteFilePath("../r2")), "/rec/c"}));
}

// A missing file gives language 0, while a file without iIdioma gives -1. A non-numeric
// noStreaming counts as no stations, so sLocal0 is never read.
TEST(PlayerSettings, DefaultsWithAndWithoutAFile) {
    QTemporaryDir none;
    const auto missing = readSettings(programIn(none, QByteArray()));
    EXPECT_EQ(missing.IdiomaConfig, 0);
    EXPECT_TRUE(missing.folders.isEmpty());

    QTemporaryDir empty;
    const auto bare =
        readSettings(programIn(empty, "[System]\r\niSom=1\r\n[URL]\r\nnoStreaming=x\r\nsLocal0=/a\r\n"));
    EXPECT_EQ(bare.IdiomaConfig, -1);
    EXPECT_TRUE(bare.folders.isEmpty());
}

// Any count above the cap yields exactly MaxEstacoes folders, up to INT_MAX, and a negative count
// yields none. Only the first slot has a key in the ini.
TEST(PlayerSettings, AStationCountBeyondTheRecordersIsCapped) {
    const struct {
        const char* count;
        qsizetype folders;
    } cases[] = {
        {"10000", MaxEstacoes},
        {"10001", MaxEstacoes},
        {"2147483647", MaxEstacoes},
        {"-5", 0},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const auto s = readSettings(
            programIn(dir, QByteArray("[URL]\r\nnoStreaming=") + c.count + "\r\nsLocal0=/rec/a\r\n"));
        EXPECT_EQ(s.folders.size(), c.folders) << c.count;
        if (!s.folders.isEmpty()) {
            EXPECT_EQ(s.folders.first(), QStringLiteral("/rec/a"));
        }
    }
}

} // namespace
} // namespace player
