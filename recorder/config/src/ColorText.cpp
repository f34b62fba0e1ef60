#include "config/ColorText.h"

#include "common/IniFile.h"

namespace config {

namespace {
struct NamedColor {
    const char* name;
    quint32 value;
};
// The standard colour set; where two names share a value, the first is the one written.
constexpr NamedColor namedColors[] = {
    {"clBlack", 0x000000},      {"clMaroon", 0x000080},  {"clGreen", 0x008000}, {"clOlive", 0x008080},
    {"clNavy", 0x800000},       {"clPurple", 0x800080},  {"clTeal", 0x808000},  {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},     {"clRed", 0x0000FF},     {"clLime", 0x00FF00},  {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},       {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00},  {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6}, {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0},
    {"clLtGray", 0xC0C0C0},     {"clDkGray", 0x808080},
};
} // namespace

QString TextoDaCor(quint32 color) {
    for (const NamedColor& c : namedColors) {
        if (c.value == color)
            return QLatin1String(c.name);
    }
    return QLatin1Char('$') + QStringLiteral("%1").arg(color, 8, 16, QLatin1Char('0')).toUpper();
}

std::optional<quint32> CorDoTexto(const QString& text, QString* error) {
    const QString t = text.trimmed();
    for (const NamedColor& c : namedColors) {
        if (t.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return c.value;
    }
    const std::optional<int> value = common::IniFile::parseInteger(t);
    // Only plain RGB values make a colour the peak button can show.
    if (value && *value >= 0 && *value <= 0xFFFFFF)
        return quint32(*value);
    if (error)
        *error = QStringLiteral("\"%1\" não é uma cor válida").arg(text);
    return std::nullopt;
}

} // namespace config
