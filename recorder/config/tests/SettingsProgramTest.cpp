// The recorder program (bin/Audivane --headless) on one settings file: a second recorder on the
// same file records nothing and exits 3; a killed recorder's lock is taken over by the next one;
// a run that changes no setting leaves the file as the administrator wrote it.

#include "config/SettingsLock.h"

#include "Programa.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The line the recorder writes once it has loaded its settings and started its engine.
constexpr const char* kStarted = "configurações em";

// Waits (real time) for the recorder's start line; false when it ends first or after limitMs.
bool waitForStart(Programa& p, int limitMs = 60'000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!p.saida().contains(kStarted)) {
        if (p.espera(0) || std::chrono::steady_clock::now() > end)
            return p.saida().contains(kStarted);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class SettingsProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        // A program folder of our own, so that "Erros.log" is not written into the build.
        const QString bin = QString::fromLocal8Bit(qgetenv("AUDIVANE_BIN_DIR"));
        ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("programa"))));
        ASSERT_TRUE(QFile::link(bin + QStringLiteral("/Encoders"),
                                tmp.filePath(QStringLiteral("programa/Encoders"))));
        ASSERT_TRUE(QFile::copy(bin + QStringLiteral("/Audivane"), recorder()));
        QFile f(ini());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Written by hand: no station, a comment, a key of the administrator's own.
        f.write(
            "; editado pelo administrador\r\n[Configuracao]\r\niDiasGravar=45\r\n[URL]\r\nnoStreaming=0\r\n");
    }
    QString recorder() const { return tmp.filePath(QStringLiteral("programa/Audivane")); }
    QString ini() const { return tmp.filePath(QStringLiteral("Audivane.ini")); }
    QStringList args() const {
        return {QStringLiteral("--headless"), QStringLiteral("--ini"), ini(),
                QStringLiteral("--assume-online")};
    }

    QTemporaryDir tmp;
};

} // namespace

TEST_F(SettingsProgramTest, SecondRecorderOnTheSameFileExits3WhileTheFirstRuns) {
    const QByteArray written = readAll(ini());
    Programa first(recorder(), args());
    ASSERT_TRUE(first.iniciado());
    ASSERT_TRUE(waitForStart(first)) << first.saida().toStdString();

    Programa second(recorder(), args());
    ASSERT_TRUE(second.espera(60'000));
    EXPECT_EQ(second.codigoSaida(), 3) << second.saida().toStdString();
    EXPECT_TRUE(second.saida().contains("já grava com as configurações " + ini().toUtf8()))
        << second.saida().toStdString();
    EXPECT_FALSE(second.saida().contains(kStarted));
    EXPECT_FALSE(first.espera(0)) << "the first recorder ended";

    first.sinal(SIGTERM);
    ASSERT_TRUE(first.espera(60'000));
    EXPECT_EQ(first.codigoSaida(), 0) << first.saida().toStdString();
    // Nothing changed in memory: the file is as written, and the lock is gone.
    EXPECT_EQ(readAll(ini()), written);
    EXPECT_FALSE(QFile::exists(config::SettingsLock::lockPath(ini())));
}

TEST_F(SettingsProgramTest, KilledRecorderLockIsTakenOverByTheNext) {
    Programa killed(recorder(), args());
    ASSERT_TRUE(waitForStart(killed)) << killed.saida().toStdString();
    killed.sinal(SIGKILL);
    ASSERT_TRUE(killed.espera(30'000));
    ASSERT_TRUE(QFile::exists(config::SettingsLock::lockPath(ini())));

    Programa next(recorder(), args());
    ASSERT_TRUE(waitForStart(next)) << next.saida().toStdString();
    next.sinal(SIGTERM);
    ASSERT_TRUE(next.espera(60'000));
    EXPECT_EQ(next.codigoSaida(), 0) << next.saida().toStdString();
}

// Started with the usual soft limit of open files, the recorder raises it to its hard limit: a
// few hundred stations need more than 1024 (a connection, a file, an encoder's pipes each).
TEST_F(SettingsProgramTest, RecorderRaisesItsOpenFileLimit) {
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
    if (original.rlim_max <= 256) {
        GTEST_SKIP() << "a hard limit of " << original.rlim_max;
    }
    rlimit low = original;
    low.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    Programa recorder(this->recorder(), args()); // inherits the low limit
    setrlimit(RLIMIT_NOFILE, &original);
    ASSERT_TRUE(waitForStart(recorder)) << recorder.saida().toStdString();
    EXPECT_TRUE(recorder.saida().contains(
        QStringLiteral("Limite de arquivos abertos: %1 (era 256)").arg(original.rlim_max).toUtf8()))
        << recorder.saida().toStdString();
    QFile limits(QStringLiteral("/proc/%1/limits").arg(recorder.pid()));
    ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
    QByteArray line;
    for (const QByteArray& l : limits.readAll().split('\n')) {
        if (l.startsWith("Max open files")) {
            line = l.simplified();
        }
    }
    EXPECT_EQ(line, QStringLiteral("Max open files %1 %1 files").arg(original.rlim_max).toUtf8());
    recorder.sinal(SIGTERM);
    ASSERT_TRUE(recorder.espera(60'000));
    EXPECT_EQ(recorder.codigoSaida(), 0) << recorder.saida().toStdString();
}
