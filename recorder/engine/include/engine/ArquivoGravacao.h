#pragma once

// Names of the recording files. A file being written is named after its start minute
// (DDMMYYHHMM plus the format's extension); a closed file after its start and end minutes
// (DDMMYYHHMMaDDMMYYHHMM plus the extension). The player finds recordings by these names.

#include <QDateTime>
#include <QString>

#include <optional>

namespace storage {
class Clock;
}

namespace engine {

// DDMMYYHHMM of the given local time; seconds are dropped, not rounded.
QString DataHoraArquivo(const QDateTime& momento);
QString DataHoraArquivo(const storage::Clock& relogio);

// ".mp3", ".m4a", ".ogg", ".opus" for "MP3", "AAC", "OGG", "OPUS" (exact, upper case); empty for
// anything else.
QString ExtensaoFormato(const QString& formato);

// The folder without any trailing separator.
QString PastaSemSeparador(const QString& pasta);

// The provisional full path: folder, one separator, stamp, extension.
QString MontaNomeArquivo(const QString& pasta, const QString& stamp, const QString& formato);

// A provisional path that exists already (two stations sharing a folder, a restart within the
// minute) is never reopened: the next free "stamp-N" name is used instead.
QString NomeProvisorioLivre(const QString& pasta, const QString& stamp, const QString& formato);

// The final full path in `pasta` of the provisional file `arquivo` started at `inicio` and closed
// at `fim`: inicio + "a" + fim + the provisional file's extension (with its dot).
QString NomeFinalArquivo(const QString& pasta, const QString& arquivo, const QString& inicio,
                         const QString& fim);

// The start stamp of a provisional name ("2608161856.mp3" gives "2608161856"); empty when the
// name is not one of the recorder's provisional names (common/RecordingName.h: ten digits of a
// real date and time, optionally "-N" given when that name was taken, then a format's extension).
QString StampProvisorio(const QString& nomeArquivo);

// The local time a stamp stands for; empty when the text is not a valid stamp.
std::optional<QDateTime> LeStamp(const QString& stamp);

} // namespace engine
