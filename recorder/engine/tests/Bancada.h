#pragma once

// The engine on its own thread with a scripted or real sound layer, a clock that runs faster
// than real time, and every line it reports collected for the test to read.

#include "WaitFor.h"
#include "engine/ArquivoGravacao.h"
#include "engine/Motor.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

class RelogioTeste final : public storage::Clock {
public:
    RelogioTeste(QDateTime inicio, double velocidade) : inicio_(std::move(inicio)), velocidade_(velocidade) {
        real_.start();
    }
    QDateTime now() const override {
        return inicio_.addMSecs(static_cast<qint64>(static_cast<double>(real_.elapsed()) * velocidade_) +
                                salto_);
    }
    double speed() const override { return velocidade_; }
    void salta(qint64 ms) { salto_ += ms; }

private:
    const QDateTime inicio_;
    const double velocidade_;
    QElapsedTimer real_;
    std::atomic<qint64> salto_{0};
};

inline QCoreApplication& aplicacao() {
    static int argc = 1;
    static char nome[] = "engine_tests";
    static char* argv[] = {nome, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Final names in a folder (DDMMYYHHMMaDDMMYYHHMM.ext), in name order.
inline QStringList finais(const QString& pasta) {
    static const QRegularExpression re(QStringLiteral("^[0-9]{10}a[0-9]{10}\\."));
    QStringList r;
    for (const QString& n : QDir(pasta).entryList(QDir::Files, QDir::Name))
        if (re.match(n).hasMatch())
            r << n;
    return r;
}

// Provisional names in a folder, in name order.
inline QStringList provisorios(const QString& pasta) {
    QStringList r;
    for (const QString& n : QDir(pasta).entryList(QDir::Files, QDir::Name))
        if (!engine::StampProvisorio(n).isEmpty())
            r << n;
    return r;
}

inline QByteArray le(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Waits (real time) until cond holds, processing the test thread's events; false after limiteMs.
inline bool espera(const std::function<bool()>& cond, int limiteMs = 10'000) {
    return testsupport::waitFor(cond, std::chrono::milliseconds(limiteMs));
}

struct Erro {
    QString tela, usuario, descricao, tipo;
};

class Bancada {
public:
    // ajusta, when given, changes the engine's dependencies before it is made.
    Bancada(engine::ConfiguracaoMotor config, engine::SoundLayer& som, double velocidade,
            QDateTime inicio = QDateTime(QDate(2026, 5, 4), QTime(10, 0, 0)),
            const std::function<void(engine::DependenciasMotor&)>& ajusta = {})
        : relogio(inicio, velocidade) {
        aplicacao();
        engine::DependenciasMotor deps;
        deps.ConectadoInternet = [this] {
            return internet.load();
        };
        deps.memoriaKiB = [this]() -> std::optional<std::int64_t> {
            return memoria.load();
        };
        deps.GravaLogErro = [this](const QString& tela, const QString& usuario, const QString& descricao,
                                   const QString&, const QString& tipo) {
            std::lock_guard l(m);
            erros.push_back({tela, usuario, descricao, tipo});
        };
        if (ajusta)
            ajusta(deps);
        motor = new engine::Motor(std::move(config), som, relogio, deps);
        QObject::connect(
            motor, &engine::Motor::AdicionaLog, motor,
            [this](const QString& t) {
                std::lock_guard l(m);
                logs << t;
            },
            Qt::DirectConnection);
        QObject::connect(
            motor, &engine::Motor::reiniciaPrograma, motor,
            [this] {
                provisoriosNoReinicio = contaProvisorios ? contaProvisorios() : -1;
                reinicios++;
            },
            Qt::DirectConnection);
        QObject::connect(
            motor, &engine::Motor::encerrado, motor, [this] { encerrados++; }, Qt::DirectConnection);
        motor->moveToThread(&thread);
        thread.start();
        naThread([this] { motor->inicia(); });
    }
    ~Bancada() {
        // A test that ended early leaves the engine recording: it stops as the program's
        // shutdown does, so that no timer of it opens a channel while the sound layer goes.
        naThread([this] { motor->encerra(); });
        espera([this] { return encerrados.load() > 0; }, 60'000);
        motor->aguardaTrabalhador();
        if (::testing::Test::HasFailure()) {
            std::lock_guard l(m);
            for (const QString& s : logs)
                std::fprintf(stderr, "> %s\n", s.toLocal8Bit().constData());
        }
        // The sound layer's callbacks must find a live engine until the layer has stopped.
        if (antesDeDestruir)
            antesDeDestruir();
        naThread([this] { delete motor; });
        thread.quit();
        thread.wait();
    }
    void chama(void (engine::Motor::*f)()) {
        naThread([this, f] { (motor->*f)(); });
    }
    // Runs f on the engine's thread and returns when it has run. Qt hands the call over and back
    // through futexes that ThreadSanitizer cannot see (Qt is not instrumented); passing a mutex
    // of ours on both ways makes that order visible: what the test wrote before the call is seen
    // by f, and what f wrote is seen by the test afterwards. Races with the worker and the sound
    // layer's threads still show.
    void naThread(const std::function<void()>& f) {
        passagem_.lock();
        passagem_.unlock();
        QMetaObject::invokeMethod(
            motor,
            [this, f] {
                std::lock_guard l(passagem_);
                f();
            },
            Qt::BlockingQueuedConnection);
        passagem_.lock();
        passagem_.unlock();
    }
    bool logContem(const QString& trecho) {
        std::lock_guard l(m);
        for (const QString& s : logs)
            if (s.contains(trecho))
                return true;
        return false;
    }
    std::vector<Erro> copiaErros() {
        std::lock_guard l(m);
        return erros;
    }

    RelogioTeste relogio;
    QThread thread;
    engine::Motor* motor = nullptr;
    std::atomic<bool> internet{true};
    std::atomic<std::int64_t> memoria{100'000};
    std::atomic<int> reinicios{0};
    std::atomic<int> encerrados{0};
    std::atomic<int> provisoriosNoReinicio{-2};
    std::function<int()> contaProvisorios;
    std::function<void()> antesDeDestruir;
    std::mutex m;
    std::mutex passagem_;
    QStringList logs;
    std::vector<Erro> erros;
};
