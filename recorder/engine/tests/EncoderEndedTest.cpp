// An encoder that ends by itself in the middle of a file (killed, its disk full), on the real
// sound layer and the loopback Icecast server: the station's file is closed and a new one begun
// at once, not at the next cut; an encoder that keeps failing is tried again once a minute, not
// at every moment.

#include "Bancada.h"
#include "ChildProcesses.h"
#include "Programa.h"

#include "engine/SoundSystemLayer.h"

#include "LoopbackFixture.h"
#include "audio/SoundSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <unistd.h>

using namespace engine;

namespace {

// Closed files, numbered names included.
QStringList fechados(const QString& pasta) {
    static const QRegularExpression re(QStringLiteral("^[0-9]{10}a[0-9]{10}(-[0-9]+)?\\.mp3$"));
    QStringList r;
    for (const QString& n : QDir(pasta).entryList(QDir::Files, QDir::Name))
        if (re.match(n).hasMatch())
            r << n;
    return r;
}

// The child of this process whose command line names `arquivo` (an encoder the engine started).
pid_t encoderDe(const QString& arquivo) {
    for (const pid_t pid : childProcesses()) {
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmd.open(QIODevice::ReadOnly) && cmd.readAll().split('\0').contains(arquivo.toLocal8Bit()))
            return pid;
    }
    return 0;
}

// Clock times (seconds of the day) of the log lines that contain `trecho`, read from their " às
// HH:mm:ss".
std::vector<int> horas(Bancada& b, const QString& trecho) {
    static const QRegularExpression re(QStringLiteral(" às (\\d\\d):(\\d\\d):(\\d\\d)"));
    std::vector<int> r;
    std::lock_guard l(b.m);
    for (const QString& s : b.logs) {
        const auto m = re.match(s);
        if (s.contains(trecho) && m.hasMatch())
            r.push_back(m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt());
    }
    return r;
}

int linhas(Bancada& b, const QString& trecho) {
    std::lock_guard l(b.m);
    int n = 0;
    for (const QString& s : b.logs)
        n += s.contains(trecho) ? 1 : 0;
    return n;
}

class EncoderEndedTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(servidores.available());
        ASSERT_TRUE(tmp.isValid());
        audio::Settings s;
        s.forceSilentOutput = true;
        ASSERT_TRUE(som.init(s));
    }
    void TearDown() override { som.free(); }

    // A program folder whose encoders are the real ones, or whose "lame" is `lame`.
    QString programa(const QByteArray& lame = {}) {
        const QString p = tmp.filePath(QStringLiteral("programa"));
        const QString bin = QString::fromLocal8Bit(qgetenv("AUDIVANE_BIN_DIR"));
        EXPECT_TRUE(QDir().mkpath(p + QStringLiteral("/Encoders")));
        for (const QString& n : QDir(bin + QStringLiteral("/Encoders")).entryList(QDir::Files | QDir::System))
            if (lame.isEmpty() || n != QLatin1String("lame"))
                QFile::link(QFileInfo(bin + QStringLiteral("/Encoders/") + n).canonicalFilePath(),
                            p + QStringLiteral("/Encoders/") + n);
        if (!lame.isEmpty()) {
            QFile f(p + QStringLiteral("/Encoders/lame"));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(lame);
            f.close();
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        return p;
    }
    ConfiguracaoMotor config(const QString& pastaPrograma) {
        Estacao e;
        e.Descricao = QStringLiteral("vigiada");
        e.Caminho = QString::fromStdString(servidores.url("MP3"));
        e.Local = local();
        e.Backup = backup();
        QDir().mkpath(e.Backup);
        e.Bitrate = QStringLiteral("64");
        e.Samplerate = QStringLiteral("44100");
        e.Formato = QStringLiteral("MP3");
        QDir().mkpath(e.Local);
        ConfiguracaoMotor c;
        c.cdsListaUrl = {e};
        c.pastaPrograma = pastaPrograma;
        c.iTempoGravar = 10; // no cut by the rotation while the test runs
        c.iTempoEspera2 = 50;
        return c;
    }
    QString local() const { return tmp.filePath(QStringLiteral("vigiada")); }
    QString backup() const { return tmp.filePath(QStringLiteral("vigiada-backup")); }

    const fixture::LoopbackFixture servidores;
    QTemporaryDir tmp;
    audio::SoundSystem som;
};

} // namespace

