/*
 * Small text helpers. They fold Portuguese accented letters and ordinal signs to plain ASCII,
 * left-pad text to a fixed width, and escape control characters so text can't break line-based
 * output.
 */
#include "common/Text.h"

namespace common {

QString RemoveAcentos(const QString& text) {
    // Each pair is folded from the first character to the second.
    static const char16_t table[][2] = {
        {u'à', u'a'}, {u'â', u'a'}, {u'á', u'a'}, {u'ã', u'a'}, {u'Ã', u'A'}, {u'Á', u'A'}, {u'Â', u'A'},
        {u'À', u'A'}, {u'é', u'e'}, {u'ê', u'e'}, {u'Ê', u'E'}, {u'É', u'E'}, {u'í', u'i'}, {u'Í', u'I'},
        {u'õ', u'o'}, {u'ô', u'o'}, {u'ó', u'o'}, {u'Õ', u'O'}, {u'Ó', u'O'}, {u'Ô', u'O'}, {u'ú', u'u'},
        {u'ü', u'u'}, {u'Ú', u'U'}, {u'Ü', u'U'}, {u'ç', u'c'}, {u'Ç', u'C'}, {u'º', u'o'}, {u'ª', u'a'},
    };
    QString result = text;
    // Characters that are not in the table, including other accented letters, are kept as they
    // are.
    for (QChar& c : result) {
        for (const auto& pair : table) {
            if (c.unicode() == pair[0]) {
                c = QChar(pair[1]);
                break;
            }
        }
    }
    return result;
}

QString CompletaEsquerda(const QString& text, QChar fill, int width) {
    if (width <= 0)
        return QString();
    // Leading spaces are dropped before padding, and text wider than the width is cut on the
    // right. For example ("  7", '0', 2) gives "07" and ("123", '0', 2) gives "12".
    qsizetype start = 0;
    while (start < text.size() && text.at(start) == QLatin1Char(' '))
        ++start;
    const QString rest = text.mid(start);
    if (rest.size() >= width)
        return rest.left(width);
    return QString(width - rest.size(), fill) + rest;
}

QString escapeControlCharacters(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F) {
            result += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        } else if ((u >= 0x80 && u <= 0x9F) || u == 0x2028 || u == 0x2029) {
            result += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        } else {
            result += c;
        }
    }
    return result;
}

} // namespace common
