#pragma once

#include <QChar>
#include <QString>
#include <QVariant>

namespace common {

// Folds the accented letters of Portuguese (and º, ª) to plain letters, for the LED displays.
// Other characters (è, ñ, ...) are left as they are.
QString RemoveAcentos(const QString& text);

// Drops leading spaces, then cuts the text to width characters or fills it on the left
// with fill up to width. A width of 0 or less gives an empty text.
QString CompletaEsquerda(const QString& text, QChar fill, int width);

// The text with every control character written out: C0 controls and DEL as \xNN, C1 controls
// and the line and paragraph separators (U+2028, U+2029) as \uNNNN. For log writers, so that
// text they did not write themselves can neither move a terminal's cursor nor split an entry.
QString escapeControlCharacters(const QString& text);

// a when flag is true, b otherwise.
template <typename T> T EscolheValor(bool flag, T a, T b) {
    return flag ? std::move(a) : std::move(b);
}

inline QVariant EscolheValor(bool flag, const QVariant& a, const QVariant& b) {
    return flag ? a : b;
}

} // namespace common
