/*
 * Holds the fixed lists of bit rates, sample rates and formats offered for a station, with helpers
 * that label a stored choice and snap free values to a listed one. Each list is built as text on
 * first use and then shared by reference.
 */
#include "config/QualityChoices.h"

#include <algorithm>
#include <array>

namespace config {

namespace {

// Must stay ascending: AjustaBitrate searches it with upper_bound.
constexpr std::array<int, 16> kBitrates{16, 24,  32,  40,  48,  56,  64,  80,
                                        96, 112, 128, 160, 192, 224, 256, 320};
// Must stay descending: samplerateChoice keeps the last rate at or above a value, which is then
// the smallest such rate.
constexpr std::array<int, 8> kSamplerates{96000, 48000, 44100, 32000, 22050, 16000, 11025, 8000};
constexpr int kBitrateFallback = 32;
constexpr int kBitrateCeiling = 999;

template <std::size_t N> QStringList asTexts(const std::array<int, N>& values) {
    QStringList texts;
    for (const int v : values)
        texts.append(QString::number(v));
    return texts;
}

} // namespace

const QStringList& bitrateChoices() {
    static const QStringList list = asTexts(kBitrates);
    return list;
}

const QStringList& samplerateChoices() {
    static const QStringList list = asTexts(kSamplerates);
    return list;
}

const QStringList& formatoChoices() {
    static const QStringList list{QStringLiteral("MP3"), QStringLiteral("AAC"), QStringLiteral("OGG"),
                                  QStringLiteral("OPUS")};
    return list;
}

// A value missing from its column's list, or an unknown column, gives an empty text.
QString choiceText(const QString& column, const QString& value) {
    if (column == QLatin1String("Bitrate") && bitrateChoices().contains(value))
        return value + QStringLiteral(" kbps");
    if (column == QLatin1String("Samplerate") && samplerateChoices().contains(value))
        return value + QStringLiteral(" Hz");
    if (column == QLatin1String("Formato") && formatoChoices().contains(value))
        return value;
    return {};
}

int AjustaBitrate(const QString& bitrate) {
    qsizetype start = 0;
    // Only leading spaces are skipped; a trailing space or a tab makes the text invalid.
    while (start < bitrate.size() && bitrate.at(start) == QLatin1Char(' '))
        ++start;
    const QString digits = bitrate.mid(start);
    // A sign may lead; nothing may follow the digits.
    bool ok = !digits.isEmpty();
    for (qsizetype i = 0; ok && i < digits.size(); ++i) {
        const QChar c = digits.at(i);
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        ok = digit || (i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+')));
    }
    const long long n = ok ? digits.toLongLong(&ok) : 0;
    // Anything outside 16..999 falls back to 32, for example "8", "1000" or "12k".
    if (!ok || n < kBitrates.front() || n > kBitrateCeiling)
        return kBitrateFallback;
    // Rounds down to a listed rate: for "100" the first rate above is 112, so 96 is returned, and
    // "320" through "999" all give 320.
    const auto above = std::upper_bound(kBitrates.begin(), kBitrates.end(), int(n));
    return *(above - 1);
}

QString samplerateChoice(int hz) {
    if (hz <= 0)
        return {};
    // A request above every listed rate keeps the first entry, 96000.
    int choice = kSamplerates.front();
    for (const int rate : kSamplerates) {
        // Ends on the smallest listed rate not below hz: 44000 gives 44100, and 5000 gives 8000.
        if (rate >= hz)
            choice = rate;
    }
    return QString::number(choice);
}

} // namespace config
