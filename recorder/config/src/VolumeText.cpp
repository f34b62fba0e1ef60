/*
 * Converts between a volume slider position from 0 to 100 and its text as a fraction from 0 to 1,
 * in the locale's decimal separator.
 */
#include "config/VolumeText.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace config {

QString TextoDoVolume(int position, const QString& decimalSeparator) {
    const int p = std::clamp(position, 0, 100);
    // Position 37 gives "0.37", which becomes "0,37" with a comma separator. Position 100 gives
    // "1", and 0 gives "0".
    QString text = QString::number(p / 100.0, 'g', 15);
    text.replace(QLatin1Char('.'), decimalSeparator);
    return text.left(4).trimmed();
}

std::optional<int> PosicaoDoVolume(const QString& text) {
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    // Accepts only a plain decimal with an optional sign, so an exponent such as "1e-1" is
    // refused.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    if (!number.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    // "0,375" gives 37.5, which rounds to 38. "2" clamps to 100, and "-1" to 0.
    return int(std::lround(std::clamp(value, 0.0, 1.0) * 100.0));
}

} // namespace config
