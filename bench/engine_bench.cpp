// N stations of one loopback MP3 stream (128 kbit/s), recorded into one-minute files with the
// clock running X times faster: the time from the record command until every station records,
// one rotation of all of them, whether any sound was lost across the cut (decoded length of
// each station's files against the time it recorded), and our process's CPU per station.
//
//   python3 tests/fixture/loopback.py --dir /tmp/fx start
//   build/bench/engine_bench "$(sed -n 's/^AUDIVANE_FIXTURE_MP3=//p' /tmp/fx/fixture.env)" [N=100] [X=10]
//   [W=2]
//
// The steady CPU is read over W real seconds, from 1.5 s after every station records; a
// window that ends before the first cut (W + 1.5 < 60 / X - 1) holds no rotation.
//   python3 tests/fixture/loopback.py --dir /tmp/fx stop

#include "engine/Motor.h"
#include "engine/SoundSystemLayer.h"

#include "audio/SoundSystem.h"
#include "common/Process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <sys/resource.h>
#include <thread>

namespace {

double cpuSegundos() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double segundosDecodificados(const QString& arquivo) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-i"), arquivo,
             QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("44100"),
             QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-")});
    if (!p.waitForFinished(60'000))
        return -1;
    return static_cast<double>(p.readAllStandardOutput().size()) / (2.0 * 44100.0);
}

bool espera(const std::function<bool()>& cond, int limiteMs) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > limiteMs)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    common::prepareAllocator(); // as the recorder does, first thing
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: engine_bench MP3_URL [N=100] [X=10] [W=2]\n");
        return 2;
    }
    const QString url = QString::fromLocal8Bit(argv[1]);
    const int n = argc > 2 ? std::atoi(argv[2]) : 100;
    const double x = argc > 3 ? std::atof(argv[3]) : 10.0;
    const double janela = argc > 4 ? std::atof(argv[4]) : 2.0;
    const QString bin = QString::fromLocal8Bit(qgetenv("AUDIVANE_BIN_DIR")).isEmpty()
                            ? QCoreApplication::applicationDirPath() + QStringLiteral("/../bin")
                            : QString::fromLocal8Bit(qgetenv("AUDIVANE_BIN_DIR"));

    QTemporaryDir tmp;
    engine::ConfiguracaoMotor c;
    for (int i = 0; i < n; ++i) {
        engine::Estacao e;
        e.Descricao = QStringLiteral("Estacao %1").arg(i);
        e.Caminho = url;
        e.Local = tmp.filePath(QString::number(i));
        e.Bitrate = QStringLiteral("128");
        e.Samplerate = QStringLiteral("44100");
        e.Formato = QStringLiteral("MP3");
        QDir().mkpath(e.Local);
        c.cdsListaUrl.push_back(e);
    }
    c.pastaPrograma = bin;
    c.iTempoGravar = 1;

    audio::SoundSystem som;
    audio::Settings s;
    s.forceSilentOutput = true;
    if (!som.init(s))
        return 1;
    engine::SoundSystemLayer camada(som);
    storage::AcceleratedClock relogio(x);
    std::mutex m;
    qint64 difRotacao = -1;
    engine::Motor* motor = new engine::Motor(c, camada, relogio, {});
    QObject::connect(
        motor, &engine::Motor::AdicionaLog, motor,
        [&](const QString& t) {
            if (t.contains(QStringLiteral("[ StopGravacaoTodos T1]"))) {
                std::lock_guard l(m);
                difRotacao = t.section(QStringLiteral("[DIF] = "), 1).toLongLong();
            }
        },
        Qt::DirectConnection);
    QThread thread;
    motor->moveToThread(&thread);
    thread.start();
    QMetaObject::invokeMethod(motor, &engine::Motor::inicia, Qt::BlockingQueuedConnection);

    QElapsedTimer t;
    t.start();
    QMetaObject::invokeMethod(motor, &engine::Motor::BDesativarClick, Qt::BlockingQueuedConnection);
    if (!espera([&] { return motor->Gravando() && !motor->ocupado(); }, 300'000))
        return 1;
    const double inicio = static_cast<double>(t.elapsed()) / 1000.0;
    int conectadas = 0;
    for (const auto& r : motor->lista().copia())
        conectadas += r.Conectado ? 1 : 0;
    const double gravandoDesde = static_cast<double>(t.elapsed()) / 1000.0;

    // Steady CPU over the window, once the servers' bursts on connecting are decoded.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const double cpu0 = cpuSegundos();
    QElapsedTimer tc;
    tc.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long long>(janela * 1000.0)));
    const double cpuPorEstacao = (cpuSegundos() - cpu0) / (static_cast<double>(tc.elapsed()) / 1000.0) / n;

    if (!espera(
            [&] {
                std::lock_guard l(m);
                return difRotacao >= 0;
            },
            120'000))
        return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    QMetaObject::invokeMethod(motor, &engine::Motor::BDesativarClick, Qt::BlockingQueuedConnection);
    const double paradaEm = static_cast<double>(t.elapsed()) / 1000.0;
    espera([&] { return !motor->ocupado(); }, 300'000);
    const auto stats = som.statistics();
    som.free();
    QMetaObject::invokeMethod(
        motor, [motor] { delete motor; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();

    // Sound per station: the files' decoded length against the time it recorded.
    double piorFalta = -1e9;
    double somaFalta = 0;
    int arquivos = 0;
    for (int i = 0; i < n; ++i) {
        double total = 0;
        for (const QString& f : QDir(tmp.filePath(QString::number(i))).entryList(QDir::Files)) {
            total += segundosDecodificados(tmp.filePath(QString::number(i)) + QLatin1Char('/') + f);
            ++arquivos;
        }
        const double falta = (paradaEm - gravandoDesde) - total;
        piorFalta = std::max(piorFalta, falta);
        somaFalta += falta;
    }
    std::printf("stations %d (connected %d), clock x%.0f\n", n, conectadas, x);
    std::printf("record command -> every station recording: %.2f s\n", inicio);
    std::printf("rotation of all stations: %.2f s real (%lld clock ms)\n",
                static_cast<double>(difRotacao) / x / 1000.0, static_cast<long long>(difRotacao));
    std::printf("our CPU per station over %.0f s: %.2f %% of a core (%.2f ms per second of audio)\n", janela,
                cpuPorEstacao * 100.0, cpuPorEstacao * 1000.0);
    std::printf("files %d; recorded span minus decoded sound per station (> 0: sound lost): mean %.3f s, "
                "worst %.3f s\n",
                arquivos, somaFalta / n, piorFalta);
    std::printf("encoder frames dropped: %llu\n",
                static_cast<unsigned long long>(stats.droppedEncoderFrames));
    return 0;
}
