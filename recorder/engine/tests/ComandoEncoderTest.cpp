/*
 * Checks the text of the encoder command lines that MontaComandoEncoder builds for the MP3, OGG,
 * OPUS and AAC formats, byte for byte, from a program folder given by CaminhosEncoder::NaPasta. It
 * also checks BitrateValido and TaxaSaidaEncoder. CitaArgumento quotes the station name and the
 * output path before they are passed in, and the tests split the finished lines back with
 * audio::splitCommandLine to show that quoting keeps each value a single argument.
 */
#include "engine/ComandoEncoder.h"

#include "QtPrinters.h"
#include "audio/CommandLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

using namespace engine;

// Only MP3 takes its rate from the stored sample-rate text (-s 44100). The other formats use the
// integer given first (48000). The bit rate " 128 " comes out trimmed as 128. A lower-case or
// empty format still returns a value, but that value is an empty line.
TEST(MontaComandoEncoder, FourFormatsByteForByte) {
    const CaminhosEncoder c = CaminhosEncoder::NaPasta(QStringLiteral("/opt/Rec"));
    const QString f = QStringLiteral("\"/d/G/2608161856.mp3\"");
    const QString nome = CitaArgumento(QStringLiteral("Radio X"));
    struct {
        const char* formato;
        const char* esperado;
    } casos[] = {
        {"MP3",
         R"("/opt/Rec/Encoders/lame" --priority 0 --alt-preset standard  -r -s 44100 -b 128 --cbr --tt "Radio X" --ta "Radio X" - -o "/d/G/2608161856.mp3")"},
        {"OGG",
         R"("/opt/Rec/Encoders/oggenc2" --ignorelength -r -R 48000 -b 128 -t "Radio X" -a "Radio X" - -o "/d/G/2608161856.mp3")"},
        {"OPUS",
         R"("/opt/Rec/Encoders/opusenc" --hard-cbr --bitrate 128 --title "Radio X" --artist "Radio X" --raw --raw-rate 48000 - "/d/G/2608161856.mp3")"},
        {"AAC",
         R"("/opt/Rec/Encoders/fdkaac" -m 0 -b 128 --title "Radio X" --artist "Radio X" --moov-before-mdat --ignorelength -R --raw-rate 48000 - -o "/d/G/2608161856.mp3")"},
        {"mp3", ""},
        {"", ""},
    };
    for (const auto& k : casos) {
        // The path and the name go in already quoted, so they appear in the line exactly as
        // passed.
        const auto linha = MontaComandoEncoder(48000, f, nome, QStringLiteral(" 128 "),
                                               QStringLiteral("44100"), QString::fromUtf8(k.formato), c);
        ASSERT_TRUE(linha.has_value()) << k.formato;
        EXPECT_EQ(*linha, QString::fromUtf8(k.esperado)) << k.formato;
    }
    // An empty name leaves two blanks after --tt and --ta.
    EXPECT_EQ(
        *MontaComandoEncoder(44100, f, QString(), QStringLiteral("64"), QStringLiteral("22050"),
                             QStringLiteral("MP3"), c),
        QStringLiteral(
            R"("/opt/Rec/Encoders/lame" --priority 0 --alt-preset standard  -r -s 22050 -b 64 --cbr --tt  --ta  - -o "/d/G/2608161856.mp3")"));
    // A sample rate that is not an integer: no MP3 command line; the others do not use it.
    EXPECT_FALSE(MontaComandoEncoder(44100, f, nome, QStringLiteral("128"), QStringLiteral("44.1k"),
                                     QStringLiteral("MP3"), c)
                     .has_value());
    EXPECT_TRUE(MontaComandoEncoder(44100, f, nome, QStringLiteral("128"), QStringLiteral("44.1k"),
                                    QStringLiteral("OGG"), c)
                    .has_value());
    // Leading blanks are trimmed before the text is read as a number, so " 22050" gives 22050.
    EXPECT_EQ(TaxaSaidaEncoder(QStringLiteral("MP3"), QStringLiteral(" 22050")), 22050);
}

