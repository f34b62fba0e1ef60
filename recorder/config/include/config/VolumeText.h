#pragma once

#include <QString>

#include <optional>

namespace config {

// The volume slider position p (0 to 100) as the text of "sVolume": p / 100 with the given
// decimal separator, cut to four characters: 50 -> "0,5", 7 -> "0,07", 100 -> "1", 0 -> "0".
QString TextoDoVolume(int position, const QString& decimalSeparator);

// The slider position of a volume text, read with "," or "." as the decimal separator and
// held to 0..100; nullopt when the text is not a number.
std::optional<int> PosicaoDoVolume(const QString& text);

} // namespace config
