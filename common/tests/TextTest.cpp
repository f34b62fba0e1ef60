/*
 * Table tests for the text helpers. RemoveAcentos folds a fixed set of accented letters and
 * ordinal signs to ASCII. CompletaEsquerda fits text to a width from the left. EscolheValor picks
 * one of two values by a flag. escapeControlCharacters writes out control and separator characters
 * and leaves other text as it is.
 */
#include "common/Text.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace common;

// Only the listed letters are folded: grave accents other than à, ñ and capital È come back
// unchanged, and a null string stays null.
TEST(RemoveAcentos, FoldsTheTableAndLeavesOtherLetters) {
    const struct {
        QString in, out;
    } cases[] = {
        {QStringLiteral("Rádio São João"), QStringLiteral("Radio Sao Joao")},
        {QStringLiteral("Nº"), QStringLiteral("No")},
        {QStringLiteral("àâáãÃÁÂÀ éêÊÉ íÍ õôóÕÓÔ úüÚÜ çÇ ºª"),
         QStringLiteral("aaaaAAAA eeEE iI oooOOO uuUU cC oa")},
        {QStringLiteral("è ì ò ù ñ È"), QStringLiteral("è ì ò ù ñ È")},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemoveAcentos(c.in), c.out) << c.in.toStdString();
}

// Leading spaces are dropped first, then the text is cut or left-padded to the width. So "  123"
// at width 2 becomes "123" and then "12", keeping the left end. " 5 " at width 4 becomes "5 " and
// then "005 ", keeping the trailing space. A width of 0 or below gives an empty string.
TEST(CompletaEsquerda, PadsCutsAndDropsLeadingSpaces) {
    const struct {
        QString text;
        QChar fill;
        int width;
        QString out;
    } cases[] = {
        {QStringLiteral("7"), QLatin1Char('0'), 2, QStringLiteral("07")},
        {QStringLiteral("  123"), QLatin1Char('0'), 2, QStringLiteral("12")},
        {QStringLiteral("12"), QLatin1Char('0'), 2, QStringLiteral("12")},
        {QStringLiteral("abc"), QLatin1Char('0'), 0, QString()},
        {QStringLiteral("abc"), QLatin1Char('0'), -1, QString()},
        {QString(), QLatin1Char('*'), 3, QStringLiteral("***")},
        {QStringLiteral(" 5 "), QLatin1Char('0'), 4, QStringLiteral("005 ")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompletaEsquerda(c.text, c.fill, c.width), c.out) << c.text.toStdString() << " " << c.width;
}

// Exercised with both QString and QVariant arguments; the flag alone picks the value, even when
// the two values differ in type.
TEST(EscolheValor, ChoosesByFlag) {
    EXPECT_EQ(EscolheValor(true, QStringLiteral("Sim"), QStringLiteral("Não")), QStringLiteral("Sim"));
    EXPECT_EQ(EscolheValor(false, QStringLiteral("Sim"), QStringLiteral("Não")), QStringLiteral("Não"));
    EXPECT_EQ(EscolheValor(false, QVariant(1), QVariant(QStringLiteral("b"))), QVariant(QStringLiteral("b")));
}

TEST(EscapeControlCharacters, WritesOutControlsAndSeparatorsOnly) {
    const struct {
        QString in, out;
    } cases[] = {
        {QStringLiteral("Rádio São João - 100% \\ \"x\""), QStringLiteral("Rádio São João - 100% \\ \"x\"")},
        {QStringLiteral("a\r\nb\tc"), QStringLiteral("a\\x0d\\x0ab\\x09c")},
        {QStringLiteral("\x1b[2J\x1b]0;title\x07"), QStringLiteral("\\x1b[2J\\x1b]0;title\\x07")},
        {QStringLiteral("vt\x0b nul") + QChar(0) + QStringLiteral(" del\x7f"),
         QStringLiteral("vt\\x0b nul\\x00 del\\x7f")},
        {QString(QChar(0x85)) + QChar(0x9b) + QChar(0x80) + QChar(0x9f),
         QStringLiteral("\\u0085\\u009b\\u0080\\u009f")},
        {QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b") + QChar(0x2029),
         QStringLiteral("a\\u2028b\\u2029")},
        {QString(QChar(0xA0)) + QChar(0x2027) + QChar(0x202A),
         QString(QChar(0xA0)) + QChar(0x2027) + QChar(0x202A)},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escapeControlCharacters(c.in), c.out) << c.in.toStdString();
}
