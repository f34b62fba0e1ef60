// The recorder killed outright (SIGKILL, a crash, the kernel's out-of-memory killer) while it
// records MP3 and Ogg Vorbis from the loopback Icecast server: the encoders it started outlive
// it, see the end of their input and must finish their files, the recorder's end of their error
// output gone or not. Each ends normally and leaves a file that decodes, with at least the sound
// it held at the kill.

#include "Bancada.h"
#include "ChildProcesses.h"
#include "Programa.h"

#include "LoopbackFixture.h"
#include "audio/SoundSystem.h"
#include "engine/SoundSystemLayer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Seconds of sound the file decodes to and FFmpeg's error lines about it (-1: it does not open).
struct Decodificado {
    double segundos = -1;
    QByteArray erros;
};

Decodificado decodifica(const QString& arquivo) {
    Programa p(QStringLiteral("ffmpeg"),
               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), arquivo,
                QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("8000"),
                QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-")},
               Programa::Erros::Descartados);
    Decodificado d;
    if (p.espera(60'000) && p.codigoSaida() == 0)
        d.segundos = static_cast<double>(p.saida().size()) / 16000.0;
    Programa e(QStringLiteral("ffmpeg"),
               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), arquivo,
                QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    if (e.espera(60'000))
        d.erros = e.saida().trimmed();
    return d;
}

// A station of the recorder's settings file: recorded into the folder of its name, from a mount of
// the loopback server, in a format.
struct Station {
    const char* name;
    const char* mount;
    const char* format;
};

// The recorder program copied into a folder of its own, with the build's "Encoders" beside it,
// started headless on a settings file of some stations and killed outright.
class RecorderKilledTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(servers.available());
        // Orphans of our children become ours: the encoders left by the killed recorder can be
        // waited for, and their ends read.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        ASSERT_TRUE(tmp.isValid());
        const QString bin = QString::fromLocal8Bit(qgetenv("AUDIVANE_BIN_DIR"));
        ASSERT_TRUE(QDir().mkpath(programFolder()));
        ASSERT_TRUE(
            QFile::link(bin + QStringLiteral("/Encoders"), programFolder() + QStringLiteral("/Encoders")));
        ASSERT_TRUE(
            QFile::copy(bin + QStringLiteral("/Audivane"), programFolder() + QStringLiteral("/Audivane")));
    }

    QString programFolder() const { return tmp.filePath(QStringLiteral("programa")); }
    QString folder(const char* station) const { return tmp.filePath(QString::fromLatin1(station)); }

    // Starts the recorder on the stations, each asking for kbps at 44 100 Hz, with the extra
    // lines in "[Configuracao]"; waits until each station has one provisional file of at least
    // minBytes and gives those files in the stations' order.
    void startRecorder(const std::vector<Station>& stations, int kbps, const QString& extraSettings,
                       qint64 minBytes, std::vector<QString>& files) {
        QString ini = QStringLiteral("[Configuracao]\r\nsAutoGravar=N\r\niTempoGravar=10\r\n%1"
                                     "[URL]\r\nnoStreaming=%2\r\n")
                          .arg(extraSettings)
                          .arg(stations.size());
        for (std::size_t i = 0; i < stations.size(); ++i) {
            const QString local = folder(stations[i].name);
            ASSERT_TRUE(QDir().mkpath(local));
            ini += QStringLiteral("sDescricao%1=%2\r\nsUrl%1=%3\r\nsLocal%1=%4\r\nsBitrate%1=%5\r\n"
                                  "sSamplerate%1=44100\r\nsFormato%1=%6\r\n")
                       .arg(i)
                       .arg(QString::fromLatin1(stations[i].name),
                            QString::fromStdString(servers.url(stations[i].mount)), local,
                            QString::number(kbps), QString::fromLatin1(stations[i].format));
        }
        const QString iniPath = tmp.filePath(QStringLiteral("Audivane.ini"));
        {
            QFile f(iniPath);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(ini.toUtf8());
        }
        recorder =
            std::make_unique<Programa>(programFolder() + QStringLiteral("/Audivane"),
                                       QStringList{QStringLiteral("--headless"), QStringLiteral("--ini"),
                                                   iniPath, QStringLiteral("--assume-online")});
        ASSERT_TRUE(recorder->iniciado());
        files.assign(stations.size(), QString());
        ASSERT_TRUE(espera(
            [&] {
                for (std::size_t i = 0; i < stations.size(); ++i) {
                    const QString local = folder(stations[i].name);
                    const QStringList prov = provisorios(local);
                    if (prov.size() != 1 || QFileInfo(local + QLatin1Char('/') + prov[0]).size() < minBytes)
                        return false;
                    files[i] = local + QLatin1Char('/') + prov[0];
                }
                return true;
            },
            60'000))
            << recorder->saida().toStdString();
    }

    void killRecorder() {
        recorder->sinal(SIGKILL);
        ASSERT_TRUE(recorder->espera(10'000));
    }

    const fixture::LoopbackFixture servers;
    QTemporaryDir tmp;
    std::unique_ptr<Programa> recorder;
};

} // namespace

TEST_F(RecorderKilledTest, EncodersFinishTheirFilesWhenTheRecorderIsKilled) {
    const std::vector<Station> stations{{"mp3", "MP3", "MP3"}, {"ogg", "OGG", "OGG"}};
    // Files of 12 000 bytes: an Ogg Vorbis encoder has then written its first pages.
    std::vector<QString> files;
    ASSERT_NO_FATAL_FAILURE(startRecorder(stations, 64, QString(), 12'000, files));
    // Seconds of sound in each file at the kill.
    std::vector<double> before;
    for (const QString& file : files)
        before.push_back(decodifica(file).segundos);

    ASSERT_NO_FATAL_FAILURE(killRecorder());
    const std::vector<pid_t> encoders = childProcesses();
    EXPECT_EQ(encoders.size(), stations.size());
    for (const pid_t pid : encoders) {
        int status = 0;
        pid_t r = 0;
        ASSERT_TRUE(espera(
            [&] {
                r = ::waitpid(pid, &status, WNOHANG);
                return r != 0;
            },
            30'000))
            << "encoder " << pid << " still running";
        ASSERT_EQ(r, pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "encoder " << pid << (WIFSIGNALED(status) ? " killed by signal " : " ended with status ")
            << (WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
    }

    for (std::size_t i = 0; i < stations.size(); ++i) {
        SCOPED_TRACE(stations[i].name);
        const Decodificado d = decodifica(files[i]);
        EXPECT_TRUE(d.erros.isEmpty()) << d.erros.toStdString();
        EXPECT_GT(before[i], 0.0);
        EXPECT_GE(d.segundos, before[i]);
    }
}

// Copy mode (MP3 and Ogg Vorbis): the file being copied when the recorder is killed holds every
// whole frame written before the kill; the next start gives it its final name, and it plays
// without an error.
TEST_F(RecorderKilledTest, CopiedFileLeftByAKillIsRecoveredAndPlays) {
    // Each mount sends what its station asks for: 128 kbit/s at 44 100 Hz.
    const std::vector<Station> stations{{"copia", "MP3", "MP3"}, {"vorbis", "OGG", "OGG"}};
    const QByteArray beginnings[] = {QByteArray("ID3\x03"), QByteArray("OggS")}; // how each copy begins
    std::vector<QString> files;
    ASSERT_NO_FATAL_FAILURE(
        startRecorder(stations, 128, QStringLiteral("sCopiaDireta=S\r\n"), 40'000, files));
    ASSERT_NO_FATAL_FAILURE(killRecorder());
    // No encoder was left behind to finish them: the files are what the recorder itself wrote.
    EXPECT_TRUE(childProcesses().empty());
    std::vector<qint64> sizes;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        sizes.push_back(QFileInfo(files[i]).size());
        EXPECT_GE(sizes[i], 40'000) << stations[i].name;
        EXPECT_TRUE(le(files[i]).startsWith(beginnings[i])) << stations[i].name;
    }

    // The next start names them (provisional files this old count as left by a crash).
    audio::SoundSystem som;
    audio::Settings s;
    s.forceSilentOutput = true;
    ASSERT_TRUE(som.init(s));
    engine::SoundSystemLayer camada(som);
    engine::ConfiguracaoMotor c;
    for (const Station& station : stations) {
        engine::Estacao estacao;
        estacao.Descricao = QString::fromLatin1(station.name);
        estacao.Local = folder(station.name);
        estacao.Formato = QString::fromLatin1(station.format);
        c.cdsListaUrl.push_back(estacao);
    }
    c.pastaPrograma = programFolder();
    c.idadeRecuperacaoMs = 0;
    {
        Bancada b(c, camada, 1.0, QDateTime::currentDateTime());
        b.antesDeDestruir = [&som] {
            som.free();
        };
        ASSERT_TRUE(espera(
            [&] {
                for (const Station& station : stations)
                    if (finais(folder(station.name)).size() != 1)
                        return false;
                return true;
            },
            30'000));
    }
    for (std::size_t i = 0; i < stations.size(); ++i) {
        SCOPED_TRACE(stations[i].name);
        const QString local = folder(stations[i].name);
        const QString final = local + QLatin1Char('/') + finais(local).value(0);
        EXPECT_EQ(QFileInfo(final).size(), sizes[i]);
        const Decodificado d = decodifica(final);
        EXPECT_TRUE(d.erros.isEmpty()) << d.erros.toStdString();
        // 40 000 bytes of 128 kbit/s: more than two seconds of sound.
        EXPECT_GT(d.segundos, 2.0);
    }
}
