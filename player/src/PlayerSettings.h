#pragma once

// What the player takes from the recorder's settings file: the language index and the
// recording folder of every station. The player never writes the file.

#include <QString>
#include <QStringList>

namespace player {

// More stations than this in "noStreaming" is a damaged file, not a station list: the recorder
// reads no more than this either.
constexpr int MaxEstacoes = 10000;

struct PlayerSettings {
    int IdiomaConfig = 0; // stays 0 when there is no settings file
    QStringList folders;  // one per station, in settings order, empty ones included
};

// A recording folder as seen by a player started from a network share: with the program at
// \\server\share\player.exe, "C:\Rec\R1" becomes "\\server\C\Rec\R1". Unchanged when the program
// runs from a local drive.
QString networkFolder(const QString& folder, const QString& programPath);

// Reads "Audivane.ini" from the program's folder. No file: no folders and language index 0.
// In the file, an absent language index reads -1 and an absent folder key an empty folder; a
// station count above MaxEstacoes reads MaxEstacoes stations.
PlayerSettings readSettings(const QString& programPath);

} // namespace player
