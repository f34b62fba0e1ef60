// N stations of one loopback MP3 stream (128 kbit/s), DEAD of them (spread among the others)
// pointing at a server that accepts the connection and never answers, recorded into one-minute
// files with the clock running X times faster for R real seconds, then stopped:
// - the time from the record command until every good station records;
// - how late each rotation of the good stations began while reconnection passes ran, against
//   its tick's due time (one file length after the previous rotation ended);
// - each rotation's length (the slowest encoder's backlog, not the sum of all);
// - the stop: from the command until every file is named and copied to its backup folder;
// - whether sound was lost (decoded length of each good station's files against the time it
//   recorded), frames dropped, and the log lines about drops per real minute;
// - our process's CPU per station over W real seconds.
//
//   python3 tests/fixture/loopback.py --dir /tmp/fx start
//   build/bench/engine_bench "$(sed -n 's/^AUDIVANE_FIXTURE_MP3=//p' /tmp/fx/fixture.env)"
//       [N=100] [X=10] [W=2] [DEAD=0] [R=20] [DECODE=1]
//   python3 tests/fixture/loopback.py --dir /tmp/fx stop
//
// The steady CPU is read over W real seconds, from 1.5 s after every good station records.
// Past the machine's capacity (e.g. N=130 X=1 R=150 DECODE=0) the encoders' queues fill and
// drop sound: the stop then lasts the slowest backlog.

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

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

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

// Accepts connections (into the listening queue) and never answers; 0 when it cannot listen.
int servidorMudo(int& fd) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4096) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0)
        return 0;
    return ntohs(a.sin_port);
}

struct Linha {
    qint64 real; // ms since the record command
    QString texto;
};

} // namespace

