#pragma once

// The recorder's own recording names, read from a bare file name. These are the only names the
// recorder writes into a station's folder, and so the only files it may rename or delete there:
//
//   being written   DDMMYYHHMM[-N].ext               2608161856.mp3, 2608161856-2.ogg
//   closed          DDMMYYHHMMaDDMMYYHHMM[-N].ext    2608161856a2608161906.mp3
//
// ext is the extension of one of the four formats (".mp3", ".m4a", ".ogg", ".opus"), letter
// case ignored; "-N" (N from 2, no leading zero) is added when the plain name was taken. Each
// stamp is a real date (year 20YY) and time of day. A pure function of the text: it touches no
// file and accepts any input.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTime>

#include <optional>
#include <span>

namespace common {

enum class RecordingFormat { Mp3, Aac, Ogg, Opus };

struct RecordingFormatInfo {
    RecordingFormat format;
    const char* setting;   // the station's "Formato" value
    const char* extension; // with its dot
};

// The four formats in settings order: MP3 .mp3, AAC .m4a, OGG .ogg, OPUS .opus.
std::span<const RecordingFormatInfo> recordingFormats();

// One DDMMYYHHMM stamp: a date and a time of day to the minute, in local time.
struct RecordingStamp {
    QDate date;
    QTime time;

    QDateTime local() const { return QDateTime(date, time); }
};

struct RecordingName {
    QString startStamp; // "2608161856"
    QString endStamp;   // empty while the file is being written
    RecordingStamp start;
    RecordingStamp end; // closed files only
    int number = 1;     // N of a "-N" name, 1 for the plain name
    RecordingFormat format = RecordingFormat::Mp3;

    bool isFinal() const { return !endStamp.isEmpty(); }
};

// The parts of a recording name; empty for any other name (a path with a folder included).
std::optional<RecordingName> readRecordingName(QStringView fileName);

inline bool isRecordingName(QStringView fileName) {
    return readRecordingName(fileName).has_value();
}

// A DDMMYYHHMM stamp alone; empty unless it is exactly ten digits of a real date and time.
std::optional<RecordingStamp> readRecordingStamp(QStringView stamp);

} // namespace common
