/*
 * Tests for version information. VersaoNormalizada pads the middle two dot-separated parts of a
 * version to two digits. InfoVersaoArquivo reads the version record a build embeds in an
 * executable into a FileInf and reports problems to a message sink. These tests cover the test
 * binary itself, files without a record, a missing file and each shipped program.
 */
#include "common/VersionInfo.h"

#include "RecordingMessageSink.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace common;

// Only the second and third parts are zero-padded: "2016.1.9.12" gives "2016.01.09.12", while the
// first and last parts are kept as written. An empty input still yields the padded middle parts,
// ".00.00.".
TEST(VersaoNormalizada, PadsTheMiddleParts) {
    const struct {
        QString in, out;
    } cases[] = {
        {QStringLiteral("2016.1.9.12"), QStringLiteral("2016.01.09.12")},
        {QStringLiteral("2026.10.11.3"), QStringLiteral("2026.10.11.3")},
        {QStringLiteral("2026.1.0.1"), QStringLiteral("2026.01.00.1")},
        {QString(), QStringLiteral(".00.00.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VersaoNormalizada(c.in), c.out) << c.in.toStdString();
}

TEST(InfoVersaoArquivo, ReadsTheRecordTheBuildEmbedded) {
    RecordingMessageSink sink;
    FileInf info;
    // Reads this test executable itself through its resolved /proc/self/exe path, so the record
    // checked is the one built into the test target.
    InfoVersaoArquivo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(), info, sink);
    EXPECT_TRUE(sink.messages.isEmpty());
    EXPECT_EQ(info.Empresa, QStringLiteral("Korvane Sistemas"));
    EXPECT_EQ(info.Descricao, QStringLiteral("common tests"));
    EXPECT_TRUE(
        info.VersaoArquivo.contains(QRegularExpression(QStringLiteral("^\\d{4}\\.\\d+\\.\\d+\\.\\d+$"))))
        << info.VersaoArquivo.toStdString();
    EXPECT_EQ(info.NomeInterno, QStringLiteral("common_tests"));
    EXPECT_TRUE(info.Copyrigh.startsWith(QStringLiteral("Copyright © ")));
    EXPECT_EQ(info.NomeOriginal, QStringLiteral("common_tests"));
    EXPECT_EQ(info.Produto, QStringLiteral("Audivane"));
    EXPECT_EQ(info.VersaoProduto, info.VersaoArquivo);
    // The comment field keeps its embedded quotes and backslash intact after being read from the
    // record.
    EXPECT_EQ(info.Comentarios, QStringLiteral("teste \"aspas\" \\ barra"));
    // VersaoPrograma must equal the normalized file version of the running program.
    EXPECT_EQ(VersaoPrograma(sink), VersaoNormalizada(info.VersaoArquivo));
}

TEST(InfoVersaoArquivo, FilesWithoutARecordAndMissingFiles) {
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("plain.txt"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A file that begins with the ELF magic bytes but is not a real executable must be treated
    // like any other file without a record.
    f.write("\x7f"
            "ELF not really an executable");
    f.close();

    // Each case starts from these preset fields; expecting them unchanged shows that
    // InfoVersaoArquivo leaves the FileInf untouched when it finds no record.
    const FileInf filled{QStringLiteral("a"), {}, QStringLiteral("1.2.3.4"), {}, {}, {}, {}, {}, {}};
    const struct {
        QString path;
        FileInf expected;
        QStringList messages;
    } cases[] = {
        {text, filled, {}},
        {QStringLiteral("/bin/sh"), filled, {}}, // an executable built without a record
        {dir.filePath(QStringLiteral("missing")), filled, {QStringLiteral("Arquivo não encontrado")}},
    };
    for (const auto& c : cases) {
        RecordingMessageSink sink;
        FileInf info = filled;
        InfoVersaoArquivo(c.path, info, sink);
        EXPECT_EQ(info, c.expected) << c.path.toStdString();
        EXPECT_EQ(sink.messages, c.messages) << c.path.toStdString();
    }
}

TEST(InfoVersaoArquivo, EachProgramCarriesItsRecord) {
    const QString bin = qEnvironmentVariable("AUDIVANE_BIN_DIR");
    ASSERT_FALSE(bin.isEmpty()) << "AUDIVANE_BIN_DIR is set by CTest";
    for (const QString& program : {QStringLiteral("Audivane"), QStringLiteral("AudivanePlayer")}) {
        RecordingMessageSink sink;
        FileInf info;
        InfoVersaoArquivo(bin + QLatin1Char('/') + program, info, sink);
        EXPECT_TRUE(sink.messages.isEmpty()) << program.toStdString();
        // The shipped programs carry the project version exactly as defined at build time, not its
        // normalized form.
        EXPECT_EQ(info.VersaoArquivo, QStringLiteral(AUDIVANE_PROJECT_VERSION)) << program.toStdString();
        EXPECT_EQ(info.NomeOriginal, program);
        EXPECT_EQ(info.Produto, QStringLiteral("Audivane"));
        EXPECT_FALSE(info.Descricao.isEmpty()) << program.toStdString();
    }
}
