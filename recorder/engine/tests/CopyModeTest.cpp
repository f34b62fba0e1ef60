// Copy mode ("sCopiaDireta" = "S") on the real sound layer and encoders: a station whose stream
// is what it asks for gets copies of the stream's frames, the others are encoded as without the
// setting, and a stream that changes its bit rate is encoded from the next file on and copied
// again once it is back. The clock runs 10 times faster than real time (a one-minute file lasts
// six real seconds).

#include "Bancada.h"
#include "LoopbackEngineTest.h"
#include "Programa.h"

#include "engine/SoundSystemLayer.h"

#include "LoopbackFixture.h"
#include "QtPrinters.h"
#include "audio/SoundSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace engine;

namespace {

constexpr double kVelocidade = 10.0;

// What FFmpeg's probe says of a file: "codec_name=mp3", "sample_rate=44100", "TAG:title=...".
QStringList sonda(const QString& arquivo) {
    Programa p(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
         QStringLiteral("stream=codec_name,sample_rate:stream_tags=title,artist:format_tags=title,artist"),
         QStringLiteral("-of"), QStringLiteral("default=nw=1"), arquivo},
        Programa::Erros::Descartados);
    if (!p.espera(30'000) || p.codigoSaida() != 0)
        return {};
    return QString::fromUtf8(p.saida()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Whether the whole file decodes without a single decoding error.
bool decodificaSemErro(const QString& arquivo) {
    Programa p(QStringLiteral("ffmpeg"),
               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-xerror"),
                QStringLiteral("-i"), arquivo, QStringLiteral("-f"), QStringLiteral("null"),
                QStringLiteral("-")},
               Programa::Erros::Descartados);
    return p.espera(30'000) && p.codigoSaida() == 0;
}

// Seconds of MP3 noise at a bit rate, as raw frames (no tag, no Xing frame).
QByteArray ruidoMp3(int kbps, int segundos, int semente) {
    Programa p(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
         QStringLiteral("-i"),
         QStringLiteral("anoisesrc=sample_rate=44100:amplitude=0.3:seed=%1:d=%2").arg(semente).arg(segundos),
         QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
         QStringLiteral("-b:a"), QStringLiteral("%1k").arg(kbps), QStringLiteral("-write_xing"),
         QStringLiteral("0"), QStringLiteral("-id3v2_version"), QStringLiteral("0"), QStringLiteral("-f"),
         QStringLiteral("mp3"), QStringLiteral("-")},
        Programa::Erros::Descartados);
    return p.espera(60'000) && p.codigoSaida() == 0 ? p.saida() : QByteArray();
}

// An HTTP server on 127.0.0.1 that sends each listener the given MP3 parts one after the other,
// each at its own bit rate in real time, then closes.
class ServidorMp3 {
public:
    struct Parte {
        QByteArray dados;
        int kbps;
    };
    explicit ServidorMp3(std::vector<Parte> partes) : partes_(std::move(partes)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            return;
        porta_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~ServidorMp3() {
        fim_ = true;
        if (thread_.joinable())
            thread_.join();
        ::close(fd_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(porta_) + "/mudando"; }

private:
    void serve() {
        while (!fim_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            char pedido[4096];
            (void)::recv(c, pedido, sizeof pedido, 0);
            const char cabecalho[] = "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n";
            bool ok = ::send(c, cabecalho, sizeof cabecalho - 1, MSG_NOSIGNAL) > 0;
            for (const Parte& parte : partes_) {
                // A tenth of a second at a time, in real time.
                const int passo = parte.kbps * 1000 / 8 / 10;
                for (qsizetype i = 0; ok && !fim_ && i < parte.dados.size(); i += passo) {
                    const auto n =
                        static_cast<std::size_t>(std::min<qsizetype>(passo, parte.dados.size() - i));
                    ok = ::send(c, parte.dados.constData() + i, n, MSG_NOSIGNAL) == static_cast<ssize_t>(n);
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            }
            ::close(c);
        }
    }
    const std::vector<Parte> partes_;
    int fd_ = -1;
    int porta_ = 0;
    std::atomic<bool> fim_{false};
    std::thread thread_;
};

class CopyModeTest : public LoopbackEngineTest {
protected:
    // The stations here differ in bit rate and sample rate, given first.
    Estacao estacao(const QString& nome, const std::string& url, const char* bitrate, const char* sr,
                    const char* formato = "MP3") {
        return LoopbackEngineTest::estacao(nome, url, formato, sr, bitrate);
    }
    ConfiguracaoMotor config(std::vector<Estacao> estacoes, const char* copia) {
        ConfiguracaoMotor c = LoopbackEngineTest::config(std::move(estacoes));
        c.ModoDiagnostico = true; // the log tells how each file is made
        c.sCopiaDireta = QString::fromUtf8(copia);
        return c;
    }

    // The log lines that start with the text, in order.
    static QStringList linhas(Bancada& b, const QString& inicio) {
        std::lock_guard l(b.m);
        QStringList r;
        for (const QString& s : b.logs)
            if (s.startsWith(inicio))
                r << s;
        return r;
    }

    // How the files were made, in order, a letter for each run of them: C copied, E encoded.
    static QString sequencia(Bancada& b) {
        std::lock_guard l(b.m);
        QString s;
        for (const QString& linha : b.logs) {
            if (linha.startsWith(QStringLiteral("COPY: ")) && !s.endsWith(QLatin1Char('C')))
                s += QLatin1Char('C');
            else if (linha.startsWith(QStringLiteral("ENCODE CMD: ")) && !s.endsWith(QLatin1Char('E')))
                s += QLatin1Char('E');
        }
        return s;
    }
};

} // namespace

TEST_F(CopyModeTest, MatchingStationIsCopiedOthersAreEncoded) {
    SoundSystemLayer camada(som);
    // The mount sends MP3 at 128 kbit/s and 44 100 Hz.
    const std::string mp3 = servidores.url("MP3");
    Bancada b(config({estacao(QStringLiteral("copia"), mp3, "128", "44100"),
                      estacao(QStringLiteral("taxa"), mp3, "64", "44100"),
                      estacao(QStringLiteral("amostra"), mp3, "128", "48000"),
                      // Ogg Vorbis at a nominal 128 kbit/s and 44 100 Hz.
                      estacao(QStringLiteral("vorbis"), servidores.url("OGG"), "128", "44100", "OGG")},
                     "S"),
              camada, kVelocidade);
    b.antesDeDestruir = [this] {
        som.free();
    };
    b.chama(&Motor::BDesativarClick);
    ASSERT_TRUE(espera(
        [&] {
            for (const char* n : {"copia", "taxa", "amostra", "vorbis"})
                if (finais(pasta(QString::fromLatin1(n))).size() < 2)
                    return false;
            return true;
        },
        90'000));
    b.chama(&Motor::BDesativarClick);
    ASSERT_TRUE(espera([&] { return !b.motor->ocupado(); }, 30'000));

    const QStringList copias = linhas(b, QStringLiteral("COPY: "));
    const QStringList encodes = linhas(b, QStringLiteral("ENCODE CMD: "));
    const QStringList recusas = linhas(b, QStringLiteral("NO COPY: "));
    const auto feitoPor = [](const QStringList& linhas, const QString& provisorio) {
        for (const QString& l : linhas)
            if (l.contains(provisorio))
                return true;
        return false;
    };
    for (const char* n : {"copia", "taxa", "amostra", "vorbis"}) {
        const QString nome = QString::fromLatin1(n);
        SCOPED_TRACE(n);
        const bool copiada = nome == QLatin1String("copia") || nome == QLatin1String("vorbis");
        const bool ogg = nome == QLatin1String("vorbis");
        const QStringList f = finais(pasta(nome));
        ASSERT_GE(f.size(), 2);
        for (const QString& arquivo : f) {
            const QString caminho = pasta(nome) + QLatin1Char('/') + arquivo;
            const QString provisorio = pasta(nome) + QLatin1Char('/') + arquivo.left(10) +
                                       (ogg ? QStringLiteral(".ogg") : QStringLiteral(".mp3"));
            EXPECT_EQ(feitoPor(copias, provisorio), copiada) << arquivo.toStdString();
            EXPECT_EQ(feitoPor(encodes, provisorio), !copiada) << arquivo.toStdString();
            // The same names, final names and backup copies as encoded files.
            EXPECT_EQ(le(caminho), le(pasta(nome) + QStringLiteral("-backup/") + arquivo));
            EXPECT_GE(segundosDecodificados(caminho), 0.0) << arquivo.toStdString();
            const QStringList s = sonda(caminho);
            EXPECT_TRUE(
                s.contains(ogg ? QStringLiteral("codec_name=vorbis") : QStringLiteral("codec_name=mp3")))
                << s.join(QLatin1Char(' ')).toStdString();
            if (copiada) { // the stream's own rate (the encoder picks its own for 64 kbit/s)
                EXPECT_TRUE(s.contains(QStringLiteral("sample_rate=44100")))
                    << s.join(QLatin1Char(' ')).toStdString();
            }
            EXPECT_TRUE(s.contains(QStringLiteral("TAG:title=") + nome))
                << s.join(QLatin1Char(' ')).toStdString();
            EXPECT_TRUE(s.contains(QStringLiteral("TAG:artist=") + nome))
                << s.join(QLatin1Char(' ')).toStdString();
        }
        if (!copiada) {
            EXPECT_TRUE(feitoPor(recusas, QStringLiteral("; station MP3")));
        }
    }
}

TEST_F(CopyModeTest, WithoutTheSettingEveryFileIsEncoded) {
    SoundSystemLayer camada(som);
    Bancada b(config({estacao(QStringLiteral("copia"), servidores.url("MP3"), "128", "44100")}, "N"), camada,
              kVelocidade);
    b.antesDeDestruir = [this] {
        som.free();
    };
    b.chama(&Motor::BDesativarClick);
    // The first file is named before the next one starts: wait for both.
    ASSERT_TRUE(espera(
        [&] {
            return finais(pasta(QStringLiteral("copia"))).size() >= 1 &&
                   linhas(b, QStringLiteral("ENCODE CMD: ")).size() >= 2;
        },
        60'000));
    b.chama(&Motor::BDesativarClick);
    ASSERT_TRUE(espera([&] { return !b.motor->ocupado(); }, 30'000));
    EXPECT_TRUE(linhas(b, QStringLiteral("COPY: ")).isEmpty());
    EXPECT_TRUE(linhas(b, QStringLiteral("NO COPY: ")).isEmpty());
}

TEST_F(CopyModeTest, StreamThatChangesItsBitRateIsEncodedFromTheNextFileAndCopiedOnceBack) {
    const QByteArray a = ruidoMp3(128, 9, 1);
    const QByteArray m = ruidoMp3(64, 12, 2);
    const QByteArray c = ruidoMp3(128, 30, 3);
    ASSERT_FALSE(a.isEmpty() || m.isEmpty() || c.isEmpty());
    ServidorMp3 servidor({{a, 128}, {m, 64}, {c, 128}});
    SoundSystemLayer camada(som);
    Bancada b(config({estacao(QStringLiteral("muda"), servidor.url(), "128", "44100")}, "S"), camada,
              kVelocidade);
    b.antesDeDestruir = [this] {
        som.free();
    };
    b.chama(&Motor::BDesativarClick);
    // Copied while at 128 kbit/s, encoded once at 64, copied again once back at 128.
    ASSERT_TRUE(espera([&] { return sequencia(b).startsWith(QStringLiteral("CEC")); }, 90'000))
        << sequencia(b).toStdString();
    b.chama(&Motor::BDesativarClick);
    ASSERT_TRUE(espera([&] { return !b.motor->ocupado(); }, 30'000));
    const QStringList f = finais(pasta(QStringLiteral("muda")));
    ASSERT_GE(f.size(), 3);
    for (int i = 0; i < f.size(); ++i) {
        SCOPED_TRACE(f[i].toStdString());
        EXPECT_GE(segundosDecodificados(pasta(QStringLiteral("muda")) + QLatin1Char('/') + f[i]), 0.0);
        if (i + 1 < f.size()) {
            EXPECT_EQ(f[i].mid(11, 10), f[i + 1].left(10)) << "consecutive files join";
        }
    }
}

TEST_F(CopyModeTest, ChainedOggStreamGetsItsNextFileAtOnceWhereItsHeadersChange) {
    // Songs of 8 s (80 s on the test's clock), each a logical stream of its own; the third has
    // other headers (22 050 Hz mono at 64 kbit/s), the fourth the first ones again.
    const std::string url = servidores.startSource("copy_engine_chain", "chain-ogg:8");
    ASSERT_FALSE(url.empty());
    SoundSystemLayer camada(som);
    Bancada b(config({estacao(QStringLiteral("cadeia"), url, "128", "44100", "OGG")}, "S"), camada,
              kVelocidade);
    b.antesDeDestruir = [this] {
        som.free();
    };
    b.chama(&Motor::BDesativarClick);
    // Copied; where the third song begins the copy ends and the next file, encoded since the
    // stream no longer matches, starts at once; copied again from the fourth.
    const QString novosCabecalhos = QStringLiteral("    ##(NEW STREAM HEADERS) Station: cadeia");
    ASSERT_TRUE(espera(
        [&] {
            return sequencia(b).startsWith(QStringLiteral("CEC")) && linhas(b, novosCabecalhos).size() >= 1;
        },
        120'000))
        << sequencia(b).toStdString();
    b.chama(&Motor::BDesativarClick);
    ASSERT_TRUE(espera([&] { return !b.motor->ocupado(); }, 30'000));
    servidores.stopSource("copy_engine_chain");
    // No failure: no file was left for a minute without its successor.
    EXPECT_TRUE(linhas(b, QStringLiteral("    ##(ENCODER PARADO)")).isEmpty());
    const QStringList f = finais(pasta(QStringLiteral("cadeia")));
    ASSERT_GE(f.size(), 3);
    for (int i = 0; i < f.size(); ++i) {
        SCOPED_TRACE(f[i].toStdString());
        EXPECT_TRUE(decodificaSemErro(pasta(QStringLiteral("cadeia")) + QLatin1Char('/') + f[i]));
        if (i + 1 < f.size()) {
            EXPECT_EQ(f[i].mid(11, 10), f[i + 1].left(10)) << "consecutive files join";
        }
    }
}
