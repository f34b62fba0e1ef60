/*
 * Tests IniFile. When reading, section and key names match regardless of case, and the first of
 * duplicate sections or keys wins. Values are trimmed and lose one pair of matching quotes.
 * Integers take decimal, $ or 0x hex within 32 bits, and text is read as UTF-8 or else as
 * Windows-1252. Writing replaces a key where it stands, adds new keys at the end of their section
 * and new sections at the end of the file, writes CRLF lines and turns line breaks inside values
 * into spaces. A failed save keeps the old file, and files over MaxFileSize are refused for both
 * reading and saving.
 */
#include "common/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <limits>

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace common;

namespace {
// ADD_FAILURE rather than ASSERT lets the helper still return the path. The test then fails
// through its later checks.
QString writeFile(const QTemporaryDir& dir, const QByteArray& bytes) {
    const QString path = dir.filePath(QStringLiteral("Audivane.ini"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST(IniFile, ReadsAHandWrittenFile) {
    QTemporaryDir dir;
    // LF-only lines, odd case, spaces, quotes, hex, a comment, a duplicate key and section.
    const QString path = writeFile(dir, "; comment=1\n"
                                        "[SYSTEM]\n"
                                        "  ISom =  0x1F  \n"
                                        "iConfOpen=$ff\n"
                                        "iIdioma= \"  spaced  \" \n"
                                        "sOne='x'\n"
                                        "sMixed=\"x'\n"
                                        "sLone=\"\n"
                                        "sEq=a=b\n"
                                        "iNeg=-12\n"
                                        "iBad=12abc\n"
                                        "iEmpty=\n"
                                        "iBig=99999999999\n"
                                        "iHexBig=$FFFFFFFF\n"
                                        "iHexMin=-$80000000\n"
                                        "iHexNeg=-0x10\n"
                                        "iSom=7\n"
                                        "[system]\n"
                                        "sOther=ignored\n"
                                        "[URL]\r\n"
                                        "noStreaming=3\r\n");
    const IniFile ini(path);
    ASSERT_TRUE(ini.readOk());
    const QString sys = QStringLiteral("System");
    // "isom" finds "ISom", and its first value 0x1F gives 31, not the later 7. $ff is 255, and
    // $FFFFFFFF wraps to -1 in 32 bits. 99999999999 is too large for an int and falls back to the
    // default. "sOne" holds no number.
    const struct {
        const char* key;
        int def;
        int expected;
    } ints[] = {
        {"isom", 5, 31},
        {"ICONFOPEN", 5, 255},
        {"iNeg", 5, -12},
        {"iBad", 5, 5},
        {"iEmpty", 5, 5},
        {"iBig", 5, 5},
        {"iHexBig", 5, -1},
        {"iMissing", 42, 42},
        {"sOne", 3, 3},
        // Negated in 32 bits: the lowest integer is its own negation.
        {"iHexMin", 5, std::numeric_limits<int>::min()},
        {"iHexNeg", 5, -16},
    };
    for (const auto& c : ints)
        EXPECT_EQ(ini.readInteger(sys, QLatin1String(c.key), c.def), c.expected) << c.key;

    // Quotes come off only as a matching pair: "sMixed" keeps both of its quotes and "sLone" keeps
    // its single quote. Only the first '=' splits, so "sEq" keeps "a=b".
    const struct {
        const char* section;
        const char* key;
        QString expected;
    } texts[] = {
        {"System", "iIdioma", QStringLiteral("  spaced  ")},
        {"System", "sOne", QStringLiteral("x")},
        {"System", "sMixed", QStringLiteral("\"x'")},
        {"System", "sLone", QStringLiteral("\"")},
        {"System", "sEq", QStringLiteral("a=b")},
        {"System", "sOther", QStringLiteral("def")}, // only the first "[system]" is read
        {"url", "NOSTREAMING", QStringLiteral("3")},
        {"Nowhere", "x", QStringLiteral("def")},
    };
    for (const auto& c : texts)
        EXPECT_EQ(ini.readString(QLatin1String(c.section), QLatin1String(c.key), QStringLiteral("def")),
                  c.expected)
            << c.key;
}

// A stream address with a long token in its query must reach the recorder whole.
TEST(IniFile, KeepsLongValuesWhole) {
    QTemporaryDir dir;
    // The second value is quoted, and both come back whole, the second without its quotes.
    const QString path =
        writeFile(dir, "[S]\r\nk=" + QByteArray(3000, 'v') + "\r\nq=\"" + QByteArray(2048, 'w') + "\"\r\n");
    const IniFile ini(path);
    EXPECT_EQ(ini.readString(QStringLiteral("S"), QStringLiteral("k")), QString(3000, QLatin1Char('v')));
    EXPECT_EQ(ini.readString(QStringLiteral("S"), QStringLiteral("q")), QString(2048, QLatin1Char('w')));
}

TEST(IniFile, ReadsUtf8AndWindows1252) {
    QTemporaryDir dir;
    const struct {
        QByteArray bytes;
        QString expected;
    } cases[] = {
        {"[URL]\r\nsDescricao0=R\xC3\xA1"
         "dio S\xC3\xA3o Jo\xC3\xA3o \xE2\x82\xAC\r\n",
         QStringLiteral("Rádio São João €")},
        {"\xEF\xBB\xBF[URL]\r\nsDescricao0=Ol\xC3\xA1\r\n", QStringLiteral("Olá")},
        {"[URL]\r\nsDescricao0=R\xE1"
         "dio S\xE3o Jo\xE3o \x80 N\xBA\r\n",
         QStringLiteral("Rádio São João € Nº")},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same file.
        const IniFile ini(writeFile(dir, c.bytes));
        EXPECT_EQ(ini.readString(QStringLiteral("URL"), QStringLiteral("sDescricao0")), c.expected);
    }
}

TEST(IniFile, WritesInPlaceAppendsToSectionAndAddsSectionsAtTheEnd) {
    QTemporaryDir dir;
    const QString path = writeFile(dir, "; kept\n"
                                        "[System]\n"
                                        "iSom=1\n"
                                        "other line\n"
                                        "iIdioma=0\n"
                                        "\n"
                                        "[Configuracao]\n"
                                        "sAutoGravar=N\n");
    IniFile ini(path);
    // The existing "iSom=1" is rewritten in place and keeps the file's spelling of the key.
    ini.writeInteger(QStringLiteral("system"), QStringLiteral("ISOM"), 0);
    // A new key lands after iIdioma, ahead of the blank line that ends the section.
    ini.writeString(QStringLiteral("System"), QStringLiteral("sVersao"), QStringLiteral("2026.01.00.1"));
    // [URL] doesn't exist yet, so it is added at the end of the file.
    ini.writeString(QStringLiteral("URL"), QStringLiteral("noStreaming"), QStringLiteral("1"));
    ini.writeString(QStringLiteral("URL"), QStringLiteral("sDescricao0"),
                    QStringLiteral("Rádio\r\n[System]"));
    ini.writeString(QStringLiteral("Configuracao"), QStringLiteral("sVolume"), QStringLiteral("0,5"));
    // Saving writes every line with CRLF, including the LF-only originals, and keeps the comment
    // and the non-key line.
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(readAll(path), QByteArray("; kept\r\n"
                                        "[System]\r\n"
                                        "iSom=0\r\n"
                                        "other line\r\n"
                                        "iIdioma=0\r\n"
                                        "sVersao=2026.01.00.1\r\n"
                                        "\r\n"
                                        "[Configuracao]\r\n"
                                        "sAutoGravar=N\r\n"
                                        "sVolume=0,5\r\n"
                                        "[URL]\r\n"
                                        "noStreaming=1\r\n"
                                        "sDescricao0=R\xC3\xA1"
                                        "dio  [System]\r\n"));
    // Reading the saved file back shows the values survive the round trip.
    const IniFile again(path);
    EXPECT_EQ(again.readInteger(QStringLiteral("System"), QStringLiteral("iSom"), 9), 0);
    EXPECT_EQ(again.readString(QStringLiteral("URL"), QStringLiteral("sDescricao0")),
              QStringLiteral("Rádio  [System]"));
}

TEST(IniFile, FailedSaveKeepsTheOldFile) {
    QTemporaryDir dir;
    // A path below a plain file cannot be written, whoever runs the test.
    const QString plain = writeFile(dir, "[System]\r\niSom=1\r\n");
    // A path below a plain file cannot be created.
    IniFile below(plain + QStringLiteral("/Audivane.ini"));
    below.writeInteger(QStringLiteral("System"), QStringLiteral("iSom"), 0);
    QString error;
    EXPECT_FALSE(below.save(&error));
    EXPECT_EQ(error, QStringLiteral("Unable to write to ") + plain + QStringLiteral("/Audivane.ini"));
    // The plain file itself keeps its original bytes.
    EXPECT_EQ(readAll(plain), QByteArray("[System]\r\niSom=1\r\n"));
}

TEST(IniFile, RefusesAFileLargerThan4MiBAndDoesNotWriteOverIt) {
    QTemporaryDir dir;
    const QByteArray head = "[System]\r\niSom=0\r\n";
    // A file of exactly MaxFileSize bytes is still read.
    const QByteArray largest = head + QByteArray(IniFile::MaxFileSize - head.size(), ';');
    const IniFile read(writeFile(dir, largest));
    EXPECT_TRUE(read.readOk());
    EXPECT_EQ(read.readInteger(QStringLiteral("System"), QStringLiteral("iSom"), 1), 0);

    // One byte more is refused. Reads return their defaults, save refuses to overwrite the file,
    // and its size stays MaxFileSize + 1.
    const QString path = writeFile(dir, largest + ';');
    IniFile refused(path);
    EXPECT_FALSE(refused.readOk());
    EXPECT_TRUE(refused.readError().contains(QStringLiteral("4 MiB"))) << refused.readError().toStdString();
    EXPECT_EQ(refused.readInteger(QStringLiteral("System"), QStringLiteral("iSom"), 1), 1);
    refused.writeInteger(QStringLiteral("System"), QStringLiteral("iSom"), 5);
    QString error;
    EXPECT_FALSE(refused.save(&error));
    EXPECT_EQ(error, QStringLiteral("Unable to write to ") + path);
    EXPECT_EQ(QFileInfo(path).size(), IniFile::MaxFileSize + 1);
}
