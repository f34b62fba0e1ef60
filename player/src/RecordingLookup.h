#pragma once

// Finds the recording that covers a chosen minute of a station's folder, the minute to start
// it from, and the file that follows it. Recordings are found by their names alone:
// DDMMYYHHMMaDDMMYYHHMM.mp3 (start and end, to the minute). No widgets: the window feeds it
// the folder, the calendar's date and the spinners' values.

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string_view>

namespace player {

constexpr int kMsPerMinute = 60 * 1000;
constexpr int kMsPerDay = 24 * 60 * kMsPerMinute;

// Start and end time of day (ms since midnight) read from a closed recording's name, or nothing
// for any name that is not one of the recorder's closed names (common/RecordingName.h): a
// provisional name, stamps that are not a real date and time, a copy's or another program's name.
struct RecordingTimes {
    int startMs = 0;
    int endMs = 0;
};
std::optional<RecordingTimes> parseRecordingName(const QString& name);

// The six-character ddMMyy key of a date.
QString dateKey(const QDate& date);

// Whether a name matches a mask of "*" (any run) and "?" (any one character), letter case
// ignored.
bool maskMatches(std::string_view mask, std::string_view name);

// Names of the entries of `folder` matching `mask` (wildcards, letter case ignored), without
// those beginning with ".", sorted by name ignoring letter case.
QStringList listFiles(const QString& folder, const QString& mask);

// The folder path joined with a file name.
QString joinPath(const QString& folder, const QString& name);

class RecordingLookup {
public:
    enum class PlayResult { Found, FolderMissing, NotFound };

    // The play command (F10): the first lookup on the chosen day, then the midnight rules.
    // On Found, path() names the file; ViradaDia stays set until finishPlay(), because the start
    // position (applied while the output starts) depends on it.
    PlayResult findForPlay(const QString& folder, const QDate& day, int hour, int minute);
    void finishPlay() { ViradaDia = false; }

    // The file that follows the one that just ended (durationMs long) on the same day: the first
    // by name that starts at or after its end. Empty when there is none.
    QString findNext(const QString& folder, const QDate& day, std::int64_t durationMs);

    // Start position in ms for the file just found, to be applied when its output starts; also
    // sets the counter base. hour/minute are the spinners' values at that moment.
    std::int64_t startPositionMs(int hour, int minute);

    // The wall-clock time heard at the given position, "hh:mm:ss".
    QString counterText(std::int64_t positionMs) const;

    // Picks the first candidate of `folder` matching `mask`; playLookup compares against the
    // chosen minute, otherwise against the end of the file that finished.
    void LocalizaArquivo(const QString& folder, const QString& mask, bool playLookup, int hour, int minute);

    QString path(const QString& folder) const { return joinPath(folder, ArquivoAtual); }

    // The window's lookup state, under the names operators' support knows them by.
    QStringList candidates; // the candidates of the last listing, in name order
    int HoraEscolhida = 0;  // ms since midnight
    int InicioArquivo = 0;
    int FimArquivo = 0;
    std::int64_t BaseContador = 0; // ms since midnight of position 0 of the file playing
    QString ArquivoAtual;
    bool PlayPendente = false;
    bool ViradaDia = false;
};

} // namespace player
