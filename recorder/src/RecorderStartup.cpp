#include "RecorderStartup.h"

#include "EngineConfiguration.h"
#include "RecorderLog.h"
#include "SoundLog.h"
#include "UnhandledErrors.h"
#include "engine/Ambiente.h"
#include "engine/Motor.h"
#include "engine/SoundSystemLayer.h"

#include "audio/SoundSystem.h"
#include "common/ErrorLog.h"
#include "common/LinuxConnectivityProbe.h"
#include "common/LogMessageSink.h"
#include "common/ManualConnectivityProbe.h"
#include "common/Process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <atomic>
#include <csignal>

namespace recorder {

namespace {

std::atomic<int> sinalRecebido{0};
void aoSinal(int s) {
    sinalRecebido = s;
}

QString valorOpcao(const QStringList& args, const QString& nome) {
    const qsizetype i = args.indexOf(nome);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : QString();
}

} // namespace

RecorderStartup::RecorderStartup(QStringList arguments, bool headless, Warning warning)
    : argumentos_(std::move(arguments)), headless_(headless), aviso_(std::move(warning)) {
    threadMotor_.setObjectName(QStringLiteral("motor"));
}

RecorderStartup::~RecorderStartup() {
    if (motor_ != nullptr && !terminado_) {
        // The program ends without the engine's own end (a start-up that went no further).
        if (threadMotor_.isRunning()) {
            QMetaObject::invokeMethod(
                motor_,
                [this] {
                    som_->free();
                    delete motor_;
                },
                Qt::BlockingQueuedConnection);
            threadMotor_.quit();
            threadMotor_.wait();
        } else {
            som_->free();
            delete motor_;
        }
    }
}

void RecorderStartup::avisa(const QString& titulo, const QString& texto) const {
    writeLog(titulo == QLatin1String("Atenção!") ? titulo + QLatin1Char(' ') + texto : texto);
    if (aviso_)
        aviso_(titulo, texto);
}

std::optional<int> RecorderStartup::start() {
    pastaPrograma_ = QCoreApplication::applicationDirPath();
    const QString ini = valorOpcao(argumentos_, QStringLiteral("--ini"));
    caminhoIni_ =
        ini.isEmpty() ? config::Settings::caminhoPadrao(pastaPrograma_) : QFileInfo(ini).absoluteFilePath();

    // One recorder per settings file, before anything is recorded or written. Where no lock
    // file can be made, recording goes on.
    trava_ = std::make_unique<config::SettingsLock>(caminhoIni_);
    if (const auto r = trava_->acquire(); r == config::SettingsLock::Result::HeldElsewhere) {
        avisa(QStringLiteral("Audivane"),
              QStringLiteral(
                  "Outro Audivane (processo %1) já grava com as configurações %2; este não grava nada.")
                  .arg(trava_->holderPid())
                  .arg(caminhoIni_));
        return 3;
    } else if (r == config::SettingsLock::Result::Unavailable) {
        writeLog(QStringLiteral("Não foi possível criar ") + config::SettingsLock::lockPath(caminhoIni_) +
                 QStringLiteral("; um segundo Audivane com estas configurações não será impedido."));
    }

    // Every station holds a connection and a file, an encoded one its encoder's pipes too.
    if (const auto limite = common::raiseOpenFileLimit(); !limite) {
        writeLog(QStringLiteral("Não foi possível ler nem elevar o limite de arquivos abertos."));
    } else if (limite->now != limite->before) {
        writeLog(
            QStringLiteral("Limite de arquivos abertos: %1 (era %2)").arg(limite->now).arg(limite->before));
    }

    // Each entry is echoed to standard error under the log's own lock: one whole line per entry,
    // in the log's order, whichever thread writes it.
    erros_ = std::make_unique<common::ErrorLog>(
        common::ErrorLog::caminhoPadrao(pastaPrograma_), QStringLiteral("Audivane"),
        common::ErrorLog::Clock{}, [](const common::ErrorLog::Entry& e) {
            writeLog(QStringLiteral("Erros.log: ") + e.tela + QStringLiteral(" | ") + e.usuario +
                     QStringLiteral(" | ") + e.descricao +
                     (e.tipoErro.isEmpty() ? QString() : QStringLiteral(" | ") + e.tipoErro));
        });
    ultimoRecurso_ = std::make_unique<LastResort>(*erros_);
    mensagens_ = std::make_unique<common::LogMessageSink>(QStringLiteral("Audivane"));

    // Start-up checks: a failed one is reported; the program ends once start-up is through
    // (or at once where nothing can work).
    bool encerrarAposInicio = false;
    const engine::SoundSupport soundSupport{[] { return audio::SoundSystem::libraryVersionsMatch(); },
                                            [](const char* d) {
                                                return audio::SoundSystem::hasDecoder(d);
                                            }};
    for (const auto& p : engine::checkEnvironment(pastaPrograma_, soundSupport)) {
        avisa(QStringLiteral("Atenção!"), p.message);
        if (p.exitAtOnce)
            return 1;
        encerrarAposInicio = true;
    }
    som_ = std::make_unique<audio::SoundSystem>();
    audio::Settings ajustesSom;
    ajustesSom.forceSilentOutput = headless_;
    if (!som_->init(ajustesSom)) {
        avisa(QStringLiteral("Atenção!"),
              QStringLiteral("Não é possível inicializar o dispositivo, BASS.DLL não esta presente!"));
        return 1;
    }
    som_->setLogCallback([](const std::string& l) {
        if (soundLogLineShown(l))
            writeLog(QString::fromStdString(l));
    });
    if (encerrarAposInicio)
        return 1;

    ajustes_ = std::make_unique<config::Settings>(caminhoIni_, *mensagens_);
    ajustes_->setPastaPrograma(pastaPrograma_);
    ajustes_->CarregaIni();
    cfg_ = engineConfiguration(*ajustes_, {pastaPrograma_, common::ParametroInicial(argumentos_), headless_});
    for (const QString& linha : unrecordableStationWarnings(cfg_))
        writeLog(linha);
    for (const engine::Estacao& e : cfg_.cdsListaUrl) {
        // Missing recording folders are created (never the backup folders).
        if (!e.Local.isEmpty() && !QDir().mkpath(e.Local))
            writeLog(QStringLiteral("Não foi possível criar a pasta ") + e.Local);
    }

    // On a machine whose only streams are local (the demonstration) the host's internet state
    // must not stop them.
    if (argumentos_.contains(QStringLiteral("--assume-online")))
        sonda_ = std::make_unique<common::ManualConnectivityProbe>(true);
    else
        sonda_ = std::make_unique<common::LinuxConnectivityProbe>();

    engine::DependenciasMotor deps;
    deps.ConectadoInternet = [sonda = sonda_.get()] {
        return sonda->ConectadoInternet();
    };
    deps.memoriaKiB = [] {
        return common::residentMemoryKiB();
    };
    deps.devolveMemoria = [] {
        common::returnFreeMemory();
    };
    deps.GravaLogErro = [erros = erros_.get()](const QString& tela, const QString& usuario,
                                               const QString& descricao, const QString& processo,
                                               const QString& tipo) {
        erros->GravaLogErro(tela, usuario, descricao, tipo, processo);
    };

    if (const double v = valorOpcao(argumentos_, QStringLiteral("--clock-speed")).toDouble(); v > 0)
        relogio_ = std::make_unique<storage::AcceleratedClock>(v);
    else
        relogio_ = std::make_unique<storage::SystemClock>();
    if (const qint64 k = valorOpcao(argumentos_, QStringLiteral("--memory-limit-kib")).toLongLong(); k > 0)
        cfg_.limiteMemoriaKiB = k;
    camada_ = std::make_unique<engine::SoundSystemLayer>(*som_);
    motor_ = new engine::Motor(cfg_, *camada_, *relogio_, deps);
    return std::nullopt;
}

void RecorderStartup::run() {
    QObject::connect(
        motor_, &engine::Motor::encerrado, &contexto_, [this] { shutdown(false); }, Qt::QueuedConnection);
    QObject::connect(
        motor_, &engine::Motor::reiniciaPrograma, &contexto_, [this] { shutdown(true); },
        Qt::QueuedConnection);

    // The log on standard error, with or without the window.
    QObject::connect(motor_, &engine::Motor::AdicionaLog, &contexto_,
                     [](const QString& t) { writeLog(QStringLiteral("> ") + t); });
    QObject::connect(motor_, &engine::Motor::MostraStatus, &contexto_, [](const QString& t, bool) {
        if (!t.isEmpty())
            writeLog(QStringLiteral("Status: ") + t);
    });
    QObject::connect(motor_, &engine::Motor::gravandoAlterado, &contexto_, [](bool g) {
        writeLog(g ? QStringLiteral("Gravando") : QStringLiteral("Gravação parada"));
    });

    motor_->moveToThread(&threadMotor_);
    threadMotor_.start();
    QMetaObject::invokeMethod(motor_, &engine::Motor::inicia, Qt::QueuedConnection);
    writeLog(QStringLiteral("Audivane: ") + QString::number(cfg_.cdsListaUrl.size()) +
             QStringLiteral(" estações, configurações em ") + caminhoIni_);

    std::signal(SIGTERM, aoSinal);
    std::signal(SIGINT, aoSinal);
    QObject::connect(&sinais_, &QTimer::timeout, &contexto_, [this] {
        if (sinalRecebido == 0 || sinalTratado_)
            return;
        sinalTratado_ = true;
        if (aoSinal_) {
            aoSinal_(sinalRecebido.load());
            return;
        }
        writeLog(QStringLiteral("Sinal ") + QString::number(sinalRecebido.load()) +
                 QStringLiteral(": parando a gravação"));
        requestEnd();
    });
    sinais_.start(100);
}

void RecorderStartup::requestEnd() {
    if (motor_ != nullptr && !terminado_)
        QMetaObject::invokeMethod(motor_, &engine::Motor::encerra, Qt::QueuedConnection);
}

// Shutdown in a fixed order: the engine stops recording and its worker names every file;
// then the sound layer frees what is left (its callbacks still reach a live engine); then
// the engine goes with its thread; the settings are saved last.
void RecorderStartup::shutdown(bool reiniciar) {
    if (terminado_)
        return;
    terminado_ = true;
    sinais_.stop();
    if (antesDoFimDoMotor_)
        antesDoFimDoMotor_();
    // Both on the engine's thread, so that the wait for the layer's last callbacks orders them
    // before the engine goes (a blocking hand-over from here would not tell ThreadSanitizer).
    QMetaObject::invokeMethod(
        motor_,
        [som = som_.get(), motor = motor_] {
            som->free();
            delete motor;
        },
        Qt::BlockingQueuedConnection);
    motor_ = nullptr;
    threadMotor_.quit();
    threadMotor_.wait();
    if (antesDeSalvar_)
        antesDeSalvar_();
    QString erro;
    if (!ajustes_->SalvaIni(&erro))
        writeLog(QStringLiteral("Não foi possível salvar as configurações: ") + erro);
    if (reiniciar) {
        trava_->release(); // for the program started next
        const QStringList novos = common::restartArguments(argumentos_);
        writeLog(QStringLiteral("Reiniciando: ") + novos.join(QLatin1Char(' ')));
        // Under a service supervisor the supervisor starts the program again.
        if (!qEnvironmentVariableIsSet("AUDIVANE_RESTART_BY_SUPERVISOR"))
            QProcess::startDetached(QCoreApplication::applicationFilePath(), novos);
    }
    QCoreApplication::exit(0);
}

} // namespace recorder
