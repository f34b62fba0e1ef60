// The engine on the real sound layer, the real encoders and the loopback Icecast server, with a
// clock that runs 10 times faster than real time (a one-minute file lasts six real seconds).

#include "Bancada.h"
#include "LoopbackEngineTest.h"
#include "Programa.h"

#include "engine/ArquivoGravacao.h"
#include "engine/SoundSystemLayer.h"
#include "storage/LimpezaPastas.h"

#include "LoopbackFixture.h"
#include "MuteServer.h"
#include "QtPrinters.h"
#include "audio/SoundSystem.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <ostream>
#include <vector>

using namespace engine;

namespace {

// How much faster than real time the engine's clock runs. A cut takes a fraction of a real
// second (several under ThreadSanitizer or on a busy machine), and a file's end minute, taken
// when its cut begins, must still meet the next file's start minute, taken when it ends.
#if defined(__SANITIZE_THREAD__)
constexpr double kVelocidade = 5.0;
constexpr qint64 kPrazoParadaMs = 10'000;
#else
constexpr double kVelocidade = 10.0;
// A stop ends this soon, whatever the network does.
constexpr qint64 kPrazoParadaMs = 5'000;
#endif

class MotorFixtureTest : public LoopbackEngineTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LoopbackEngineTest::SetUp());
        // The recorder program runs from the program folder, beside its "Encoders".
        ASSERT_TRUE(QFile::copy(binDir() + QStringLiteral("/Audivane"), recorder()));
    }

    QString recorder() const { return programa() + QStringLiteral("/Audivane"); }
};

} // namespace

