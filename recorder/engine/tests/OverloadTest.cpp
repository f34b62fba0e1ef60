// An overloaded machine said plainly: drops summed once a minute over every station, and what
// the encoders hold measured from their speed.

#include "Bancada.h"
#include "FakeSom.h"

#include "QtPrinters.h"
#include "engine/Overload.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <ostream>

using namespace engine;

TEST(DropSummary, CountsWhatEachChannelDroppedSinceTheLastMinute) {
    DropSummary d;
    struct Passo {
        const char* caso;
        std::vector<DropSummary::Station> estacoes;
        int atrasadas;
        double segundos;
    };
    const Passo passos[] = {
        {"drops since each channel opened", {{1, 0, 44100}, {2, 44100, 44100}, {3, 96000, 48000}}, 2, 3.0},
        {"nothing new", {{1, 0, 44100}, {2, 44100, 44100}, {3, 96000, 48000}}, 0, 0.0},
        {"one more second on one", {{1, 0, 44100}, {2, 88200, 44100}, {3, 96000, 48000}}, 1, 1.0},
        // Channel 3 closed and channel 4 (its reopened station) dropped half a second; a channel
        // seen again after it was forgotten counts from its running count.
        {"a channel replaced", {{1, 22050, 44100}, {2, 88200, 44100}, {4, 24000, 48000}}, 2, 1.0},
        {"a station offline (channel 0) counts nothing", {{0, 500, 44100}, {2, 88200, 44100}}, 0, 0.0},
    };
    for (const Passo& p : passos) {
        SCOPED_TRACE(p.caso);
        const auto r = d.update(p.estacoes);
        EXPECT_EQ(r.stationsBehind, p.atrasadas);
        EXPECT_DOUBLE_EQ(r.secondsDropped, p.segundos);
    }
}

TEST(StationsThatHold, FromTheEncodersCostAndTheCores) {
    // 1 % of a core per encoder, a station twice that, a tenth of the cores spare.
    EXPECT_EQ(StationsThatHold(0.01, 2), 90);
    EXPECT_EQ(StationsThatHold(0.01, 4), 180);
    EXPECT_EQ(StationsThatHold(0.5, 1), 0);
    EXPECT_EQ(StationsThatHold(0.0, 2), 0); // no measure, no hint
}

namespace {

QString encoders(const QTemporaryDir& tmp, const QByteArray& lame = {}) {
    const QString p = tmp.filePath(QStringLiteral("programa"));
    const QString bin = QString::fromLocal8Bit(qgetenv("AUDIVANE_BIN_DIR"));
    QDir().mkpath(p + QStringLiteral("/Encoders"));
    if (lame.isEmpty()) {
        QFile::link(QFileInfo(bin + QStringLiteral("/Encoders/lame")).canonicalFilePath(),
                    p + QStringLiteral("/Encoders/lame"));
    } else {
        QFile f(p + QStringLiteral("/Encoders/lame"));
        f.open(QIODevice::WriteOnly);
        f.write(lame);
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return p;
}

} // namespace

TEST(MeasureEncoderCost, TimesTheStationsEncoderOnAToneAndFailsWithoutOne) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    struct Caso {
        const char* caso;
        QByteArray lame; // empty: the real one
        bool medido;
    };
    const Caso casos[] = {
        {"the real encoder", {}, true},
        {"an encoder that fails", "#!/bin/sh\nexit 1\n", false},
        {"an encoder that reads nothing", "#!/bin/sh\nexit 0\n", false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caso);
        QTemporaryDir pasta;
        const auto caminhos = CaminhosEncoder::NaPasta(encoders(pasta, c.lame));
        const auto custo = MeasureEncoderCost(QStringLiteral("MP3"), QStringLiteral("128"),
                                              QStringLiteral("44100"), caminhos, tmp.path(), 5.0);
        EXPECT_EQ(custo.has_value(), c.medido);
        if (custo) {
            // It took some CPU, and far less than real time.
            EXPECT_GT(*custo, 0.0);
            EXPECT_LT(*custo, 0.5);
        }
        EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Files).isEmpty()) << "its scratch file is gone";
    }
    // No encoder at all.
    EXPECT_FALSE(MeasureEncoderCost(QStringLiteral("MP3"), QStringLiteral("128"), QStringLiteral("44100"),
                                    CaminhosEncoder::NaPasta(tmp.filePath(QStringLiteral("nada"))),
                                    tmp.path(), 1.0));
}

TEST(MotorOverload, DropsAreSummedOnceAMinuteInOneLineAndOnTheStatusLine) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    FakeSom som;
    ConfiguracaoMotor c;
    for (int i = 0; i < 3; ++i) {
        Estacao e;
        e.Descricao = QStringLiteral("E%1").arg(i);
        e.Caminho = QStringLiteral("http://a/%1").arg(i);
        e.Local = tmp.filePath(e.Descricao);
        e.Bitrate = QStringLiteral("128");
        e.Samplerate = QStringLiteral("44100");
        e.Formato = QStringLiteral("MP3");
        QDir().mkpath(e.Local);
        som.online(e.Caminho.toStdString(), true);
        c.cdsListaUrl.push_back(e);
    }
    c.pastaPrograma = QStringLiteral("/opt/audivane");
    c.iTempoGravar = 60; // no rotation meanwhile
    // Before the engine: its last status lines come while it stops.
    QStringList status;
    std::mutex ms;
    Bancada b(std::move(c), som, 60.0); // a minute per real second
    b.antesDeDestruir = [&som] {
        som.junta();
    };
    QObject::connect(
        b.motor, &Motor::MostraStatus, b.motor,
        [&](const QString& t, bool) {
            std::lock_guard l(ms);
            status << t;
        },
        Qt::DirectConnection);
    b.chama(&Motor::BDesativarClick);
    ASSERT_TRUE(espera([&] { return b.motor->Gravando() && !b.motor->ocupado(); }));
    const auto l = b.motor->lista().copia();
    ASSERT_EQ(l.size(), 3u);

    // Two stations fall behind: 2 s and 1 s of their 48 kHz sound dropped.
    som.descarta({{l[0].HandleID, 96000}, {l[2].HandleID, 48000}});
    ASSERT_TRUE(espera([&] { return b.logContem(QStringLiteral("## SOBRECARGA: ")); }, 5000));
    ASSERT_TRUE(espera([&] {
        std::lock_guard g(ms);
        return !status.filter(QStringLiteral("Sobrecarga: ")).isEmpty();
    }));
    // One line for the minute.
    {
        std::lock_guard g(b.m);
        const QStringList linhas = b.logs.filter(QStringLiteral("## SOBRECARGA: "));
        ASSERT_EQ(linhas.size(), 1) << linhas.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(linhas[0].startsWith(QStringLiteral(
            "## SOBRECARGA: 2 de 3 estações atrasadas, 3.0 s de som descartado no último minuto")))
            << linhas[0].toStdString();
    }
    // Minutes without drops say nothing.
    const QDateTime depois = b.relogio.now().addSecs(150);
    ASSERT_TRUE(espera([&] { return b.relogio.now() > depois; }, 10'000));
    std::lock_guard g(b.m);
    EXPECT_EQ(b.logs.filter(QStringLiteral("## SOBRECARGA: ")).size(), 1);
}
