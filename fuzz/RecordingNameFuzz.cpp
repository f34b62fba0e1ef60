// The recognizer of the recorder's own recording names (common/RecordingName.h), which the
// engine's crash recovery and the player's lookup run over whatever a station's folder holds.
// Each input is read as a file name twice: decoded from UTF-8, as file names are, and taken
// as UTF-16 code units, so that every character (lone surrogates included) comes by.
//
// Properties: a recognized name written again from its parts (stamps from the date and time,
// "a", "-N", the format's extension) is the same name, its extension's letter case aside;
// that name reads back to the same parts; its stamps read alone to the same date and time.

#include "FuzzCheck.h"

#include "common/RecordingName.h"

#include <QString>

#include <cstring>
#include <string>
#include <utility>

namespace {

QString stampText(const common::RecordingStamp& stamp) {
    return stamp.date.toString(QStringLiteral("ddMMyy")) + stamp.time.toString(QStringLiteral("HHmm"));
}

const char* extensionOf(common::RecordingFormat format) {
    for (const common::RecordingFormatInfo& f : common::recordingFormats()) {
        if (f.format == format) {
            return f.extension;
        }
    }
    return nullptr;
}

bool sameParts(const common::RecordingName& a, const common::RecordingName& b) {
    return a.startStamp == b.startStamp && a.endStamp == b.endStamp && a.start.date == b.start.date &&
           a.start.time == b.start.time && a.end.date == b.end.date && a.end.time == b.end.time &&
           a.number == b.number && a.format == b.format;
}

void check(const QString& fileName) {
    const std::optional<common::RecordingName> name = common::readRecordingName(fileName);
    if (!name) {
        return;
    }
    const char* extension = extensionOf(name->format);
    FUZZ_CHECK(extension != nullptr);
    FUZZ_CHECK(name->start.date.isValid() && name->start.time.isValid() && name->start.time.second() == 0);
    FUZZ_CHECK(name->start.date.year() >= 2000 && name->start.date.year() <= 2099);
    FUZZ_CHECK(name->number >= 1);
    FUZZ_CHECK(stampText(name->start) == name->startStamp);
    FUZZ_CHECK(name->isFinal() == name->end.date.isValid());

    QString rebuilt = name->startStamp;
    if (name->isFinal()) {
        FUZZ_CHECK(stampText(name->end) == name->endStamp);
        rebuilt += QLatin1Char('a') + name->endStamp;
    }
    if (name->number > 1) {
        rebuilt += QLatin1Char('-') + QString::number(name->number);
    }
    const QString stem = rebuilt;
    rebuilt += QLatin1String(extension);
    FUZZ_CHECK(fileName.size() == rebuilt.size());
    FUZZ_CHECK(fileName.startsWith(stem));
    FUZZ_CHECK(fileName.compare(rebuilt, Qt::CaseInsensitive) == 0);

    const std::optional<common::RecordingName> again = common::readRecordingName(rebuilt);
    FUZZ_CHECK(again && sameParts(*again, *name));
    for (const auto& [text, stamp] :
         {std::pair{name->startStamp, name->start}, std::pair{name->endStamp, name->end}}) {
        if (!text.isEmpty()) {
            const std::optional<common::RecordingStamp> alone = common::readRecordingStamp(text);
            FUZZ_CHECK(alone && alone->date == stamp.date && alone->time == stamp.time);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* bytes = reinterpret_cast<const char*>(data);
    check(QString::fromUtf8(bytes, qsizetype(size)));
    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * 2);
    check(QString::fromUtf16(units.data(), qsizetype(units.size())));
    // Any stamp-sized piece on its own.
    const QString text = QString::fromUtf8(bytes, qsizetype(size));
    if (const auto stamp = common::readRecordingStamp(text)) {
        FUZZ_CHECK(stampText(*stamp) == text);
    }
    return 0;
}