int main(int argc, char* argv[]) {
    common::prepareAllocator(); // as the recorder does, first thing
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: engine_bench MP3_URL [N=100] [X=10] [W=2] [DEAD=0] [R=20] [DECODE=1]\n");
        return 2;
    }
    const QString url = QString::fromLocal8Bit(argv[1]);
    const int n = argc > 2 ? std::atoi(argv[2]) : 100;
    const double x = argc > 3 ? std::atof(argv[3]) : 10.0;
    const double janela = argc > 4 ? std::atof(argv[4]) : 2.0;
    const int mortas = argc > 5 ? std::clamp(std::atoi(argv[5]), 0, n) : 0;
    const double duracao = argc > 6 ? std::atof(argv[6]) : 20.0;
    const bool decodifica = argc > 7 ? std::atoi(argv[7]) != 0 : true;
    const QString bin = QString::fromLocal8Bit(qgetenv("AUDIVANE_BIN_DIR")).isEmpty()
                            ? QCoreApplication::applicationDirPath() + QStringLiteral("/../bin")
                            : QString::fromLocal8Bit(qgetenv("AUDIVANE_BIN_DIR"));

    int fdMudo = -1;
    const int porta = mortas > 0 ? servidorMudo(fdMudo) : 0;
    if (mortas > 0 && porta == 0)
        return 1;
    const QString urlMuda = QStringLiteral("http://127.0.0.1:%1/stream").arg(porta);

    QTemporaryDir tmp;
    engine::ConfiguracaoMotor c;
    std::vector<bool> morta(static_cast<std::size_t>(n), false);
    for (int k = 0; k < mortas; ++k)
        morta[static_cast<std::size_t>(k * n / mortas)] = true; // spread among the good ones
    for (int i = 0; i < n; ++i) {
        engine::Estacao e;
        e.Descricao = QStringLiteral("Estacao %1").arg(i);
        e.Caminho = morta[static_cast<std::size_t>(i)] ? urlMuda : url;
        e.Local = tmp.filePath(QString::number(i));
        e.Backup = tmp.filePath(QString::number(i) + QStringLiteral("-b"));
        e.Bitrate = QStringLiteral("128");
        e.Samplerate = QStringLiteral("44100");
        e.Formato = QStringLiteral("MP3");
        QDir().mkpath(e.Local);
        QDir().mkpath(e.Backup);
        c.cdsListaUrl.push_back(e);
    }
    c.pastaPrograma = bin;
    c.iTempoGravar = 1;

    audio::SoundSystem som;
    audio::Settings s;
    s.forceSilentOutput = true;
    if (!som.init(s))
        return 1;
    std::mutex m;
    QElapsedTimer t;
    std::vector<Linha> linhas;     // the engine's log, timed
    std::vector<qint64> quedasSom; // the sound layer's lines about drops
    som.setLogCallback([&](const std::string& l) {
        if (l.find("is falling behind") != std::string::npos ||
            l.find("were not recorded") != std::string::npos) {
            std::lock_guard g(m);
            quedasSom.push_back(t.elapsed());
        }
    });
    engine::SoundSystemLayer camada(som);
    storage::AcceleratedClock relogio(x);
    engine::Motor* motor = new engine::Motor(c, camada, relogio, {});
    QObject::connect(
        motor, &engine::Motor::AdicionaLog, motor,
        [&](const QString& l) {
            if (l.contains(QStringLiteral("StopGravacao")) || l.contains(QStringLiteral("SOBRECARGA")) ||
                l.contains(QStringLiteral("CAPACIDADE")) ||
                l.contains(QStringLiteral("Tentando Reconectar"))) {
                std::lock_guard g(m);
                linhas.push_back({t.elapsed(), l});
            }
        },
        Qt::DirectConnection);
    QThread thread;
    motor->moveToThread(&thread);
    thread.start();
    QMetaObject::invokeMethod(motor, &engine::Motor::inicia, Qt::BlockingQueuedConnection);

    t.start();
    QMetaObject::invokeMethod(motor, &engine::Motor::BDesativarClick, Qt::BlockingQueuedConnection);
    const auto boasGravando = [&] {
        const auto l = motor->lista().copia();
        if (static_cast<int>(l.size()) != n)
            return false;
        for (int i = 0; i < n; ++i)
            if (!morta[static_cast<std::size_t>(i)] && !l[static_cast<std::size_t>(i)].Conectado)
                return false;
        return true;
    };
    if (!espera(boasGravando, 300'000))
        return 1;
    const double gravandoDesde = static_cast<double>(t.elapsed()) / 1000.0;

    // Steady CPU over the window, once the servers' bursts on connecting are decoded.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const double cpu0 = cpuSegundos();
    QElapsedTimer tc;
    tc.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long long>(janela * 1000.0)));
    const double cpuPorEstacao = (cpuSegundos() - cpu0) / (static_cast<double>(tc.elapsed()) / 1000.0) / n;

    espera([&] { return static_cast<double>(t.elapsed()) / 1000.0 >= duracao; }, 3'600'000);
    const double paradaEm = static_cast<double>(t.elapsed()) / 1000.0;
    // Drops while recording, counted on the open channels (the layer's total loses what a
    // channel dropped once it is freed).
    const auto stats = som.statistics();
    QElapsedTimer tp;
    tp.start();
    QMetaObject::invokeMethod(motor, &engine::Motor::BDesativarClick, Qt::BlockingQueuedConnection);
    espera([&] { return !motor->ocupado(); }, 600'000);
    const double parada = static_cast<double>(tp.elapsed()) / 1000.0;
    som.free();
    QMetaObject::invokeMethod(
        motor, [motor] { delete motor; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    if (fdMudo >= 0)
        ::close(fdMudo);

    // Rotations: when each began closing against when it was due, and how long each lasted.
    // Its tick is due one file length (less 800 ms) after the record command, then one file
    // length (plus iTempoEspera1 per station) after the previous rotation ended.
    const auto real = [x](double clockMs) {
        return static_cast<qint64>(clockMs / x);
    };
    qint64 fimAnterior = -1;
    qint64 piorAtraso = 0;
    int rotacoes = 0;
    qint64 piorRotacao = 0;
    int passes = 0;
    int linhasSobrecarga = 0;
    QString capacidade;
    for (const Linha& l : linhas) {
        if (l.texto.contains(QStringLiteral("[ StopGravacaoTodos T1]"))) {
            // The rotation's (or the stop's) end: T1..T2 in clock ms.
            const qint64 dif = l.texto.section(QStringLiteral("[DIF] = "), 1).toLongLong();
            if (l.real / 1000.0 < paradaEm) {
                ++rotacoes;
                piorRotacao = std::max(piorRotacao, dif);
                const qint64 inicio = l.real - static_cast<qint64>(static_cast<double>(dif) / x);
                const qint64 devido =
                    fimAnterior < 0 ? real(60'000 - 800) : fimAnterior + real(60'000.0 + c.iTempoEspera1 * n);
                piorAtraso = std::max(piorAtraso, inicio - devido);
                fimAnterior = l.real;
            }
        } else if (l.texto.contains(QStringLiteral("Tentando Reconectar"))) {
            ++passes;
        } else if (l.texto.contains(QStringLiteral("SOBRECARGA"))) {
            ++linhasSobrecarga;
            std::printf("%.0f s: %s\n", static_cast<double>(l.real) / 1000.0, l.texto.toUtf8().constData());
        } else if (l.texto.contains(QStringLiteral("CAPACIDADE"))) {
            capacidade = l.texto;
        }
    }

    // Sound per good station: the files' decoded length against the time it recorded.
    double piorFalta = -1e9;
    double somaFalta = 0;
    int arquivos = 0;
    int boas = 0;
    if (decodifica) {
        for (int i = 0; i < n; ++i) {
            if (morta[static_cast<std::size_t>(i)])
                continue;
            ++boas;
            double total = 0;
            for (const QString& f : QDir(tmp.filePath(QString::number(i))).entryList(QDir::Files)) {
                total += segundosDecodificados(tmp.filePath(QString::number(i)) + QLatin1Char('/') + f);
                ++arquivos;
            }
            const double falta = (paradaEm - gravandoDesde) - total;
            piorFalta = std::max(piorFalta, falta);
            somaFalta += falta;
        }
    }
    const double minutos = std::max(1.0, paradaEm + parada) / 60.0;
    std::printf("stations %d (%d never answer), clock x%.0f, %.0f s recorded\n", n, mortas, x, paradaEm);
    std::printf("record command -> every good station recording: %.2f s\n", gravandoDesde);
    std::printf(
        "rotations %d while %d reconnection tries ran; latest cut %.2f s late; longest rotation %.2f s\n",
        rotacoes, passes, static_cast<double>(piorAtraso) / 1000.0,
        static_cast<double>(piorRotacao) / x / 1000.0);
    std::printf("stop command -> every file named and copied: %.2f s\n", parada);
    std::printf("our CPU per station over %.0f s: %.2f %% of a core (%.2f ms per second of audio)\n", janela,
                cpuPorEstacao * 100.0, cpuPorEstacao * 1000.0);
    if (decodifica)
        std::printf(
            "files %d; recorded span minus decoded sound per good station (> 0: sound lost): mean %.3f s, "
            "worst %.3f s\n",
            arquivos, somaFalta / std::max(1, boas), piorFalta);
    std::printf("encoder frames dropped while recording: %llu (%.1f s of sound)\n",
                static_cast<unsigned long long>(stats.droppedEncoderFrames),
                static_cast<double>(stats.droppedEncoderFrames) / 44100.0);
    std::printf("log lines about drops per real minute: engine %.1f, sound layer %.1f\n",
                linhasSobrecarga / minutos, static_cast<double>(quedasSom.size()) / minutos);
    if (!capacidade.isEmpty())
        std::printf("%s\n", capacidade.toUtf8().constData());
    return 0;
}
