// Times CarregaIni and SalvaIni on a settings file of 500 stations (target: under 50 ms
// each); every save rewrites one key of every station. Usage: settings_bench [stations] [rounds]
#include "common/LogMessageSink.h"
#include "config/Settings.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
// Same rule as elsewhere: the upper middle element of a sorted copy, on a filled vector.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main(int argc, char* argv[]) {
    const int stations = argc > 1 ? std::atoi(argv[1]) : 500;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
    QTemporaryDir dir;
    // Bad arguments or no temporary folder give status 2, apart from the status 1 of a failed load
    // or save.
    if (!dir.isValid() || stations < 0 || rounds < 1)
        return 2;
    common::LogMessageSink messages(QStringLiteral("Audivane"));
    const QString path = config::Settings::caminhoPadrao(dir.path());

    {
        config::Settings settings(path, messages, QStringLiteral(","));
        // Loads first, so the stations are appended to whatever CarregaIni sets up from the still
        // absent file.
        settings.CarregaIni();
        for (int i = 0; i < stations; ++i) {
            const QString n = QString::number(i);
            settings.cdsListaUrlTemp.append({QStringLiteral("Rádio Educativa São João número ") + n,
                                             QStringLiteral("http://streaming.example.com.br:8000/radio/") +
                                                 n + QStringLiteral("/live.mp3"),
                                             QStringLiteral("/srv/gravacoes/emissoras/") + n,
                                             QStringLiteral("/mnt/backup/emissoras/") + n,
                                             QStringLiteral("128"), QStringLiteral("44100"),
                                             QStringLiteral("MP3")});
        }
        QString error;
        if (!settings.SalvaIni(&error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }

    std::vector<double> load, save;
    for (int r = 0; r < rounds; ++r) {
        // A new object each round, so every load starts from nothing and reads the whole file.
        config::Settings settings(path, messages, QStringLiteral(","));
        QElapsedTimer t;
        t.start();
        settings.CarregaIni();
        load.push_back(t.nsecsElapsed() / 1e6);
        // Status 1 when the load did not return every station written above.
        if (settings.cdsListaUrlTemp.count() != stations)
            return 1;
        // A save writes only what changed: every station's description changes, so that each
        // round re-reads the file and rewrites a key of every station.
        for (qsizetype i = 0; i < settings.cdsListaUrlTemp.count(); ++i) {
            config::Station s = settings.cdsListaUrlTemp.at(i);
            // The text carries the round number, so each round's save differs from the last one
            // and must rewrite every station.
            s.Descricao = QStringLiteral("Rádio Educativa São João número %1, volta %2").arg(i).arg(r);
            settings.cdsListaUrlTemp.replace(i, s);
        }
        t.restart();
        if (!settings.SalvaIni())
            return 1;
        save.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("stations %d, file %lld bytes, %d rounds\n", stations, QFileInfo(path).size(), rounds);
    std::printf("CarregaIni: median %.2f ms, max %.2f ms\n", median(load),
                *std::max_element(load.begin(), load.end()));
    std::printf("SalvaIni:   median %.2f ms, max %.2f ms (includes fsync)\n", median(save),
                *std::max_element(save.begin(), save.end()));
    // Status 0 only when both medians are under 50 ms, so a script can take the run as pass or
    // fail.
    return median(load) < 50 && median(save) < 50 ? 0 : 1;
}
