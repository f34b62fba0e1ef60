// The mapping of a probed stream's quality onto the grid's choice lists.

#include "config/QualityChoices.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace config;

namespace {

// Each text in 16..999 comes down to the largest offered bitrate not above it, so "130" gives 128
// and "999" gives 320. Anything below 16, from 1000 up, signed, hex, with trailing text or a
// trailing space, empty, too long for an int or not in ASCII digits gives 32. A leading space is
// still accepted, so "  128" gives 128.
TEST(QualityChoices, AjustaBitrate) {
    struct {
        const char* text;
        int expected;
    } const cases[] = {
        {"16", 16},
        {"23", 16},
        {"24", 24},
        {"31", 24},
        {"32", 32},
        {"39", 32},
        {"40", 40},
        {"47", 40},
        {"48", 48},
        {"55", 48},
        {"56", 56},
        {"63", 56},
        {"64", 64},
        {"79", 64},
        {"80", 80},
        {"95", 80},
        {"96", 96},
        {"111", 96},
        {"112", 112},
        {"127", 112},
        {"128", 128},
        {"130", 128},
        {"159", 128},
        {"160", 160},
        {"191", 160},
        {"192", 192},
        {"223", 192},
        {"224", 224},
        {"255", 224},
        {"256", 256},
        {"319", 256},
        {"320", 320},
        {"999", 320},
        {"1000", 32},
        {"15", 32},
        {"8", 32},
        {"0", 32},
        {"-128", 32},
        {"", 32},
        {"  128", 128},
        {"128 ", 32},
        {"128,64", 32},
        {"abc", 32},
        {"$80", 32},
        {"0x80", 32},
        {"+", 32},
        {"99999999999999999999", 32},
        {"\xd9\xa1\xd9\xa2\xd9\xa8", 32}, // Arabic-Indic digits are no decimal text here
    };
    // The text is printed in quotes so that an empty case or one with a leading or trailing space
    // can be told apart in a failure.
    for (const auto& c : cases) {
        EXPECT_EQ(AjustaBitrate(QString::fromUtf8(c.text)), c.expected) << '"' << c.text << '"';
    }
}

// A listed rate maps to itself and an unlisted one rises to the next listed rate: 24000 gives
// 32000, 12000 gives 16000 and 4000 gives 8000. A rate above the top, such as 192000, gives 96000,
// and zero or a negative rate gives an empty string.
TEST(QualityChoices, SamplerateChoice) {
    struct {
        int hz;
        const char* expected;
    } const cases[] = {
        {44100, "44100"}, {48000, "48000"}, {8000, "8000"},    {96000, "96000"}, {24000, "32000"},
        {12000, "16000"}, {4000, "8000"},   {192000, "96000"}, {0, ""},          {-1, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(samplerateChoice(c.hz), QString::fromUtf8(c.expected)) << c.hz;
    }
}

// The bitrate list runs upward from 16 to 320 in 16 entries, while the samplerate list runs
// downward from 96000 to 8000. choiceText adds " kbps" or " Hz" only to values in those lists,
// passes a format through as written, and is case sensitive: "mp3" gives an empty string.
TEST(QualityChoices, ChoiceTexts) {
    EXPECT_EQ(bitrateChoices().size(), 16);
    EXPECT_EQ(bitrateChoices().first(), QStringLiteral("16"));
    EXPECT_EQ(bitrateChoices().last(), QStringLiteral("320"));
    EXPECT_EQ(samplerateChoices().first(), QStringLiteral("96000"));
    EXPECT_EQ(samplerateChoices().last(), QStringLiteral("8000"));
    EXPECT_EQ(choiceText(QStringLiteral("Bitrate"), QStringLiteral("128")), QStringLiteral("128 kbps"));
    EXPECT_EQ(choiceText(QStringLiteral("Samplerate"), QStringLiteral("32000")), QStringLiteral("32000 Hz"));
    EXPECT_EQ(choiceText(QStringLiteral("Formato"), QStringLiteral("OPUS")), QStringLiteral("OPUS"));
    EXPECT_EQ(choiceText(QStringLiteral("Bitrate"), QStringLiteral("130")), QString());
    EXPECT_EQ(choiceText(QStringLiteral("Samplerate"), QStringLiteral("24000")), QString());
    EXPECT_EQ(choiceText(QStringLiteral("Formato"), QStringLiteral("mp3")), QString());
    // Every offered bitrate maps onto itself.
    for (const QString& b : bitrateChoices())
        EXPECT_EQ(QString::number(AjustaBitrate(b)), b);
}

} // namespace