TEST_F(MotorFixtureTest, FourFormatsRecordCutAndCopyWhileOneStationStaysOffline) {
    SoundSystemLayer camada(som);
    const QStringList nomes{"mp3", "ogg", "opus", "aac"};
    Bancada b(config({estacao(QStringLiteral("mp3"), servidores.url("MP3"), "MP3"),
                      estacao(QStringLiteral("ogg"), servidores.url("OGG"), "OGG"),
                      estacao(QStringLiteral("opus"), servidores.url("OPUS"), "OPUS", "48000"),
                      estacao(QStringLiteral("aac"), servidores.url("AAC"), "AAC"),
                      estacao(QStringLiteral("fora"), servidores.url("REFUSED"), "MP3")}),
              camada, kVelocidade);
    b.antesDeDestruir = [this] {
        som.free();
    };
    b.chama(&Motor::BDesativarClick);
    ASSERT_TRUE(espera([&] { return b.motor->Gravando() && !b.motor->ocupado(); }, 30'000));
    const auto lista = b.motor->lista().copia();
    ASSERT_EQ(lista.size(), 5u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(lista[static_cast<std::size_t>(i)].Conectado) << i;
        EXPECT_TRUE(
            lista[static_cast<std::size_t>(i)].Arquivo.startsWith(pasta(nomes[i]) + QLatin1Char('/')));
    }
    EXPECT_FALSE(lista[4].Conectado);
    EXPECT_EQ(lista[4].HandleID, 0u);
    EXPECT_TRUE(b.motor->timerReconectandoAtivo());

    // Two cuts of every station (a minute is two real seconds), then stop.
    ASSERT_TRUE(espera(
        [&] {
            for (const QString& n : nomes)
                if (finais(pasta(n)).size() < 2)
                    return false;
            return true;
        },
        90'000));
    b.chama(&Motor::BDesativarClick);
    ASSERT_TRUE(espera([&] { return !b.motor->ocupado(); }, 30'000));

    for (const QString& n : nomes) {
        SCOPED_TRACE(n.toStdString());
        EXPECT_TRUE(provisorios(pasta(n)).isEmpty());
        const QStringList f = finais(pasta(n));
        // The file cut by the stop may be tiny and go with the clean-up that follows a stop.
        ASSERT_GE(f.size(), 2);
        for (int i = 0; i < f.size(); ++i) {
            const QString caminho = pasta(n) + QLatin1Char('/') + f[i];
            if (i == f.size() - 1 && !QFileInfo::exists(caminho))
                continue; // the tiny file cut by the stop, gone with the clean-up since the listing
            EXPECT_TRUE(f[i].endsWith(ExtensaoFormato(n.toUpper()))) << f[i].toStdString();
            EXPECT_EQ(le(caminho), le(pasta(n) + QStringLiteral("-backup/") + f[i])) << f[i].toStdString();
            // Every file decodes; all but the last (cut by the stop) hold about a real second or more.
            const double segundos = segundosDecodificados(caminho);
            EXPECT_GE(segundos, 0.0) << f[i].toStdString();
            if (i + 1 < f.size()) {
                EXPECT_GT(segundos, 1.0) << f[i].toStdString();
            }
            if (i + 1 < f.size()) {
                EXPECT_EQ(f[i].mid(11, 10), f[i + 1].left(10)) << "consecutive files join";
            }
        }
    }
    EXPECT_TRUE(QDir(pasta(QStringLiteral("fora"))).entryList(QDir::Files).isEmpty());
}

TEST_F(MotorFixtureTest, SourceStoppedThenBackGetsANewFile) {
    SoundSystemLayer camada(som);
    const std::string url = servidores.startSource("engine_queda", "mp3");
    ASSERT_FALSE(url.empty());
    Bancada b(config({estacao(QStringLiteral("queda"), url, "MP3")}), camada, kVelocidade);
    b.antesDeDestruir = [this] {
        som.free();
    };
    b.chama(&Motor::BDesativarClick);
    ASSERT_TRUE(espera([&] { return b.motor->Gravando() && !b.motor->ocupado(); }, 30'000));
    const TRadio antes = *b.motor->lista().entrada(0);
    ASSERT_TRUE(antes.Conectado);

    ASSERT_TRUE(servidores.stopSource("engine_queda"));
    ASSERT_TRUE(espera([&] { return !b.motor->lista().entrada(0)->Conectado; }, 30'000));
    b.motor->aguardaTrabalhador();
    EXPECT_FALSE(QFile::exists(antes.Arquivo));
    EXPECT_GE(finais(pasta(QStringLiteral("queda"))).size(), 1);
    EXPECT_TRUE(b.motor->timerReconectandoAtivo());

    ASSERT_FALSE(servidores.startSource("engine_queda", "mp3").empty());
    ASSERT_TRUE(espera([&] { return b.motor->lista().entrada(0)->Conectado; }, 30'000));
    const TRadio volta = *b.motor->lista().entrada(0);
    EXPECT_NE(volta.HandleID, antes.HandleID);
    EXPECT_TRUE(espera([&] { return QFile::exists(volta.Arquivo); }, 5000));
    // Stop in a later minute than the new file's start: a file that starts and ends in the
    // minute of an earlier closed file would meet its name (kept provisional and logged).
    ASSERT_TRUE(espera([&] { return DataHoraArquivo(b.relogio.now()) > volta.TempoInicio; }, 30'000));
    b.chama(&Motor::BDesativarClick);
    ASSERT_TRUE(espera([&] { return !b.motor->ocupado(); }, 30'000));
    EXPECT_TRUE(provisorios(pasta(QStringLiteral("queda"))).isEmpty());
    servidores.stopSource("engine_queda");
}

TEST_F(MotorFixtureTest, GoodStationsRecordAndCutOnTimeBesideServersThatNeverAnswer) {
    SoundSystemLayer camada(som);
    const testsupport::MuteServer mudo;
    ASSERT_FALSE(mudo.url().empty());
    // The stations that never answer come first: nothing may wait for them.
    const QStringList boas{"mp3a", "ogg", "mp3b"};
    Bancada b(config({estacao(QStringLiteral("mudo"), mudo.url(), "MP3"),
                      estacao(QStringLiteral("mp3a"), servidores.url("MP3"), "MP3"),
                      estacao(QStringLiteral("fora"), servidores.url("REFUSED"), "MP3"),
                      estacao(QStringLiteral("silencio"), servidores.url("SILENT"), "MP3"),
                      estacao(QStringLiteral("ogg"), servidores.url("OGG"), "OGG"),
                      estacao(QStringLiteral("mp3b"), servidores.url("MP3"), "MP3")}),
              camada, kVelocidade);
    b.antesDeDestruir = [this] {
        som.free(); // also ends the opens still waiting
    };
    QElapsedTimer real;
    real.start();
    b.chama(&Motor::BDesativarClick);

    // Every good station records (its first file appears) while the silent ones are still
    // being opened: their servers get 15 s.
    std::map<QString, qint64> gravandoDesde;
    ASSERT_TRUE(espera(
        [&] {
            for (const QString& n : boas)
                if (!gravandoDesde.count(n) && provisorios(pasta(n)).size() == 1)
                    gravandoDesde[n] = real.elapsed();
            return gravandoDesde.size() == static_cast<std::size_t>(boas.size());
        },
        30'000));
    EXPECT_FALSE(b.logContem(QStringLiteral("*OFFLINE* Rádio: mudo")));
    EXPECT_FALSE(b.logContem(QStringLiteral("*OFFLINE* Rádio: silencio")));
    EXPECT_FALSE(b.motor->lista().entrada(0)->Conectado);

    // Three cuts of every good station while reconnection passes run. The real moment each
    // provisional file appears is noted: a cut's next file starts as soon as the last one's
    // encoder has finished.
    std::map<QString, std::map<QString, qint64>> apareceu; // station, provisional name: ms
    ASSERT_TRUE(espera(
        [&] {
            bool prontas = true;
            for (const QString& n : boas) {
                for (const QString& p : provisorios(pasta(n)))
                    apareceu[n].emplace(p, real.elapsed());
                if (finais(pasta(n)).size() < 3 || apareceu[n].size() < 4)
                    prontas = false;
            }
            return prontas;
        },
        120'000));
    EXPECT_TRUE(b.logContem(QStringLiteral("Tentando Reconectar na Rádio: fora")));

    // The stop: every file named within the time allowed, whatever the silent servers do.
    const qint64 paradaEm = real.elapsed();
    b.chama(&Motor::BDesativarClick);
    ASSERT_TRUE(espera([&] { return !b.motor->ocupado(); }, 60'000));
    EXPECT_LT(real.elapsed() - paradaEm, kPrazoParadaMs);
    EXPECT_EQ(som.statistics().droppedEncoderFrames, 0u);

    const double duracao = 60.0 / kVelocidade; // real seconds of sound in a file
    for (const QString& n : boas) {
        SCOPED_TRACE(n.toStdString());
        EXPECT_TRUE(provisorios(pasta(n)).isEmpty());
        const QStringList f = finais(pasta(n));
        ASSERT_GE(f.size(), 3);
        double total = 0;
        for (int i = 0; i < f.size(); ++i) {
            const double s = segundosDecodificados(pasta(n) + QLatin1Char('/') + f[i]);
            total += std::max(0.0, s);
            if (i + 1 < f.size()) {
                EXPECT_EQ(f[i].mid(11, 10), f[i + 1].left(10)) << "consecutive files join";
            }
            // The server sends several seconds at once on connecting (sound from before the
            // record command); on a busy machine they are decoded over the first files, which
            // then hold more than their time. Never less: the cut between two files loses
            // nothing and comes on time (below).
            if (i > 0 && i + 1 < f.size()) {
                EXPECT_GE(s, duracao - 1.0) << f[i].toStdString();
            }
        }
        // No sound lost: the files hold all that was recorded, from the first file to the stop.
        EXPECT_GE(total, static_cast<double>(paradaEm - gravandoDesde[n]) / 1000.0 - 1.0);

        // The cuts on time, while the passes for the silent stations run: from one rotation's
        // next file to the next one's, the file length plus the time the rotation took (the
        // timer starts again when every station's encoder has finished, under a second here).
        // A rotation waiting behind a pass (15 s for each silent server) would come far later.
        std::vector<qint64> inicios; // ms, in the order of the names (their start minutes)
        for (const auto& [nome, ms] : apareceu[n])
            inicios.push_back(ms);
        ASSERT_GE(inicios.size(), 4u) << "the first file and three rotations' next files";
        for (std::size_t k = 2; k < inicios.size(); ++k) {
            const double intervalo = static_cast<double>(inicios[k] - inicios[k - 1]) / 1000.0;
            EXPECT_GE(intervalo, duracao - 0.5) << "rotation " << k;
            EXPECT_LE(intervalo, duracao + 1.5) << "rotation " << k;
        }
    }
}

namespace {

// Waits until the folder's provisional file holds sound: more than the clean-up after a stop
// takes for an empty file and deletes.
bool somGravado(const QString& local) {
    return espera(
        [&] {
            const QStringList p = provisorios(local);
            return p.size() == 1 &&
                   QFileInfo(local + QLatin1Char('/') + p[0]).size() > storage::TamanhoArquivoPequeno;
        },
        30'000);
}

QString escreveIni(const QString& caminho, const QString& url, const QString& local) {
    QFile f(caminho);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(QStringLiteral("[Configuracao]\r\nsAutoGravar=N\r\niTempoGravar=1\r\niTempoEspera2=50\r\n"
                           "[URL]\r\nnoStreaming=1\r\nsDescricao0=Demo\r\nsUrl0=%1\r\nsLocal0=%2\r\n"
                           "sBitrate0=64\r\nsSamplerate0=44100\r\nsFormato0=MP3\r\n")
                .arg(url, local)
                .toUtf8());
    return caminho;
}

} // namespace

TEST_F(MotorFixtureTest, HeadlessRecordsStopsOnSigtermAndRestartsOnTheWatchdog) {
    const QString local = tmp.filePath(QStringLiteral("headless"));
    const QString ini = escreveIni(tmp.filePath(QStringLiteral("A.ini")),
                                   QString::fromStdString(servidores.url("MP3")), local);
    ASSERT_FALSE(ini.isEmpty());
    const QByteArray escrito = le(ini);

    // SIGTERM: every file named, exit 0; nothing changed in the settings, so their file stays
    // as it was written.
    Programa p(recorder(), {QStringLiteral("--headless"), QStringLiteral("--ini"), ini,
                            QStringLiteral("--assume-online")});
    ASSERT_TRUE(p.iniciado());
    ASSERT_TRUE(espera([&] { return provisorios(local).size() == 1; }, 30'000)) << p.saida().toStdString();
    ASSERT_TRUE(somGravado(local)) << p.saida().toStdString();
    p.sinal(SIGTERM);
    ASSERT_TRUE(p.espera(30'000));
    const QByteArray saida = p.saida();
    EXPECT_TRUE(p.saiuNormalmente());
    EXPECT_EQ(p.codigoSaida(), 0) << saida.toStdString();
    EXPECT_TRUE(provisorios(local).isEmpty());
    EXPECT_EQ(finais(local).size(), 1);
    EXPECT_TRUE(saida.contains("> ENCODE CMD: ")) << saida.toStdString();
    EXPECT_EQ(le(ini), escrito);

    // The watchdog, with a limit any process passes and the clock 40 times faster: the first
    // check (75 s) stops recording, names the file and ends for a restart with "S".
    const QString localW = tmp.filePath(QStringLiteral("watchdog"));
    const QString iniW = escreveIni(tmp.filePath(QStringLiteral("W.ini")),
                                    QString::fromStdString(servidores.url("MP3")), localW);
    Programa w(recorder(),
               {QStringLiteral("--headless"), QStringLiteral("--ini"), iniW,
                QStringLiteral("--assume-online"), QStringLiteral("--clock-speed"), QStringLiteral("40"),
                QStringLiteral("--memory-limit-kib"), QStringLiteral("1")},
               Programa::Erros::JuntoComSaida, {QStringLiteral("AUDIVANE_RESTART_BY_SUPERVISOR=1")});
    ASSERT_TRUE(w.espera(60'000));
    const QByteArray saidaW = w.saida();
    EXPECT_EQ(w.codigoSaida(), 0) << saidaW.toStdString();
    EXPECT_TRUE(saidaW.contains("Reiniciando: --headless --ini " + iniW.toUtf8() +
                                " --assume-online --clock-speed 40 --memory-limit-kib 1 S"))
        << saidaW.toStdString();
    EXPECT_TRUE(provisorios(localW).isEmpty());
    EXPECT_GE(finais(localW).size(), 1);
    // The restart went into the error log of the program's own folder.
    EXPECT_TRUE(le(programa() + QStringLiteral("/Erros.log")).contains("Reiniciando sistema"));
}

TEST_F(MotorFixtureTest, AfterACrashTheNextStartNamesTheLeftoverFile) {
    const QString local = tmp.filePath(QStringLiteral("queda-brusca"));
    const QString ini = escreveIni(tmp.filePath(QStringLiteral("C.ini")),
                                   QString::fromStdString(servidores.url("MP3")), local);
    Programa p(recorder(), {QStringLiteral("--headless"), QStringLiteral("--ini"), ini,
                            QStringLiteral("--assume-online")});
    ASSERT_TRUE(p.iniciado());
    ASSERT_TRUE(espera([&] { return provisorios(local).size() == 1; }, 30'000));
    ASSERT_TRUE(somGravado(local)) << p.saida().toStdString();
    p.sinal(SIGKILL); // no chance to close anything
    ASSERT_TRUE(p.espera(10'000));
    const QString deixado = provisorios(local).value(0);
    ASSERT_FALSE(deixado.isEmpty());
    const QDateTime modificado = QFileInfo(local + QLatin1Char('/') + deixado).lastModified();

    // The next start (clock 40 times faster) finds it untouched for two minutes and names it
    // with its last-modification minute as the end. The station is unreachable this time, so
    // that no new file of the same minutes can meet it.
    const QString ini2 = escreveIni(tmp.filePath(QStringLiteral("C2.ini")),
                                    QString::fromStdString(servidores.url("REFUSED")), local);
    Programa q(recorder(),
               {QStringLiteral("--headless"), QStringLiteral("--ini"), ini2,
                QStringLiteral("--assume-online"), QStringLiteral("--clock-speed"), QStringLiteral("40")});
    ASSERT_TRUE(q.iniciado());
    const QString esperado =
        StampProvisorio(deixado) + QLatin1Char('a') + DataHoraArquivo(modificado) + QStringLiteral(".mp3");
    EXPECT_TRUE(espera([&] { return QFile::exists(local + QLatin1Char('/') + esperado); }, 20'000))
        << finais(local).join(QLatin1Char(' ')).toStdString();
    q.sinal(SIGTERM);
    ASSERT_TRUE(q.espera(30'000));
    EXPECT_EQ(q.codigoSaida(), 0) << q.saida().toStdString();
    EXPECT_TRUE(provisorios(local).isEmpty());
}
