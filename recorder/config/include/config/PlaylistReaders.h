#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace config {

// The three playlist readers of the station editor's address resolution, and their helpers.
// Pure functions: any thread.

// The lines of a downloaded playlist. Lines end at CR, LF or CR LF. A UTF-8 or UTF-16 (LE or
// BE) byte-order mark selects that encoding; without one, valid UTF-8 is read as UTF-8 and
// anything else as Windows-1252 (the settings file's rule).
QStringList playlistLines(const QByteArray& bytes);

// Every line whose first character (after leading spaces) is not "#", in file order; lines
// holding only spaces are skipped. With none, the first line that is not empty, even when it
// is a comment.
QStringList LeListaM3U(const QStringList& lines);
// The first line that is not empty, whatever it holds.
QStringList LeListaWMX(const QStringList& lines);
// ExtraiHref("<Ref href", line, "/>") of the first line that contains "<Ref" (letter case
// ignored); when no line does, the first line that is not empty.
QStringList LeListaASX(const QStringList& lines);

// True when text occurs in line, letter case ignored. An empty text never occurs.
bool ContemTexto(const QString& line, const QString& text);
// The text between the first startMark (letter case ignored) and the next endMark (exact)
// after it; empty when either is missing. When that text holds a double quote, what stands
// between its first two double quotes (empty without a second); else the same with single
// quotes; else the text itself.
QString ExtraiHref(const QString& startMark, const QString& line, const QString& endMark);

} // namespace config
