// How the engine schedules its stations' steps, on the scripted sound layer: a station whose
// server never answers holds up no other station's file, cut, rotation or stop; opens run at
// most sixteen at a time; a rotation and a stop close every station at once.

#include "Bancada.h"
#include "FakeSom.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <ostream>

using namespace engine;

namespace {

class SchedulingTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }

    Estacao estacao(const QString& nome, const std::string& url) {
        Estacao e;
        e.Descricao = nome;
        e.Caminho = QString::fromStdString(url);
        e.Local = tmp.filePath(nome);
        e.Backup = tmp.filePath(nome + QStringLiteral("-backup"));
        e.Bitrate = QStringLiteral("128");
        e.Samplerate = QStringLiteral("44100");
        e.Formato = QStringLiteral("MP3");
        QDir().mkpath(e.Local);
        QDir().mkpath(e.Backup);
        return e;
    }
    ConfiguracaoMotor config(std::vector<Estacao> estacoes) {
        ConfiguracaoMotor c;
        c.cdsListaUrl = std::move(estacoes);
        c.pastaPrograma = QStringLiteral("/opt/audivane");
        c.iTempoGravar = 1;
        c.iTempoEspera2 = 20;
        c.iTempoEspera3 = 1;
        c.esperaBufferLimiteMs = 300;
        return c;
    }
    QString pasta(const QString& nome) { return tmp.filePath(nome); }
    // Opens the fake still holds are let go first, then its callback threads end: the engine's
    // opener can end.
    void soltaAoFim(Bancada& b) {
        b.antesDeDestruir = [this] {
            som.soltaTodos();
            som.junta();
        };
    }

    QTemporaryDir tmp;
    FakeSom som;
};

} // namespace

