#pragma once

// The start-up and shutdown that the recorder runs with or without its window: one recorder per
// settings file, the error log, the start-up checks, the sound layer, the settings and the
// engine's configuration, the engine on its own thread, SIGTERM and SIGINT, and the shutdown in
// its fixed order. Created, used and destroyed on the main thread, after the application object.

#include "config/Settings.h"
#include "config/SettingsLock.h"
#include "engine/ConfiguracaoMotor.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace audio {
class SoundSystem;
}
namespace common {
class ConnectivityProbe;
class ErrorLog;
class LogMessageSink;
} // namespace common
namespace engine {
class Motor;
class SoundSystemLayer;
} // namespace engine
namespace storage {
class Clock;
}

namespace recorder {

class LastResort;

class RecorderStartup {
public:
    // A problem of start-up for the operator, shown by the window (the log has it already).
    // `titulo` is the message box's title; may be empty.
    using Warning = std::function<void(const QString& titulo, const QString& texto)>;

    // arguments: the command line without the program.
    RecorderStartup(QStringList arguments, bool headless, Warning warning);
    ~RecorderStartup();
    RecorderStartup(const RecorderStartup&) = delete;
    RecorderStartup& operator=(const RecorderStartup&) = delete;

    // Every step up to the engine's creation: nullopt when the program goes on, otherwise the
    // exit code (3: another recorder holds the settings file; 1: a start-up check failed).
    std::optional<int> start();

    // After a successful start().
    engine::Motor& motor() const { return *motor_; }
    audio::SoundSystem& sound() const { return *som_; }
    config::Settings& settings() const { return *ajustes_; }
    const common::ErrorLog& errorLog() const { return *erros_; }
    const engine::ConfiguracaoMotor& configuration() const { return cfg_; }
    // Where the program is: the "Encoders" folder, "Erros.log", the playlists' temporary file.
    const QString& programFolder() const { return pastaPrograma_; }

    // Main thread, when the engine is about to go at shutdown: nothing may reach it after this.
    void setBeforeEngineEnds(std::function<void()> f) { antesDoFimDoMotor_ = std::move(f); }
    // Main thread, before the settings are saved at shutdown (the window's state into them).
    void setBeforeSave(std::function<void()> f) { antesDeSalvar_ = std::move(f); }
    // Main thread, once, when SIGTERM or SIGINT arrives; unset: the engine stops as the
    // record/stop toggle does and the program ends.
    void setOnSignal(std::function<void(int)> f) { aoSinal_ = std::move(f); }

    // Starts the engine on its thread. When it ends (encerrado, or the memory watchdog's
    // restart) the shutdown runs and the application's event loop is told to end.
    void run();
    // Asks the engine to stop recording as the toggle does and then end (any state).
    void requestEnd();
    // The shutdown has run.
    bool ended() const { return terminado_; }

private:
    void avisa(const QString& titulo, const QString& texto) const;
    void shutdown(bool reiniciar);

    QStringList argumentos_;
    bool headless_;
    Warning aviso_;
    QString pastaPrograma_;
    QString caminhoIni_;
    std::unique_ptr<config::SettingsLock> trava_;
    std::unique_ptr<common::ErrorLog> erros_;
    std::unique_ptr<LastResort> ultimoRecurso_;
    std::unique_ptr<common::LogMessageSink> mensagens_;
    std::unique_ptr<audio::SoundSystem> som_;
    std::unique_ptr<config::Settings> ajustes_;
    engine::ConfiguracaoMotor cfg_;
    std::unique_ptr<common::ConnectivityProbe> sonda_;
    std::unique_ptr<storage::Clock> relogio_;
    std::unique_ptr<engine::SoundSystemLayer> camada_;
    QThread threadMotor_;
    engine::Motor* motor_ = nullptr; // deleted on its thread at shutdown
    QObject contexto_;               // receiver of the engine's signals on the main thread
    QTimer sinais_;
    bool sinalTratado_ = false;
    bool terminado_ = false;
    std::function<void()> antesDoFimDoMotor_;
    std::function<void()> antesDeSalvar_;
    std::function<void(int)> aoSinal_;
};

} // namespace recorder
