// The recorder. Without a window (this build, or --headless) it runs the recording engine and
// writes every log line, status line and message to standard error with a time stamp.
//
//   Audivane [S]                     records one second after start-up when "sAutoGravar" is
//                                    "S" or when started with the single parameter S
//   Audivane --headless [--ini FILE] [--assume-online]
//                                    records one second after start-up, always
// For tests and demonstrations: --clock-speed N runs the recorder's clock N times faster (file
// lengths, timers and stamps alike); --memory-limit-kib N lowers the memory watchdog's limit.
//
// SIGTERM or SIGINT stops recording as the record/stop toggle does, waits until every file has
// its final name, saves the settings and exits 0. A second recorder started on the same
// settings file records nothing and exits 3.

#include "EngineConfiguration.h"
#include "SoundLog.h"
#include "engine/Ambiente.h"
#include "engine/Motor.h"
#include "engine/SoundSystemLayer.h"

#include "audio/SoundSystem.h"
#include "common/ErrorLog.h"
#include "common/ExceptionText.h"
#include "common/LinuxConnectivityProbe.h"
#include "common/LogMessageSink.h"
#include "common/ManualConnectivityProbe.h"
#include "common/Process.h"
#include "common/Text.h"
#include "config/Settings.h"
#include "config/SettingsLock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

namespace {

std::atomic<int> sinalRecebido{0};
void aoSinal(int s) {
    sinalRecebido = s;
}

// Lines carry text from elsewhere (stream addresses, server headers, settings values): its
// control characters are written out, so that it can neither steer the terminal nor split a line.
void escreve(const QString& linha) {
    const QByteArray l = (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")) +
                          common::escapeControlCharacters(linha) + QLatin1Char('\n'))
                             .toUtf8();
    std::fwrite(l.constData(), 1, static_cast<std::size_t>(l.size()), stderr);
    std::fflush(stderr);
}

void mensagensQt(QtMsgType, const QMessageLogContext& ctx, const QString& msg) {
    const QString categoria = QString::fromUtf8(ctx.category ? ctx.category : "");
    escreve(categoria == QLatin1String("default") || categoria.isEmpty()
                ? msg
                : categoria + QStringLiteral(": ") + msg);
}

// The error log for what nothing else catches, while main's log lives.
std::atomic<const common::ErrorLog*> logDeErros{nullptr};

void registraFalha(const std::exception_ptr& e, const QString& seVazia) {
    if (const common::ErrorLog* log = logDeErros.load()) {
        const common::ExceptionText t = common::describeException(e);
        log->GravaLogErro(QStringLiteral("Audivane"), QString(), t.message.isEmpty() ? seVazia : t.message,
                          t.type, QString());
    }
}

// What an event handler throws, on any thread, is written to the error log (screen "Audivane",
// its message and type); nothing is shown and the program goes on.
class Aplicacao final : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject* receptor, QEvent* evento) override {
        try {
            return QCoreApplication::notify(receptor, evento);
        } catch (...) {
            registraFalha(std::current_exception(), QString());
            return false;
        }
    }
};

// What still ends the process (an exception on a thread of its own) leaves its entry first.
[[noreturn]] void aoTerminar() {
    registraFalha(std::current_exception(), QStringLiteral("Término inesperado do programa"));
    std::abort();
}

// Makes a log the one for what nothing else catches, for as long as this object lives.
class UltimoRecurso {
public:
    explicit UltimoRecurso(const common::ErrorLog& log) {
        logDeErros = &log;
        std::set_terminate(aoTerminar);
    }
    ~UltimoRecurso() { logDeErros = nullptr; }
    UltimoRecurso(const UltimoRecurso&) = delete;
    UltimoRecurso& operator=(const UltimoRecurso&) = delete;
};

QString valorOpcao(const QStringList& args, const QString& nome) {
    const qsizetype i = args.indexOf(nome);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : QString();
}

} // namespace

