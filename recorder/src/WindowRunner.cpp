#include "WindowRunner.h"

#include "RecorderLog.h"
#include "RecorderStartup.h"
#include "UnhandledErrors.h"
#include "WindowSettings.h"
#include "WindowStateReport.h"

#include "audio/SoundSystem.h"
#include "engine/Motor.h"
#include "ui/ConfigAreaBinding.h"
#include "ui/DiagnosticMode.h"
#include "ui/MotorBinding.h"
#include "ui/SpectrumBox.h"
#include "ui/TFrmPrincipal.h"
#include "ui/TrayIcon.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QSessionManager>
#include <QTimer>

#include <memory>

namespace recorder {

namespace {

constexpr int kInicioAutomaticoMs = 1'000;

// The end of the desktop session: the message, then the stop and the program's end. The
// message does not wait for the operator: the session will not wait either.
class SessionEnd {
public:
    SessionEnd(ui::TFrmPrincipal& janela, RecorderStartup& inicio) : janela_(janela), inicio_(inicio) {}

    void pede(const QString& motivo) {
        if (pedido_)
            return;
        pedido_ = true;
        writeLog(motivo + QStringLiteral(": parando a gravação e encerrando"));
        const auto* rotulo =
            janela_.findChild<QLabel*>(QStringLiteral("lblNecessarioPararGravacaoAntesDesligarWindows"));
        const QString texto = rotulo != nullptr ? rotulo->text() : QString();
        writeLog(QStringLiteral("Mensagem: ") + texto);
        auto* caixa = new QMessageBox(QMessageBox::Information, QStringLiteral("Audivane"), texto,
                                      QMessageBox::Ok, &janela_);
        caixa->setAttribute(Qt::WA_DeleteOnClose);
        caixa->setModal(false);
        caixa->show();
        inicio_.requestEnd();
    }

    // The session manager expects what must be kept to be kept when this returns: the events
    // go on here until the shutdown has run.
    void aguarda() {
        if (inicio_.ended())
            return;
        QEventLoop espera;
        espera.exec(); // QCoreApplication::exit at the end of the shutdown ends it
    }

private:
    ui::TFrmPrincipal& janela_;
    RecorderStartup& inicio_;
    bool pedido_ = false;
};

} // namespace

int runWindow(int argc, char* argv[]) {
    GuardedApplication<QApplication> app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Audivane"));
    // Hidden to the tray, the window is not closed; a message box closing then must not end
    // the program. It ends by the close of the window (or the session's end) alone.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    RecorderStartup inicio(QCoreApplication::arguments().mid(1), false,
                           [](const QString& titulo, const QString& texto) {
                               QMessageBox caixa(titulo == QLatin1String("Atenção!") ? QMessageBox::Critical
                                                                                     : QMessageBox::Warning,
                                                 titulo, texto, QMessageBox::Ok);
                               caixa.exec();
                           });
    if (const auto saida = inicio.start())
        return *saida;

    audio::SoundSystem& som = inicio.sound();
    ui::TFrmPrincipal janela(ui::debuggerPresent());
    // The window's volume requests: the sound layer's setVolume takes no lock that is held for
    // long, so the UI thread never waits on the engine or the network.
    ui::ligaMotor(janela, inicio.motor(),
                  [&som](quint32 canal, float nivel) { som.setVolume(canal, nivel); });
    janela.spectrum().setFonteFFT([&som](quint32 canal, ui::TSpectrumAbout::DadosFFT& dados) {
        return canal != 0 && som.fft(canal, dados.data());
    });
    applyWindowSettings(janela, inicio.settings(), inicio.configuration().cdsListaUrl, inicio.errorLog());
    // The configuration area on the settings: the station editor (with the stream probe and the
    // playlist resolution on the sound layer) and the recording settings; the settings' save
    // asks the window to end an open station edit.
    const ui::WindowSettingsView vistaAjustes(janela, inicio.settings());
    ui::ligaAreaConfiguracao(janela, inicio.settings(), ui::servicosEditor(som, inicio.programFolder()));

    SessionEnd fimDaSessao(janela, inicio);
    QObject::connect(&janela, &ui::TFrmPrincipal::fechado, &janela, [&inicio] { inicio.requestEnd(); });
    inicio.setOnSignal(
        [&fimDaSessao](int sinal) { fimDaSessao.pede(QStringLiteral("Sinal ") + QString::number(sinal)); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &janela, [&fimDaSessao](QSessionManager&) {
        fimDaSessao.pede(QStringLiteral("Fim da sessão"));
        fimDaSessao.aguarda();
    });
    inicio.setBeforeEngineEnds([&janela] {
        // The tray animation reads the engine's flag on its ticks.
        janela.bandeja().setFonteConectados({});
    });
    inicio.setBeforeSave([&janela, &inicio] { storeWindowState(janela, inicio.settings()); });

    // The automatic start hides the window to the tray once it has begun.
    if (inicio.configuration().sAutoGravar == QLatin1String("S")) {
        QTimer::singleShot(kInicioAutomaticoMs, &janela, [&janela] {
            if (janela.isVisible())
                janela.BOcultarClick();
        });
    }

    std::unique_ptr<WindowStateReport> relatorio;
    if (const QString arquivo = qEnvironmentVariable("AUDIVANE_WINDOW_STATE_FILE"); !arquivo.isEmpty())
        relatorio = std::make_unique<WindowStateReport>(janela, som, arquivo);

    janela.show();
    inicio.run();
    return QApplication::exec();
}

} // namespace recorder
