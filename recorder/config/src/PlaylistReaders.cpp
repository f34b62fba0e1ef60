/*
 * Turns downloaded playlist bytes into text lines and picks candidate addresses out of M3U, WMX
 * and ASX playlists. playlistLines decodes by byte-order mark (UTF-8, UTF-16 little or big endian,
 * otherwise the ini decoder) and splits on any line ending. The LeLista readers then scan those
 * lines. Each falls back to the first non-blank line when its format's pattern finds nothing.
 */
#include "config/PlaylistReaders.h"

#include "common/IniFile.h"

namespace config {

namespace {

// A line that holds nothing but spaces is as empty as an empty one.
bool isBlank(const QString& line) {
    return line.trimmed().isEmpty();
}

// Returns that line untrimmed; an all-blank list gives an empty list.
QStringList firstNonEmpty(const QStringList& lines) {
    for (const QString& line : lines) {
        if (!isBlank(line))
            return {line};
    }
    return {};
}

// UTF-16 after its byte-order mark; a trailing odd byte is dropped, and lone surrogates stay
// as they are (they make no address).
QString fromUtf16(const QByteArray& bytes, bool bigEndian) {
    QString text;
    text.reserve(bytes.size() / 2);
    // Starts at 2 to skip the mark. The i+1 bound drops an odd last byte: 7 bytes give the units
    // at 2..3 and 4..5, and byte 6 is dropped.
    for (qsizetype i = 2; i + 1 < bytes.size(); i += 2) {
        const auto first = char16_t(uchar(bytes.at(i)));
        const auto second = char16_t(uchar(bytes.at(i + 1)));
        text.append(QChar(bigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first)));
    }
    return text;
}

QString decode(const QByteArray& bytes) {
    // The UTF-8 mark is stripped before decoding, so it never sticks to the first address.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return fromUtf16(bytes, false);
    if (bytes.startsWith("\xFE\xFF"))
        return fromUtf16(bytes, true);
    // Without a mark, the bytes are decoded the same way as the ini file.
    return common::IniFile::decode(bytes);
}

// The text between the first two occurrences of quote; empty without a second one.
QString betweenQuotes(const QString& value, QChar quote) {
    const qsizetype first = value.indexOf(quote);
    const qsizetype second = value.indexOf(quote, first + 1);
    return second < 0 ? QString() : value.mid(first + 1, second - first - 1);
}

} // namespace

QStringList playlistLines(const QByteArray& bytes) {
    const QString text = decode(bytes);
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    // "\r", "\n" and "\r\n" each end one line: "a\r\n\r\nb" gives "a", "", "b".
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // Text after the last ending becomes the final line; a trailing ending adds no empty line.
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

QStringList LeListaM3U(const QStringList& lines) {
    QStringList candidates;
    for (const QString& line : lines) {
        const QString t = line.trimmed();
        // Lines starting with # are skipped; the line kept is the untrimmed original.
        if (!t.isEmpty() && !t.startsWith(QLatin1Char('#')))
            candidates.append(line);
    }
    // A file of comments only still yields its first non-blank line, such as a lone "#EXTM3U".
    return candidates.isEmpty() ? firstNonEmpty(lines) : candidates;
}

QStringList LeListaWMX(const QStringList& lines) {
    return firstNonEmpty(lines);
}

QStringList LeListaASX(const QStringList& lines) {
    for (const QString& line : lines) {
        // Only the first line holding "<Ref" (any case) is used. It yields one entry even when
        // ExtraiHref finds nothing, and that entry is then an empty string.
        if (ContemTexto(line, QStringLiteral("<Ref")))
            return {ExtraiHref(QStringLiteral("<Ref href"), line, QStringLiteral("/>"))};
    }
    return firstNonEmpty(lines);
}

bool ContemTexto(const QString& line, const QString& text) {
    // An empty needle never matches here, though QString::contains would report true for it.
    return !text.isEmpty() && line.contains(text, Qt::CaseInsensitive);
}

QString ExtraiHref(const QString& startMark, const QString& line, const QString& endMark) {
    const qsizetype mark = line.indexOf(startMark, 0, Qt::CaseInsensitive);
    // startMark is found ignoring case; endMark is matched with case and searched only after the
    // mark.
    if (mark < 0 || startMark.isEmpty())
        return {};
    const qsizetype from = mark + startMark.size();
    const qsizetype end = line.indexOf(endMark, from);
    if (end < 0 || endMark.isEmpty())
        return {};
    const QString value = line.mid(from, end - from);
    if (value.contains(QLatin1Char('"')))
        return betweenQuotes(value, QLatin1Char('"'));
    if (value.contains(QLatin1Char('\'')))
        return betweenQuotes(value, QLatin1Char('\''));
    return value;
}

} // namespace config
