#include "RecordingLookup.h"

#include "common/RecordingName.h"
#include "common/Text.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include <dirent.h>

namespace player {

namespace {

int chosenTime(int hour, int minute) {
    return (hour * 60 + minute) * kMsPerMinute;
}

// Midnight as the recorder's lookup has always written it: one second short (23:59:59.059), so a
// file begun the day before starts one minute earlier than the exact difference would give.
constexpr int kMidnight = kMsPerDay - 941;

} // namespace

std::optional<RecordingTimes> parseRecordingName(const QString& name) {
    const auto recording = common::readRecordingName(name);
    if (!recording || !recording->isFinal()) {
        return std::nullopt;
    }
    const auto ms = [](const QTime& t) {
        return (t.hour() * 60 + t.minute()) * kMsPerMinute;
    };
    return RecordingTimes{ms(recording->start.time), ms(recording->end.time)};
}

QString dateKey(const QDate& date) {
    return date.toString(QStringLiteral("ddMMyy"));
}

bool maskMatches(std::string_view mask, std::string_view name) {
    // Iterative glob with backtracking to the last "*"; ASCII letters compare without case.
    const auto same = [](char a, char b) {
        return a == b ||
               std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    std::size_t m = 0;
    std::size_t n = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            star = m++;
            resume = n;
        } else if (m < mask.size() && (mask[m] == '?' || same(mask[m], name[n]))) {
            ++m;
            ++n;
        } else if (star != std::string_view::npos) {
            m = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') {
        ++m;
    }
    return m == mask.size();
}

QStringList listFiles(const QString& folder, const QString& mask) {
    // Names only, straight from the directory: no entry is examined beyond its name, so a
    // month of recordings lists in a few milliseconds.
    QStringList names;
    const std::string pattern = mask.toStdString();
    const QByteArray path = QFile::encodeName(folder);
    DIR* dir = ::opendir(path.constData());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (!name.empty() && name[0] != '.' && maskMatches(pattern, name)) {
            names.append(QFile::decodeName(entry->d_name));
        }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

QString joinPath(const QString& folder, const QString& name) {
    if (folder.endsWith(u'/') || folder.endsWith(u'\\')) {
        return folder + name;
    }
    return folder + u'/' + name;
}

void RecordingLookup::LocalizaArquivo(const QString& folder, const QString& mask, bool playLookup, int hour,
                                      int minute) {
    candidates = listFiles(folder, mask);
    HoraEscolhida = playLookup ? chosenTime(hour, minute) : FimArquivo;
    for (const QString& name : candidates) {
        // A stray file whose name fits the mask but is not a recording's (no valid times, a
        // copy's name) must not make the whole day unplayable, nor be played: it is passed over.
        const auto times = parseRecordingName(name);
        if (!times) {
            continue;
        }
        InicioArquivo = times->startMs;
        FimArquivo = times->endMs;
        bool take = false;
        if (playLookup && ViradaDia) {
            take = true;
        } else if (playLookup) {
            take = InicioArquivo <= HoraEscolhida && HoraEscolhida <= FimArquivo;
        } else {
            take = InicioArquivo >= HoraEscolhida;
        }
        if (take) {
            ArquivoAtual = name;
            return;
        }
    }
}

RecordingLookup::PlayResult RecordingLookup::findForPlay(const QString& folder, const QDate& day, int hour,
                                                         int minute) {
    PlayPendente = true;
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        // Nothing will start: a start position left pending would be applied to the next
        // continuation instead.
        PlayPendente = false;
        return PlayResult::FolderMissing;
    }
    ArquivoAtual.clear();
    const QString k = dateKey(day);
    LocalizaArquivo(folder, k + QStringLiteral("*a") + k + QStringLiteral("*.mp3"), true, hour, minute);
    const auto exists = [&] {
        return !ArquivoAtual.isEmpty() && QFileInfo(path(folder)).isFile();
    };
    if (exists()) {
        return PlayResult::Found;
    }
    if (hour == 0 && minute >= 0 && minute <= 10) {
        // Files begun the day before and ended on the chosen day.
        ViradaDia = true;
        const QString p = dateKey(day.addDays(-1));
        LocalizaArquivo(folder, p + QStringLiteral("*a") + k + QStringLiteral("*.mp3"), true, hour, minute);
    }
    if (hour == 23 && minute >= 50 && minute <= 59) {
        // Files begun on the chosen day and ended the next day.
        ViradaDia = true;
        const QString n = dateKey(day.addDays(1));
        LocalizaArquivo(folder, k + QStringLiteral("*a") + n + QStringLiteral("*.mp3"), true, hour, minute);
    }
    if (exists()) {
        return PlayResult::Found;
    }
    PlayPendente = false;
    return PlayResult::NotFound;
}

QString RecordingLookup::findNext(const QString& folder, const QDate& day, std::int64_t durationMs) {
    BaseContador += durationMs / 1000 * 1000;
    ArquivoAtual.clear();
    const QString k = dateKey(day);
    LocalizaArquivo(folder, k + QStringLiteral("*a") + k + QStringLiteral("*.mp3"), false, 0, 0);
    if (!ArquivoAtual.isEmpty() && QFileInfo(path(folder)).isFile()) {
        return path(folder);
    }
    return {};
}

std::int64_t RecordingLookup::startPositionMs(int hour, int minute) {
    std::int64_t difference = HoraEscolhida - InicioArquivo;
    if (PlayPendente) {
        const std::int64_t chosen = chosenTime(hour, minute);
        BaseContador = ((chosen - difference) % kMsPerDay + kMsPerDay) % kMsPerDay;
        if (ViradaDia && hour == 0 && minute >= 0 && minute <= 10) {
            difference = kMidnight - InicioArquivo + HoraEscolhida;
        }
        ViradaDia = false;
    }
    PlayPendente = false;
    if (difference < 0) {
        // A continuation across a gap, or a file that begins after the chosen minute: play it
        // from its beginning, and let the counter show the time its name gives.
        BaseContador = InicioArquivo;
        return 0;
    }
    // Whole minutes of the difference, hours included, so files longer than an hour start right.
    return difference / kMsPerMinute * kMsPerMinute;
}

QString RecordingLookup::counterText(std::int64_t positionMs) const {
    const std::int64_t seconds = (positionMs + 500) / 1000;
    const std::int64_t ms = ((BaseContador + seconds * 1000) % kMsPerDay + kMsPerDay) % kMsPerDay;
    const std::int64_t s = ms / 1000;
    const auto two = [](std::int64_t v) {
        return common::CompletaEsquerda(QString::number(v), u'0', 2);
    };
    return two(s / 3600) + u':' + two(s % 3600 / 60) + u':' + two(s % 60);
}

} // namespace player
