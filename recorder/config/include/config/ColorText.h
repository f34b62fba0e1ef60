#pragma once

#include <QString>

#include <optional>

namespace config {

// Colours are 0x00BBGGRR values.
inline constexpr quint32 clRed = 0x0000FF;

// A colour with a name in the standard colour set ("clRed", "clBlack", ...) is written as
// that name, any other as "$" and eight upper-case hexadecimal digits.
QString TextoDaCor(quint32 color);

// Reads a name (any letter case), the "$" form, "0x" hexadecimal or a decimal integer.
// nullopt when the text is not a colour; error then gets the message to show.
std::optional<quint32> CorDoTexto(const QString& text, QString* error = nullptr);

} // namespace config