TEST_F(SchedulingTest, AStationThatNeverAnswersHoldsUpNoOtherStationsFileCutOrStop) {
    som.trava("http://a/mudo");
    // A layer whose open has just ended when a stop cancels it: the result comes all the same.
    som.trava("http://a/surdo", true);
    som.online("http://a/um", true);
    som.online("http://a/dois", true);
    // The silent station first: nothing may wait for it.
    Bancada b(config({estacao(QStringLiteral("Mudo"), "http://a/mudo"),
                      estacao(QStringLiteral("Um"), "http://a/um"),
                      estacao(QStringLiteral("Fora"), "http://a/fora"),
                      estacao(QStringLiteral("Dois"), "http://a/dois"),
                      estacao(QStringLiteral("Surdo"), "http://a/surdo")}),
              som, 60.0); // a minute per real second
    soltaAoFim(b);
    b.chama(&Motor::BDesativarClick);

    // Every other station records while the silent one is still being opened.
    ASSERT_TRUE(espera([&] {
        const auto l = b.motor->lista().copia();
        return l.size() == 5 && l[1].Conectado && l[3].Conectado && QFile::exists(l[1].Arquivo) &&
               QFile::exists(l[3].Arquivo) && b.logContem(QStringLiteral("*OFFLINE* Rádio: Fora"));
    }));
    EXPECT_EQ(som.abrindo(), 2);
    EXPECT_FALSE(b.logContem(QStringLiteral("*OFFLINE* Rádio: Mudo")));
    {
        // Entry i stays station i, whatever order the opens ended in.
        const auto l = b.motor->lista().copia();
        const QStringList nomes{"Mudo", "Um", "Fora", "Dois", "Surdo"};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(l[static_cast<std::size_t>(i)].Nome, nomes[i]);
        EXPECT_FALSE(l[0].Conectado);
        EXPECT_EQ(l[0].HandleID, 0u);
        EXPECT_FALSE(l[2].Conectado);
    }
    EXPECT_TRUE(b.motor->Gravando());
    EXPECT_TRUE(b.motor->timerReconectandoAtivo());

    // Rotations go on, and the reconnection passes try the refused station again, while the
    // silent one's open still waits; a station still opening is not tried a second time.
    ASSERT_TRUE(espera(
        [&] {
            return finais(pasta(QStringLiteral("Um"))).size() >= 2 &&
                   finais(pasta(QStringLiteral("Dois"))).size() >= 2 &&
                   b.logContem(QStringLiteral("Tentando Reconectar na Rádio: Fora"));
        },
        20'000));
    EXPECT_EQ(som.abrindo(), 2);
    EXPECT_EQ(som.aberturas("http://a/mudo"), 1);
    EXPECT_FALSE(b.logContem(QStringLiteral("Tentando Reconectar na Rádio: Mudo")));

    // The stop cancels the silent station's open and ends, every file named, without waiting
    // for the open that did not hear the cancel.
    b.chama(&Motor::BDesativarClick);
    ASSERT_TRUE(espera([&] { return !b.motor->ocupado(); }));
    ASSERT_TRUE(espera([&] { return som.cancelados() == 1; }));
    EXPECT_EQ(som.abrindo(), 1);
    EXPECT_EQ(b.motor->lista().tamanho(), 0);
    for (const QString& n : {QStringLiteral("Um"), QStringLiteral("Dois")}) {
        EXPECT_TRUE(provisorios(pasta(n)).isEmpty()) << n.toStdString();
        const QStringList f = finais(pasta(n));
        for (int i = 0; i + 1 < f.size(); ++i)
            EXPECT_EQ(f[i].mid(11, 10), f[i + 1].left(10)) << "consecutive files join";
    }
    EXPECT_EQ(som.encodersRodando(), 0);

    // When the abandoned open ends at last, nothing of it is kept.
    som.solta("http://a/surdo");
    ASSERT_TRUE(espera([&] { return som.abrindo() == 0; }));
    b.motor->aguardaTrabalhador();
    EXPECT_EQ(b.motor->lista().tamanho(), 0);
    for (const QString& n : {QStringLiteral("Mudo"), QStringLiteral("Surdo")})
        EXPECT_TRUE(QDir(pasta(n)).entryList(QDir::Files).isEmpty()) << n.toStdString();
    EXPECT_FALSE(b.motor->Gravando());
}

TEST_F(SchedulingTest, OpensRunSixteenAtATimeAndSlowOnesGiveUpTheirPlace) {
    struct Caso {
        const char* nome;
        int lentaMs;     // slowOpenMs
        int juntasAntes; // opens waiting at once before any is let go
    };
    const Caso casos[] = {
        {"an open counts until it ends", 0, 16},
        {"an open past 100 ms no longer counts", 100, 20},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        FakeSom fake;
        std::vector<Estacao> estacoes;
        std::vector<std::string> urls;
        for (int i = 0; i < 20; ++i) {
            urls.push_back("http://mudo/" + std::to_string(c.lentaMs) + "/" + std::to_string(i));
            fake.trava(urls.back());
            estacoes.push_back(estacao(QStringLiteral("M%1-%2").arg(c.lentaMs).arg(i), urls.back()));
        }
        auto cfg = config(std::move(estacoes));
        cfg.slowOpenMs = c.lentaMs;
        Bancada b(std::move(cfg), fake, 1.0);
        b.antesDeDestruir = [&fake] {
            fake.soltaTodos();
            fake.junta();
        };
        b.chama(&Motor::BDesativarClick);
        ASSERT_TRUE(espera([&] { return fake.abrindo() == c.juntasAntes; }));
        // The start itself is over: a stop could come now.
        ASSERT_TRUE(espera([&] { return b.motor->Gravando(); }));
        // Let the servers answer (with a failure) one by one: every station is tried once.
        for (const auto& u : urls)
            fake.solta(u);
        ASSERT_TRUE(espera([&] {
            for (const auto& u : urls)
                if (fake.aberturas(u) < 1)
                    return false;
            return fake.abrindo() == 0;
        }));
        EXPECT_EQ(fake.maxAbrindo(), c.juntasAntes);
        b.chama(&Motor::BDesativarClick);
        ASSERT_TRUE(espera([&] { return !b.motor->ocupado(); }));
    }
}

TEST_F(SchedulingTest, ARotationAndAStopCloseEveryStationAtOnce) {
    std::vector<Estacao> estacoes;
    for (int i = 0; i < 6; ++i) {
        const std::string url = "http://a/" + std::to_string(i);
        som.online(url, true);
        estacoes.push_back(estacao(QStringLiteral("E%1").arg(i), url));
    }
    Bancada b(config(std::move(estacoes)), som, 20.0); // a cut every three real seconds
    soltaAoFim(b);
    // Each encoder stop waits until all six are under way: one at a time, each would wait 10 s.
    som.encodersJuntos(6);
    b.chama(&Motor::BDesativarClick);
    ASSERT_TRUE(espera([&] { return b.motor->Gravando() && !b.motor->ocupado(); }));

    // The rotation (one minute is a real second).
    ASSERT_TRUE(espera(
        [&] {
            for (int i = 0; i < 6; ++i)
                if (finais(pasta(QStringLiteral("E%1").arg(i))).size() < 1)
                    return false;
            return true;
        },
        5000));
    EXPECT_EQ(som.maxParando(), 6);
    // Each station went on with its next file.
    ASSERT_TRUE(espera([&] {
        for (const TRadio& r : b.motor->lista().copia())
            if (!r.Conectado || !QFile::exists(r.Arquivo))
                return false;
        return true;
    }));

    // The stop, well before the next rotation.
    som.encodersJuntos(6);
    b.chama(&Motor::BDesativarClick);
    ASSERT_TRUE(espera([&] { return !b.motor->ocupado(); }));
    EXPECT_EQ(som.maxParando(), 6);
    EXPECT_EQ(som.encodersRodando(), 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(provisorios(pasta(QStringLiteral("E%1").arg(i))).isEmpty()) << i;
    EXPECT_EQ(b.motor->lista().tamanho(), 0);
}