// A bit rate is accepted only when, after trimming, it is one or more ASCII digits 0-9. A sign, a
// point, a unit, an inner space or a quote rejects it for all four formats.
TEST(MontaComandoEncoder, BitrateThatIsNotAllDigitsStartsNoEncoder) {
    const CaminhosEncoder c = CaminhosEncoder::NaPasta(QStringLiteral("/opt/Rec"));
    const QString f = QStringLiteral("\"/d/G/2608161856.mp3\"");
    const QString nome = CitaArgumento(QStringLiteral("Radio X"));
    struct {
        const char* bitrate;
        bool aceito;
    } casos[] = {
        {"128", true},       {" 96\t", true},
        {"0064", true},      {"", false},
        {"   ", false},      {"128 -o /etc/x", false},
        {"128 --tt", false}, {"-128", false},
        {"+128", false},     {"12.8", false},
        {"128k", false},     {"128\"", false},
        {"1 28", false},     {"\xd9\xa1\xd9\xa2\xd9\xa8", false}, // Arabic-Indic digits: not 0-9
    };
    for (const auto& k : casos) {
        const QString br = QString::fromUtf8(k.bitrate);
        EXPECT_EQ(BitrateValido(br), k.aceito) << k.bitrate;
        for (const char* formato : {"MP3", "OGG", "OPUS", "AAC"}) {
            const auto linha = MontaComandoEncoder(48000, f, nome, br, QStringLiteral("44100"),
                                                   QString::fromUtf8(formato), c);
            EXPECT_EQ(linha.has_value(), k.aceito) << k.bitrate << " " << formato;
            if (linha) {
                // The trimmed digits are exactly one argument, right after the bit-rate switch.
                const auto args = audio::splitCommandLine(linha->toStdString());
                // The argument is the trimmed text itself, so "0064" keeps its leading zeros and "
                // 96\t" is found as "96".
                const auto it = std::find(args.begin(), args.end(), br.trimmed().toStdString());
                EXPECT_NE(it, args.end()) << formato;
            }
        }
    }
    // OGG takes nothing from the stored rate text, so it returns 0.
    EXPECT_EQ(TaxaSaidaEncoder(QStringLiteral("OGG"), QStringLiteral("22050")), 0);
}

// A quote inside the text is escaped with a backslash. A backslash is doubled only when a quote or
// the closing quote follows it; elsewhere, as in a\b, it stays single.
TEST(CitaArgumento, QuotesCannotAddArguments) {
    struct {
        const char *texto, *citado;
    } casos[] = {
        {"Radio X", R"("Radio X")"},
        {"", R"("")"},
        {R"(Radio "X" -o /etc/x)", R"("Radio \"X\" -o /etc/x")"},
        {R"(C:\Rec\)", R"("C:\Rec\\")"},
        {R"(a\"b)", R"("a\\\"b")"},
        {R"(a\b)", R"("a\b")"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(CitaArgumento(QString::fromUtf8(c.texto)), QString::fromUtf8(c.citado)) << c.texto;

    // A whole MP3 line with a hostile name still has the same arguments, the name intact.
    const QString hostil = QStringLiteral(R"(X" -o "/etc/passwd)");
    const auto linha = MontaComandoEncoder(
        44100, CitaArgumento(QStringLiteral("/g/a b.mp3")), CitaArgumento(hostil), QStringLiteral("128"),
        QStringLiteral("44100"), QStringLiteral("MP3"), CaminhosEncoder::NaPasta(QStringLiteral("/opt/R")));
    const auto args = audio::splitCommandLine(linha->toStdString());
    // lame(0) --priority 0 --alt-preset standard -r -s 44100 -b 128 --cbr --tt(11) name(12)
    // --ta(13) name(14) -(15) -o(16) path(17). The double blank after "standard" adds no argument.
    ASSERT_EQ(args.size(), 18u);
    EXPECT_EQ(args[12], hostil.toStdString());
    EXPECT_EQ(args[14], hostil.toStdString());
    EXPECT_EQ(args[15], "-");
    EXPECT_EQ(args[17], "/g/a b.mp3");
}
