// The recorder killed outright (SIGKILL, a crash, the kernel's out-of-memory killer) while it
// records MP3 and Ogg Vorbis from the loopback Icecast server: the encoders it started outlive
// it, see the end of their input and must finish their files, the recorder's end of their error
// output gone or not. Each ends normally and leaves a file that decodes, with at least the sound
// it held at the kill.

#include "Bancada.h"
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
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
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

// The processes whose parent is this one now (the orphans it took in as their reaper).
std::vector<pid_t> filhos() {
    std::vector<pid_t> r;
    for (const QString& n : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numero = false;
        const pid_t pid = n.toInt(&numero);
        if (!numero)
            continue;
        std::ifstream stat("/proc/" + n.toStdString() + "/stat");
        std::string linha;
        std::getline(stat, linha);
        const auto fim = linha.rfind(')');
        if (fim == std::string::npos)
            continue;
        char estado = 0;
        int pai = 0;
        if (std::sscanf(linha.c_str() + fim + 1, " %c %d", &estado, &pai) == 2 && pai == ::getpid())
            r.push_back(pid);
    }
    return r;
}

struct Estacao {
    const char* nome;
    const char* mount;
    const char* formato;
};

} // namespace

TEST(RecorderKilledTest, EncodersFinishTheirFilesWhenTheRecorderIsKilled) {
    const fixture::LoopbackFixture servidores;
    ASSERT_TRUE(servidores.available());
    // Orphans of our children become ours: the encoders left by the killed recorder can be
    // waited for, and their ends read.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);

    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString bin = QString::fromLocal8Bit(qgetenv("AUDIVANE_BIN_DIR"));
    const QString programa = tmp.filePath(QStringLiteral("programa"));
    ASSERT_TRUE(QDir().mkpath(programa));
    ASSERT_TRUE(QFile::link(bin + QStringLiteral("/Encoders"), programa + QStringLiteral("/Encoders")));
    ASSERT_TRUE(QFile::copy(bin + QStringLiteral("/Audivane"), programa + QStringLiteral("/Audivane")));

    const std::vector<Estacao> estacoes{{"mp3", "MP3", "MP3"}, {"ogg", "OGG", "OGG"}};
    QString ini =
        QStringLiteral("[Configuracao]\r\nsAutoGravar=N\r\niTempoGravar=10\r\n[URL]\r\nnoStreaming=%1\r\n")
            .arg(estacoes.size());
    for (std::size_t i = 0; i < estacoes.size(); ++i) {
        const QString local = tmp.filePath(QString::fromLatin1(estacoes[i].nome));
        ASSERT_TRUE(QDir().mkpath(local));
        ini += QStringLiteral("sDescricao%1=%2\r\nsUrl%1=%3\r\nsLocal%1=%4\r\nsBitrate%1=64\r\n"
                              "sSamplerate%1=44100\r\nsFormato%1=%5\r\n")
                   .arg(i)
                   .arg(QString::fromLatin1(estacoes[i].nome),
                        QString::fromStdString(servidores.url(estacoes[i].mount)), local,
                        QString::fromLatin1(estacoes[i].formato));
    }
    const QString caminhoIni = tmp.filePath(QStringLiteral("Audivane.ini"));
    {
        QFile f(caminhoIni);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ini.toUtf8());
    }

    Programa p(programa + QStringLiteral("/Audivane"), {QStringLiteral("--headless"), QStringLiteral("--ini"),
                                                        caminhoIni, QStringLiteral("--assume-online")});
    ASSERT_TRUE(p.iniciado());
    // Seconds of sound in each file (an Ogg Vorbis encoder has then written its first pages).
    std::map<std::string, QString> arquivos;
    ASSERT_TRUE(espera(
        [&] {
            for (const Estacao& e : estacoes) {
                const QString local = tmp.filePath(QString::fromLatin1(e.nome));
                const QStringList prov = provisorios(local);
                if (prov.size() != 1 || QFileInfo(local + QLatin1Char('/') + prov[0]).size() < 12'000)
                    return false;
                arquivos[e.nome] = local + QLatin1Char('/') + prov[0];
            }
            return true;
        },
        60'000))
        << p.saida().toStdString();
    std::map<std::string, double> antes;
    for (const auto& [nome, arquivo] : arquivos)
        antes[nome] = decodifica(arquivo).segundos;

    p.sinal(SIGKILL);
    ASSERT_TRUE(p.espera(10'000));
    const std::vector<pid_t> encoders = filhos();
    EXPECT_EQ(encoders.size(), estacoes.size());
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

    for (const auto& [nome, arquivo] : arquivos) {
        SCOPED_TRACE(nome);
        const Decodificado d = decodifica(arquivo);
        EXPECT_TRUE(d.erros.isEmpty()) << d.erros.toStdString();
        EXPECT_GT(antes[nome], 0.0);
        EXPECT_GE(d.segundos, antes[nome]);
    }
}

// Copy mode (MP3 and Ogg Vorbis): the file being copied when the recorder is killed holds every
// whole frame written before the kill; the next start gives it its final name, and it plays
// without an error.
TEST(RecorderKilledTest, CopiedFileLeftByAKillIsRecoveredAndPlays) {
    const fixture::LoopbackFixture servidores;
    ASSERT_TRUE(servidores.available());
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0); // an encoder it left would be ours
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString bin = QString::fromLocal8Bit(qgetenv("AUDIVANE_BIN_DIR"));
    const QString programa = tmp.filePath(QStringLiteral("programa"));
    ASSERT_TRUE(QDir().mkpath(programa));
    ASSERT_TRUE(QFile::link(bin + QStringLiteral("/Encoders"), programa + QStringLiteral("/Encoders")));
    ASSERT_TRUE(QFile::copy(bin + QStringLiteral("/Audivane"), programa + QStringLiteral("/Audivane")));
    // Each mount sends what its station asks for: 128 kbit/s at 44 100 Hz.
    struct Copiada {
        const char* nome;
        const char* mount;
        const char* formato;
        QByteArray inicio; // how the copy begins
        QString arquivo{};
        qint64 tamanho = 0;
    };
    std::vector<Copiada> estacoes{{"copia", "MP3", "MP3", QByteArray("ID3\x03")},
                                  {"vorbis", "OGG", "OGG", QByteArray("OggS")}};
    QString ini = QStringLiteral("[Configuracao]\r\nsAutoGravar=N\r\niTempoGravar=10\r\nsCopiaDireta=S\r\n"
                                 "[URL]\r\nnoStreaming=%1\r\n")
                      .arg(estacoes.size());
    for (std::size_t i = 0; i < estacoes.size(); ++i) {
        const QString local = tmp.filePath(QString::fromLatin1(estacoes[i].nome));
        ASSERT_TRUE(QDir().mkpath(local));
        ini += QStringLiteral("sDescricao%1=%2\r\nsUrl%1=%3\r\nsLocal%1=%4\r\nsBitrate%1=128\r\n"
                              "sSamplerate%1=44100\r\nsFormato%1=%5\r\n")
                   .arg(i)
                   .arg(QString::fromLatin1(estacoes[i].nome),
                        QString::fromStdString(servidores.url(estacoes[i].mount)), local,
                        QString::fromLatin1(estacoes[i].formato));
    }
    const QString caminhoIni = tmp.filePath(QStringLiteral("Audivane.ini"));
    {
        QFile f(caminhoIni);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ini.toUtf8());
    }
    Programa p(programa + QStringLiteral("/Audivane"), {QStringLiteral("--headless"), QStringLiteral("--ini"),
                                                        caminhoIni, QStringLiteral("--assume-online")});
    ASSERT_TRUE(p.iniciado());
    ASSERT_TRUE(espera(
        [&] {
            for (Copiada& e : estacoes) {
                const QString local = tmp.filePath(QString::fromLatin1(e.nome));
                const QStringList prov = provisorios(local);
                if (prov.size() != 1 || QFileInfo(local + QLatin1Char('/') + prov[0]).size() < 40'000)
                    return false;
                e.arquivo = local + QLatin1Char('/') + prov[0];
            }
            return true;
        },
        60'000))
        << p.saida().toStdString();
    p.sinal(SIGKILL);
    ASSERT_TRUE(p.espera(10'000));
    // No encoder was left behind to finish them: the files are what the recorder itself wrote.
    EXPECT_TRUE(filhos().empty());
    for (Copiada& e : estacoes) {
        e.tamanho = QFileInfo(e.arquivo).size();
        EXPECT_GE(e.tamanho, 40'000) << e.nome;
        EXPECT_TRUE(le(e.arquivo).startsWith(e.inicio)) << e.nome;
    }

    // The next start names them (provisional files this old count as left by a crash).
    audio::SoundSystem som;
    audio::Settings s;
    s.forceSilentOutput = true;
    ASSERT_TRUE(som.init(s));
    engine::SoundSystemLayer camada(som);
    engine::ConfiguracaoMotor c;
    for (const Copiada& e : estacoes) {
        engine::Estacao estacao;
        estacao.Descricao = QString::fromLatin1(e.nome);
        estacao.Local = tmp.filePath(QString::fromLatin1(e.nome));
        estacao.Formato = QString::fromLatin1(e.formato);
        c.cdsListaUrl.push_back(estacao);
    }
    c.pastaPrograma = programa;
    c.idadeRecuperacaoMs = 0;
    {
        Bancada b(c, camada, 1.0, QDateTime::currentDateTime());
        b.antesDeDestruir = [&som] {
            som.free();
        };
        ASSERT_TRUE(espera(
            [&] {
                for (const Copiada& e : estacoes)
                    if (finais(tmp.filePath(QString::fromLatin1(e.nome))).size() != 1)
                        return false;
                return true;
            },
            30'000));
    }
    for (const Copiada& e : estacoes) {
        SCOPED_TRACE(e.nome);
        const QString local = tmp.filePath(QString::fromLatin1(e.nome));
        const QString final = local + QLatin1Char('/') + finais(local).value(0);
        EXPECT_EQ(QFileInfo(final).size(), e.tamanho);
        const Decodificado d = decodifica(final);
        EXPECT_TRUE(d.erros.isEmpty()) << d.erros.toStdString();
        // 40 000 bytes of 128 kbit/s: more than two seconds of sound.
        EXPECT_GT(d.segundos, 2.0);
    }
}