TEST_F(EncoderEndedTest, KilledEncoderGetsItsFileClosedAndANewOneAtOnce) {
    SoundSystemLayer camada(som);
    Bancada b(config(programa()), camada, 10.0);
    b.antesDeDestruir = [this] {
        som.free();
    };
    b.chama(&Motor::BDesativarClick);
    ASSERT_TRUE(espera([&] { return b.motor->Gravando() && !b.motor->ocupado(); }, 30'000));
    const QString arquivo = b.motor->lista().entrada(0)->Arquivo;
    ASSERT_TRUE(espera([&] { return QFileInfo(arquivo).size() > 8192; }, 30'000));
    const pid_t lame = encoderDe(arquivo);
    ASSERT_GT(lame, 0);
    ASSERT_EQ(::kill(lame, SIGKILL), 0);

    // Long before the rotation (ten clock minutes, a real minute): the killed file is closed and
    // a new encoder records (into a file of the same provisional name, within the same minute).
    ASSERT_TRUE(espera(
        [&] {
            const auto r = b.motor->lista().entrada(0);
            const pid_t novo = r ? encoderDe(r->Arquivo) : 0;
            return fechados(local()).size() == 1 && novo != 0 && novo != lame &&
                   QFileInfo(r->Arquivo).size() > 8192;
        },
        20'000));
    EXPECT_TRUE(b.logContem(QStringLiteral("##(ENCODER PARADO) Rádio: vigiada")));
    EXPECT_TRUE(b.motor->lista().entrada(0)->Conectado);

    b.chama(&Motor::BDesativarClick);
    ASSERT_TRUE(espera([&] { return !b.motor->ocupado(); }, 30'000));
    EXPECT_TRUE(provisorios(local()).isEmpty());
    const QStringList f = fechados(local());
    EXPECT_EQ(f.size(), 2);
    b.motor->aguardaTrabalhador();
    for (const QString& n : f)
        EXPECT_EQ(le(local() + QLatin1Char('/') + n), le(backup() + QLatin1Char('/') + n)) << n.toStdString();
}

// Files longer than the test (only the watch begins new ones) and files of a minute (the
// rotation begins them too: it counts as the minute's try, not as one more beside the watch's).
class EncoderKeepsFailingTest : public EncoderEndedTest, public ::testing::WithParamInterface<int> {};

TEST_P(EncoderKeepsFailingTest, TriedAgainOnceAMinute) {
    SoundSystemLayer camada(som);
    // An encoder that ends at once, as one does on a full disk. The clock runs 60 times faster:
    // a minute is a real second.
    ConfiguracaoMotor c = config(programa("#!/bin/sh\nexit 1\n"));
    c.iTempoGravar = GetParam();
    Bancada b(std::move(c), camada, 60.0);
    b.antesDeDestruir = [this] {
        som.free();
    };
    // Clock times of the new files after the first: the watch's (true) and the rotation's.
    const auto tentativas = [&] {
        std::vector<std::pair<int, bool>> n;
        for (const int h : horas(b, QStringLiteral("ENCODER PARADO")))
            n.emplace_back(h, true);
        for (const int h : horas(b, QStringLiteral("[STOP Gravacao Todos OK]")))
            n.emplace_back(h, false);
        std::sort(n.begin(), n.end());
        return n;
    };
    b.chama(&Motor::BDesativarClick);
    ASSERT_TRUE(espera([&] { return b.motor->Gravando() && !b.motor->ocupado(); }, 30'000));
    ASSERT_TRUE(espera([&] { return tentativas().size() >= 5; }, 60'000));
    const auto novos = tentativas();
    const int inicios = linhas(b, QStringLiteral("ENCODE CMD"));
    b.chama(&Motor::BDesativarClick);
    ASSERT_TRUE(espera([&] { return !b.motor->ocupado(); }, 30'000));

    // The first failure is tried again at once; the watch's next tries come a minute after the
    // last new file, its own or the rotation's, give or take the moment the line is written (the
    // rotation's after a pause of three clock seconds). The rotations keep their own times.
    bool primeira = true;
    for (std::size_t i = 0; i < novos.size(); ++i) {
        if (!novos[i].second)
            continue;
        if (!primeira) {
            EXPECT_GE(novos[i].first - novos[i - 1].first, 55) << "try " << i;
        }
        primeira = false;
    }
    EXPECT_FALSE(primeira) << "the watch never began a new file";
    // Each try is one new file (and the first file): no start in between.
    EXPECT_LE(inicios, static_cast<int>(novos.size()) + 1);
    EXPECT_TRUE(provisorios(local()).isEmpty());
    // The encoders wrote nothing: no empty recording is named, none copied to the backup folder.
    b.motor->aguardaTrabalhador();
    EXPECT_TRUE(QDir(local()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(backup()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(FileMinutes, EncoderKeepsFailingTest, ::testing::Values(10, 1),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return "Files" + std::to_string(p.param) + "Min";
                         });
