// The playlist readers, their helpers and the address classification, as tables.

#include "config/PlaylistReaders.h"
#include "config/StreamAddressKind.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace config;

namespace {

// Builds a QStringList from UTF-8 literals, so the tables can hold accented text.
QStringList lines(std::initializer_list<const char*> texts) {
    QStringList l;
    for (const char* t : texts)
        l.append(QString::fromUtf8(t));
    return l;
}

// The reader is a function pointer, so the three readers can share one table.
struct ReaderCase {
    const char* name;
    QStringList (*reader)(const QStringList&);
    QStringList input;
    QStringList expected;
};

// M3U gives every non-blank, non-comment line in order, or the first comment when nothing else is
// there. WMX gives the first non-empty line. ASX gives the href of the first Ref line, in any
// case, or empty when that line has no href or no end mark, and the first non-empty line when
// there is no Ref at all.
TEST(PlaylistReaders, Tables) {
    const ReaderCase cases[] = {
        {"m3u comments then one address", LeListaM3U,
         lines({"#EXTM3U", "#EXTINF:-1,Radio", "http://host/live"}), lines({"http://host/live"})},
        {"m3u every non-comment line in order", LeListaM3U, lines({"http://a/1", "#x", "http://b/2"}),
         lines({"http://a/1", "http://b/2"})},
        {"m3u only comments gives the first comment", LeListaM3U, lines({"", "#EXTM3U", "#EXTINF:-1,x"}),
         lines({"#EXTM3U"})},
        {"m3u empty and blank lines are no candidates", LeListaM3U, lines({"", "   ", "#c", "http://a/"}),
         lines({"http://a/"})},
        {"m3u comment after leading spaces", LeListaM3U, lines({"  #EXTINF:-1", "http://a/"}),
         lines({"http://a/"})},
        {"m3u nothing at all", LeListaM3U, lines({"", " "}), {}},
        {"wmx first non-empty line whatever it is", LeListaWMX,
         lines({"", "<?xml version=\"1.0\"?>", "http://a/"}), lines({"<?xml version=\"1.0\"?>"})},
        {"wmx empty", LeListaWMX, {}, {}},
        {"asx lower-case ref with spaces around =", LeListaASX,
         lines({"<asx version=\"3.0\">", "<entry>", "<ref href = \"http://host/asx\" />", "</entry>"}),
         lines({"http://host/asx"})},
        {"asx upper-case ref, single quotes", LeListaASX, lines({"<REF HREF='mms://host/x'/>"}),
         lines({"mms://host/x"})},
        {"asx only the first ref line counts", LeListaASX,
         lines({"<Ref href=\"http://a/\"/>", "<Ref href=\"http://b/\"/>"}), lines({"http://a/"})},
        {"asx ref without href gives empty", LeListaASX,
         lines({"<Ref src=\"http://a/\" />", "<Ref href=\"http://b/\"/>"}), lines({""})},
        {"asx ref without end mark gives empty", LeListaASX, lines({"<Ref href=\"http://a/\">"}),
         lines({""})},
        {"asx without ref gives the first non-empty line", LeListaASX, lines({"", "<asx version=\"3.0\">"}),
         lines({"<asx version=\"3.0\">"})},
    };
    for (const ReaderCase& c : cases) {
        EXPECT_EQ(c.reader(c.input), c.expected) << c.name;
    }
}

// The match is case-insensitive, accented letters included. An empty search text never matches,
// and a line shorter than the text cannot match.
TEST(PlaylistReaders, ContemTexto) {
    struct {
        const char* line;
        const char* text;
        bool expected;
    } const cases[] = {
        {"<ref href", "<Ref", true}, {"xx<REF", "<Ref", true}, {"<Re", "<Ref", false},
        {"", "<Ref", false},         {"abc", "", false},       {"ação", "AÇÃO", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ContemTexto(QString::fromUtf8(c.line), QString::fromUtf8(c.text)), c.expected)
            << c.line << " / " << c.text;
    }
}

// The value lies between the start mark and the first "/>" after it. Double quotes are stripped
// before single ones, and unquoted text comes back as is, with its "=" and spaces.
TEST(PlaylistReaders, ExtraiHref) {
    struct {
        const char* line;
        const char* expected;
    } const cases[] = {
        {"<REF HREF = \"http://a/b\" />", "http://a/b"},
        {"<Ref href='http://a/b'/>", "http://a/b"},
        {"<Ref href=http://a/b />", "=http://a/b "}, // no quotes: the value itself, "=" and spaces
        {"<Ref href=\"http://a/b />", ""},           // one double quote only
        {"<Ref href=\"it's\"/>", "it's"},            // double quotes win over single ones
        {"<Ref src=\"x\"/>", ""},                    // no start mark
        {"<Ref href=\"x\">", ""},                    // no end mark after the start mark
        {"/> <Ref href=\"x\"", ""},                  // the end mark only before it
        {"<Ref href\"a\"/><Ref href\"b\"/>", "a"},   // the first end mark after the first start mark
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtraiHref(QStringLiteral("<Ref href"), QString::fromUtf8(c.line), QStringLiteral("/>")),
                  QString::fromUtf8(c.expected))
            << c.line;
    }
}