int main(int argc, char* argv[]) {
    common::prepareAllocator();
    qInstallMessageHandler(mensagensQt);
    Aplicacao app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Audivane"));
    const QStringList argumentos = app.arguments().mid(1);
    const bool headless = argumentos.contains(QStringLiteral("--headless"));
    const QString pastaPrograma = QCoreApplication::applicationDirPath();
    const QString caminhoIni =
        valorOpcao(argumentos, QStringLiteral("--ini")).isEmpty()
            ? config::Settings::caminhoPadrao(pastaPrograma)
            : QFileInfo(valorOpcao(argumentos, QStringLiteral("--ini"))).absoluteFilePath();

    // One recorder per settings file, before anything is recorded or written. The window will
    // show the refusal as a message box. Where no lock file can be made, recording goes on.
    config::SettingsLock trava(caminhoIni);
    if (const auto r = trava.acquire(); r == config::SettingsLock::Result::HeldElsewhere) {
        escreve(QStringLiteral(
                    "Outro Audivane (processo %1) já grava com as configurações %2; este não grava nada.")
                    .arg(trava.holderPid())
                    .arg(caminhoIni));
        return 3;
    } else if (r == config::SettingsLock::Result::Unavailable) {
        escreve(QStringLiteral("Não foi possível criar ") + config::SettingsLock::lockPath(caminhoIni) +
                QStringLiteral("; um segundo Audivane com estas configurações não será impedido."));
    }

    // Each entry is echoed to standard error under the log's own lock: one whole line per entry,
    // in the log's order, whichever thread writes it.
    const common::ErrorLog erros(
        common::ErrorLog::caminhoPadrao(pastaPrograma), QStringLiteral("Audivane"), {},
        [](const common::ErrorLog::Entry& e) {
            escreve(QStringLiteral("Erros.log: ") + e.tela + QStringLiteral(" | ") + e.usuario +
                    QStringLiteral(" | ") + e.descricao +
                    (e.tipoErro.isEmpty() ? QString() : QStringLiteral(" | ") + e.tipoErro));
        });
    const UltimoRecurso ultimoRecurso(erros);
    common::LogMessageSink mensagens(QStringLiteral("Audivane"));

    // Start-up checks: a failed one is reported; the program ends once start-up is through
    // (or at once where nothing can work).
    bool encerrarAposInicio = false;
    const engine::SoundSupport soundSupport{[] { return audio::SoundSystem::libraryVersionsMatch(); },
                                            [](const char* d) {
                                                return audio::SoundSystem::hasDecoder(d);
                                            }};
    for (const auto& p : engine::checkEnvironment(pastaPrograma, soundSupport)) {
        escreve(QStringLiteral("Atenção! ") + p.message);
        if (p.exitAtOnce)
            return 1;
        encerrarAposInicio = true;
    }
    audio::SoundSystem som;
    audio::Settings ajustesSom;
    ajustesSom.forceSilentOutput = headless;
    if (!som.init(ajustesSom)) {
        escreve(
            QStringLiteral("Atenção! Não é possível inicializar o dispositivo, BASS.DLL não esta presente!"));
        return 1;
    }
    som.setLogCallback([](const std::string& l) {
        if (recorder::soundLogLineShown(l))
            escreve(QString::fromStdString(l));
    });
    if (encerrarAposInicio)
        return 1;

    config::Settings ajustes(caminhoIni, mensagens);
    ajustes.setPastaPrograma(pastaPrograma);
    ajustes.CarregaIni();
    engine::ConfiguracaoMotor cfg = recorder::engineConfiguration(
        ajustes, {pastaPrograma, common::ParametroInicial(argumentos), headless});
    for (const engine::Estacao& e : cfg.cdsListaUrl) {
        // Missing recording folders are created (never the backup folders).
        if (!e.Local.isEmpty() && !QDir().mkpath(e.Local))
            escreve(QStringLiteral("Não foi possível criar a pasta ") + e.Local);
    }

    // On a machine whose only streams are local (the demonstration) the host's internet state
    // must not stop them.
    std::unique_ptr<common::ConnectivityProbe> sonda;
    if (argumentos.contains(QStringLiteral("--assume-online")))
        sonda = std::make_unique<common::ManualConnectivityProbe>(true);
    else
        sonda = std::make_unique<common::LinuxConnectivityProbe>();

    engine::DependenciasMotor deps;
    deps.ConectadoInternet = [&sonda] {
        return sonda->ConectadoInternet();
    };
    deps.memoriaKiB = [] {
        return common::residentMemoryKiB();
    };
    deps.devolveMemoria = [] {
        common::returnFreeMemory();
    };
    deps.GravaLogErro = [&erros](const QString& tela, const QString& usuario, const QString& descricao,
                                 const QString& processo, const QString& tipo) {
        erros.GravaLogErro(tela, usuario, descricao, tipo, processo);
    };

    std::unique_ptr<storage::Clock> relogio;
    if (const double v = valorOpcao(argumentos, QStringLiteral("--clock-speed")).toDouble(); v > 0)
        relogio = std::make_unique<storage::AcceleratedClock>(v);
    else
        relogio = std::make_unique<storage::SystemClock>();
    if (const qint64 k = valorOpcao(argumentos, QStringLiteral("--memory-limit-kib")).toLongLong(); k > 0)
        cfg.limiteMemoriaKiB = k;
    engine::SoundSystemLayer camada(som);
    QThread threadMotor;
    threadMotor.setObjectName(QStringLiteral("motor"));
    auto* motor = new engine::Motor(cfg, camada, *relogio, deps);

    QObject::connect(motor, &engine::Motor::AdicionaLog, &app,
                     [](const QString& t) { escreve(QStringLiteral("> ") + t); });
    QObject::connect(motor, &engine::Motor::MostraStatus, &app, [](const QString& t, bool) {
        if (!t.isEmpty())
            escreve(QStringLiteral("Status: ") + t);
    });
    QObject::connect(motor, &engine::Motor::gravandoAlterado, &app, [](bool g) {
        escreve(g ? QStringLiteral("Gravando") : QStringLiteral("Gravação parada"));
    });

    // Shutdown in a fixed order: the engine stops recording and its worker names every file;
    // then the sound layer frees what is left (its callbacks still reach a live engine); then
    // the engine goes with its thread; the settings are saved last.
    // Both on the engine's thread, so that the wait for the layer's last callbacks orders them
    // before the engine goes (a blocking hand-over from here would not tell ThreadSanitizer).
    auto fim = [&](bool reiniciar) {
        QMetaObject::invokeMethod(
            motor,
            [&som, motor] {
                som.free();
                delete motor;
            },
            Qt::BlockingQueuedConnection);
        threadMotor.quit();
        threadMotor.wait();
        QString erro;
        if (!ajustes.SalvaIni(&erro))
            escreve(QStringLiteral("Não foi possível salvar as configurações: ") + erro);
        if (reiniciar) {
            trava.release(); // for the program started next
            const QStringList novos = common::restartArguments(argumentos);
            escreve(QStringLiteral("Reiniciando: ") + novos.join(QLatin1Char(' ')));
            // Under a service supervisor the supervisor starts the program again.
            if (!qEnvironmentVariableIsSet("AUDIVANE_RESTART_BY_SUPERVISOR"))
                QProcess::startDetached(QCoreApplication::applicationFilePath(), novos);
        }
        QCoreApplication::exit(0);
    };
    QObject::connect(
        motor, &engine::Motor::encerrado, &app, [&] { fim(false); }, Qt::QueuedConnection);
    QObject::connect(
        motor, &engine::Motor::reiniciaPrograma, &app, [&] { fim(true); }, Qt::QueuedConnection);

    motor->moveToThread(&threadMotor);
    threadMotor.start();
    QMetaObject::invokeMethod(motor, &engine::Motor::inicia, Qt::QueuedConnection);
    escreve(QStringLiteral("Audivane: ") + QString::number(cfg.cdsListaUrl.size()) +
            QStringLiteral(" estações, configurações em ") + caminhoIni);

    std::signal(SIGTERM, aoSinal);
    std::signal(SIGINT, aoSinal);
    QTimer sinais;
    bool pedido = false;
    QObject::connect(&sinais, &QTimer::timeout, &app, [&] {
        if (sinalRecebido == 0 || pedido)
            return;
        pedido = true;
        escreve(QStringLiteral("Sinal ") + QString::number(sinalRecebido.load()) +
                QStringLiteral(": parando a gravação"));
        QMetaObject::invokeMethod(motor, &engine::Motor::encerra, Qt::QueuedConnection);
    });
    sinais.start(100);
    return app.exec();
}
