// The player's speed figures. Targets: a lookup in a folder of 30 days x 144 recordings plus
// 100 other files under 5 ms; F10 to the first sound under 300 ms; playing with meters and
// spectrum under 5 % of one core.
// Usage: player_bench [seconds of playing for the CPU figure, default 10]
#include "ProcessStats.h"
#include "RecordingLookup.h"
#include "TfrmToca.h"
#include "Tones.h"
#include "audio/Output.h"
#include "widgets/LedSpinEdit.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// Sorts a copy and takes the element at index size/2, so with an even count it is the upper of the
// two middle values (50 rounds give the 26th smallest); every caller passes a filled vector.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs a local event loop for ms milliseconds, so the window's timers, painting and queued work
// keep going while the bench pauses; a plain sleep would freeze them.
void wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Looks a descendant widget up by object name; gives null when none has that name and type.
template <typename T> T* child(QWidget* w, const char* name) {
    return w->findChild<T*>(QString::fromLatin1(name));
}

} // namespace

int main(int argc, char* argv[]) {
    // Defaults to the offscreen platform so the bench runs without a display, while a platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const int playSeconds = argc > 1 ? std::atoi(argv[1]) : 10;
    QTemporaryDir dir;

    // 1. Lookup in a month of ten-minute recordings and a hundred other files.
    const QString month = dir.filePath(QStringLiteral("month"));
    QDir().mkpath(month);
    // 30 days of 144 ten-minute slots make 4320 names; slot 81 starts at 810 minutes and gives
    // "1330" to "1340", while slot 143 ends at 1440, so its end key is the next day and its end
    // time 1440 % 1440 gives "0000".
    for (int day = 1; day <= 30; ++day) {
        const QString key = player::dateKey(QDate(2012, 11, day));
        for (int slot = 0; slot < 144; ++slot) {
            const int start = slot * 10;
            const int end = start + 10;
            const QString endKey = end == 1440 ? player::dateKey(QDate(2012, 11, day).addDays(1)) : key;
            const QString name = key + QString::asprintf("%02d%02d", start / 60, start % 60) + u'a' + endKey +
                                 QString::asprintf("%02d%02d", end % 1440 / 60, end % 60) +
                                 QStringLiteral(".mp3");
            // Opening for writing creates an empty file, and the temporary QFile closes it at the
            // end of the statement.
            QFile(month + u'/' + name).open(QIODevice::WriteOnly);
        }
    }
    for (int i = 0; i < 100; ++i) {
        QFile(month + QStringLiteral("/other%1.m4a").arg(i)).open(QIODevice::WriteOnly);
    }
    std::vector<double> play;
    std::vector<double> next;
    // Each round builds a new RecordingLookup, so no state held by an earlier one is reused and
    // every round pays the full scan.
    for (int round = 0; round < 50; ++round) {
        player::RecordingLookup lookup;
        QElapsedTimer t;
        t.start();
        // 13:37 on day 15 falls inside that day's 13:30 to 13:40 recording, so the lookup must
        // report Found.
        const auto found = lookup.findForPlay(month, QDate(2012, 11, 15), 13, 37);
        play.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        if (found != player::RecordingLookup::PlayResult::Found) {
            std::fprintf(stderr, "lookup failed\n");
            return 1;
        }
        t.restart();
        lookup.findNext(month, QDate(2012, 11, 15), 600000);
        next.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    std::printf("lookup, 30 days x 144 recordings + 100 others: play %.2f ms median (max %.2f), "
                "continuation %.2f ms median\n",
                median(play), *std::max_element(play.begin(), play.end()), median(next));

    // 2. F10 to the first sound taken by the output, on a ten-minute recording from minute 5.
    const QString rec = dir.filePath(QStringLiteral("rec"));
    QDir().mkpath(rec);
    // A 600 s, 44.1 kHz, 128 kbit/s, 440 Hz tone stands as the ten-minute recording the play
    // starts from.
    if (!testsupport::makeToneMp3((rec + QStringLiteral("/1101120800a1101120810.mp3")).toStdString(), 600.0,
                                  44100, 128, 440.0)) {
        std::fprintf(stderr, "lame failed\n");
        return 1;
    }
    QFile ini(dir.filePath(QStringLiteral("Audivane.ini")));
    ini.open(QIODevice::WriteOnly);
    // The settings file has CR LF lines and points the player's first local folder at the
    // recording's folder.
    ini.write("[URL]\r\nnoStreaming=1\r\nsLocal0=" + rec.toUtf8() + "\r\n");
    ini.close();
    auto output = audio::Output::open(false, {});
    std::printf("output: %s at %d Hz\n", output->silent() ? "silent (no sound device)" : "sound card",
                output->sampleRate());
    player::TfrmToca window(*output, dir.filePath(QStringLiteral("AudivanePlayer")));
    window.setMessageHandler([](const QString& m) { std::fprintf(stderr, "message: %s\n", qPrintable(m)); });
    window.show();
    // Gives the shown window 200 ms of event processing before its controls are set.
    wait(200);
    child<QCalendarWidget>(&window, "Calendario")->setSelectedDate(QDate(2012, 1, 11));
    child<widgets::LedSpinEdit>(&window, "LedHora")->setValue(8);
    child<widgets::LedSpinEdit>(&window, "LedMinuto")->setValue(5);
    std::vector<double> firstSound;
    std::vector<float> probe(64 * 2);
    // Each start polls the output every 200 µs until it hands back at least one frame, giving up
    // after 3 s, so a start that never sounds shows as about 3000 ms.
    for (int round = 0; round < 10; ++round) {
        QElapsedTimer t;
        t.start();
        window.BPlayClick();
        while (window.audioMusicas().latest(probe.data(), 64) == 0 && t.elapsed() < 3000) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        firstSound.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        window.BStopClick();
        // The 50 ms of events after stopping let the stop settle before the next start is timed.
        wait(50);
    }
    std::printf("F10 to first sound: %.1f ms median (max %.1f) over %zu starts\n", median(firstSound),
                *std::max_element(firstSound.begin(), firstSound.end()), firstSound.size());

    // 3. CPU while playing with the meters and the spectrum running.
    window.BPlayClick();
    // Half a second of playing comes before the CPU reading so the start's own cost stays out of
    // the figure.
    wait(500);
    const double cpu0 = bench::cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    // The share divides by the measured wall time, not by playSeconds, since the event loop can
    // run past the asked time.
    wait(playSeconds * 1000);
    const double cpu = bench::cpuSeconds() - cpu0;
    const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;
    std::printf("playing with meters and spectrum: %.2f %% of one core over %.1f s (position %lld ms)\n",
                100.0 * cpu / seconds, seconds, static_cast<long long>(window.audioMusicas().positionMs()));
    window.BStopClick();
    return 0;
}
