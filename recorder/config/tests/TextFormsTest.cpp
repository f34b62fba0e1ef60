/*
 * Checks two text forms used in settings: a volume slider position from 0 to 100 written as a
 * fraction with a chosen decimal separator and read back from either separator, and a color
 * written as a cl name or as $-hex, and read from names in any case, $-hex, 0x-hex or decimal.
 */
#include "config/ColorText.h"
#include "config/VolumeText.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace config;

TEST(VolumeText, WritesTheSliderPositionAsAFraction) {
    const struct {
        int position;
        const char* separator;
        QString text;
    } cases[] = {
        {50, ",", QStringLiteral("0,5")}, {7, ",", QStringLiteral("0,07")},  {100, ",", QStringLiteral("1")},
        {0, ",", QStringLiteral("0")},    {99, ",", QStringLiteral("0,99")}, {50, ".", QStringLiteral("0.5")},
        {150, ",", QStringLiteral("1")},  {-3, ".", QStringLiteral("0")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextoDoVolume(c.position, QLatin1String(c.separator)), c.text) << c.position;
}

TEST(VolumeText, ReadsEitherSeparator) {
    const struct {
        QString text;
        // Readings above 1 clamp to 100 and below 0 to 0; ",25" gives 25, while two separators,
        // exponent notation and nan are refused.
        std::optional<int> position;
    } cases[] = {
        {QStringLiteral("0,5"), 50},
        {QStringLiteral("0.5"), 50},
        {QStringLiteral("0,07"), 7},
        {QStringLiteral("1"), 100},
        {QStringLiteral("0"), 0},
        {QStringLiteral(" 0,33 "), 33},
        {QStringLiteral(",25"), 25},
        {QStringLiteral("2"), 100},
        {QStringLiteral("-0,5"), 0},
        {QStringLiteral("abc"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("0,5,1"), std::nullopt},
        {QStringLiteral("1e-2"), std::nullopt},
        {QStringLiteral("nan"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PosicaoDoVolume(c.text), c.position) << c.text.toStdString();
}

TEST(ColorText, NamesHexAndDecimal) {
    const struct {
        quint32 color;
        QString text;
    } written[] = {
        {0x0000FF, QStringLiteral("clRed")},     {0x000000, QStringLiteral("clBlack")},
        {0xFFFFFF, QStringLiteral("clWhite")},   {0xC0C0C0, QStringLiteral("clSilver")},
        {0x6446BE, QStringLiteral("$006446BE")}, {0x000001, QStringLiteral("$00000001")},
    };
    // Every written text must read back to its color.
    for (const auto& c : written) {
        EXPECT_EQ(TextoDaCor(c.color), c.text);
        EXPECT_EQ(CorDoTexto(c.text), c.color) << c.text.toStdString();
    }
    const struct {
        QString text;
        std::optional<quint32> color;
    } read[] = {
        {QStringLiteral("CLRED"), 0x0000FF},
        {QStringLiteral("clLtGray"), 0xC0C0C0},
        {QStringLiteral("255"), 0x0000FF},
        {QStringLiteral("0x00FF00"), 0x00FF00},
        {QStringLiteral("$6446be"), 0x6446BE},
        {QStringLiteral("Red"), std::nullopt},
        {QStringLiteral("$FF000000"), std::nullopt},
        {QStringLiteral("-16777201"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& c : read)
        EXPECT_EQ(CorDoTexto(c.text), c.color) << c.text.toStdString();
    QString error;
    // The optional error text names the input that could not be read.
    EXPECT_FALSE(CorDoTexto(QStringLiteral("azul"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("azul")));
}
