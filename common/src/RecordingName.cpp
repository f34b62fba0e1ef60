/*
 * Parses recording file names made of a DDMMYYhhmm start stamp, an optional "a" plus an end stamp,
 * an optional "-N" collision number, then one of four extensions. readRecordingName peels these
 * parts off from the left. The text after the last dot picks the format, readRecordingStamp checks
 * each 10-digit stamp as a real date and time, and collisionNumber accepts only a clean trailing
 * number. Any leftover or malformed text makes the whole name nullopt.
 */
#include "common/RecordingName.h"

#include <array>

namespace common {

namespace {

constexpr qsizetype StampLength = 10;
// Enough for any real run of taken names; keeps N within an int.
constexpr qsizetype MaxNumberDigits = 9;

// Each extension includes its dot, so it compares directly with the text from the last dot on. The
// match ignores case, so ".MP3" also counts.
constexpr std::array<RecordingFormatInfo, 4> Formats{{
    {RecordingFormat::Mp3, "MP3", ".mp3"},
    {RecordingFormat::Aac, "AAC", ".m4a"},
    {RecordingFormat::Ogg, "OGG", ".ogg"},
    {RecordingFormat::Opus, "OPUS", ".opus"},
}};

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

int twoDigits(QStringView s, qsizetype at) {
    // Callers must have checked that both characters are ASCII digits.
    return (s[at].unicode() - u'0') * 10 + (s[at + 1].unicode() - u'0');
}

std::optional<RecordingFormat> formatOfExtension(QStringView ext) {
    for (const RecordingFormatInfo& f : Formats)
        if (ext.compare(QLatin1StringView(f.extension), Qt::CaseInsensitive) == 0)
            return f.format;
    return std::nullopt;
}

// "-N" with N from 2 and no leading zero; 0 when the text is anything else.
int collisionNumber(QStringView s) {
    // The 9-digit cap keeps n at most 999999999, which fits in an int. A leading zero, as in
    // "-02", is rejected.
    if (s.size() < 2 || s.size() > 1 + MaxNumberDigits || s[0] != u'-' || s[1] == u'0')
        return 0;
    int n = 0;
    for (const QChar c : s.mid(1)) {
        if (!isDigit(c))
            return 0;
        n = n * 10 + (c.unicode() - u'0');
    }
    // "-0" and "-1" give 0, which the caller treats as invalid.
    return n >= 2 ? n : 0;
}

} // namespace

std::span<const RecordingFormatInfo> recordingFormats() {
    return Formats;
}

std::optional<RecordingStamp> readRecordingStamp(QStringView stamp) {
    if (stamp.size() != StampLength)
        return std::nullopt;
    for (const QChar c : stamp)
        if (!isDigit(c))
            return std::nullopt;
    // Characters 0-1 are the day, 2-3 the month, 4-5 the year after 2000, 6-7 the hour and 8-9 the
    // minute. For example "0403261530" is 4 March 2026 at 15:30, while a date such as 31 February
    // fails isValid.
    const QDate date(2000 + twoDigits(stamp, 4), twoDigits(stamp, 2), twoDigits(stamp, 0));
    const int hour = twoDigits(stamp, 6);
    const int minute = twoDigits(stamp, 8);
    if (!date.isValid() || hour > 23 || minute > 59)
        return std::nullopt;
    return RecordingStamp{date, QTime(hour, minute)};
}

std::optional<RecordingName> readRecordingName(QStringView fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // The dot must sit at index 10 or later so a full stamp fits before it. A name with no dot
    // gets -1 and fails here too.
    if (dot < StampLength)
        return std::nullopt;
    const auto format = formatOfExtension(fileName.mid(dot));
    if (!format)
        return std::nullopt;
    QStringView rest = fileName.left(dot);

    RecordingName r;
    r.format = *format;
    const auto start = readRecordingStamp(rest.left(StampLength));
    if (!start)
        return std::nullopt;
    r.start = *start;
    r.startStamp = rest.left(StampLength).toString();
    rest = rest.mid(StampLength);

    // An 'a' starts an end stamp. If fewer than 10 characters follow it, mid returns less text and
    // readRecordingStamp rejects it.
    if (!rest.isEmpty() && rest[0] == u'a') {
        const auto end = readRecordingStamp(rest.mid(1, StampLength));
        if (!end)
            return std::nullopt;
        r.end = *end;
        r.endStamp = rest.mid(1, StampLength).toString();
        rest = rest.mid(1 + StampLength);
    }
    // Whatever remains must be a collision number. For example "0403261530-2.mp3" gives 2, but
    // "0403261530x.mp3" is rejected.
    if (!rest.isEmpty()) {
        r.number = collisionNumber(rest);
        if (r.number == 0)
            return std::nullopt;
    }
    return r;
}

} // namespace common