// "radio.com:8000/live" is empty because the text after the last dot holds ':'. "ßmm" upper-cases
// to "SSMM", which is cut to "SSM".
TEST(PlaylistReaders, ClassificaEndereco) {
    struct {
        const char* address;
        const char* expected;
    } const cases[] = {
        {"mms://host/x", "MMS"},
        {"MmSh://host/x", "MMS"},
        {"http://host/a.aac", "AAC"},
        {"http://host/a.mp3", "MP3"},
        {"http://127.0.0.1:8000", ""},
        {"http://radio.com/live", "COM"},
        {"http://radio.com:8000/live", ""},
        {"http://host.com/a.Mpeg", "MPE"},
        {"c:\\radio.x\\a", ""},
        {"semponto", ""},
        {"http://host/a.", ""},
        {"http://host/a.ßmm", "SSM"}, // at most three characters, also when upper case grows
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassificaEndereco(QString::fromUtf8(c.address)), QString::fromUtf8(c.expected))
            << c.address;
    }
}

// The extension keeps its case and any query. Without a dot, the whole text is returned.
TEST(PlaylistReaders, PlaylistExtensionKeepsCase) {
    EXPECT_EQ(playlistExtension(QStringLiteral("http://h/list.M3u")), QStringLiteral("M3u"));
    EXPECT_EQ(playlistExtension(QStringLiteral("http://h/list.m3u?x=1")), QStringLiteral("m3u?x=1"));
    EXPECT_EQ(playlistExtension(QStringLiteral("semponto")), QStringLiteral("semponto"));
}

// The prefix has 12 characters: 12 + 480 = 492 is accepted and 12 + 489 = 501 is refused, which
// pins the field width between those lengths.
TEST(PlaylistReaders, StreamAddresses) {
    struct {
        QString text;
        bool expected;
    } const cases[] = {
        {QStringLiteral("http://host/live"), true},
        {QStringLiteral("HTTPS://host:8443/a?b=c"), true},
        {QStringLiteral("mms://host/x"), true},
        {QStringLiteral("mmsh://host/x"), true},
        {QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("ftp://host/x"), false},
        {QStringLiteral("http:///nohost"), false},
        {QStringLiteral("host/live"), false},
        {QStringLiteral("#EXTM3U"), false},
        {QStringLiteral("<?xml version=\"1.0\"?>"), false},
        {QStringLiteral("http://host/a b"), false},
        {QStringLiteral("http://host/a") + QChar(0) + QStringLiteral("b"), false},
        {QStringLiteral("http://host/a") + QChar(0x1b) + QStringLiteral("b"), false},
        {QStringLiteral("http://host/a\u202eb"), false}, // a right-to-left override
        {QStringLiteral(""), false},
        {QStringLiteral("http://host/") + QString(480, QLatin1Char('x')), true},  // 492 characters
        {QStringLiteral("http://host/") + QString(489, QLatin1Char('x')), false}, // 501
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isStreamAddress(c.text), c.expected) << c.text.left(60).toStdString();
    }
}

// CR LF, LF and CR each end a line. Inner empty lines are kept, but the newline at the end adds no
// empty line. The UTF-16 inputs pass a size because they hold NULs, and the 'd' in the
// Windows-1252 case is written as \x64 because a hex escape would otherwise swallow it.
TEST(PlaylistReaders, Lines) {
    struct {
        const char* name;
        QByteArray bytes;
        QStringList expected;
    } const cases[] = {
        {"CR LF, LF and CR alone", QByteArray("a\r\nb\nc\rd"), lines({"a", "b", "c", "d"})},
        {"empty lines kept", QByteArray("a\n\n\r\nb\n"), lines({"a", "", "", "b"})},
        {"UTF-8 byte-order mark", QByteArray("\xEF\xBB\xBFhttp://h/\xC3\xA7\n"), lines({"http://h/ç"})},
        {"UTF-16 LE byte-order mark", QByteArray("\xFF\xFEh\0t\0\n\0x\0", 10), lines({"ht", "x"})},
        {"UTF-16 BE byte-order mark", QByteArray("\xFE\xFF\0h\0t\0\n\0x", 10), lines({"ht", "x"})},
        {"Windows-1252 without a mark", QByteArray("r\xE1\x64io\n"), lines({"rádio"})},
        {"nothing", QByteArray(), {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(playlistLines(c.bytes), c.expected) << c.name;
    }
}

// Each input goes through all three readers, and no entry they return may count as a stream
// address; the 100000 newlines check size as well.
TEST(PlaylistReaders, HostileBytesNeverThrow) {
    // Odd bytes: lone surrogates in UTF-16, NULs, an odd UTF-16 length, invalid UTF-8.
    const QByteArray inputs[] = {
        QByteArray("\xFF\xFE\x00\xD8\x00\xD8", 6),
        QByteArray("\xFF\xFE\x41", 3),
        QByteArray("\0\0\0\n\0", 5),
        QByteArray("\xC3\x28\xA0\xA1\n<Ref href=\"\xFF\"/>"),
        QByteArray(100000, '\n'),
    };
    for (const QByteArray& bytes : inputs) {
        const QStringList l = playlistLines(bytes);
        for (const QString& entry : LeListaM3U(l) + LeListaASX(l) + LeListaWMX(l))
            EXPECT_FALSE(isStreamAddress(entry.trimmed())) << entry.toStdString();
    }
}

} // namespace
