/*
 * Connects the recording engine to the main window in both directions. Each engine signal reaches
 * the window, its readout panel or its programmer panel through a queued connection. Each window
 * request reaches the engine the same way, so every slot runs later from the receiver's event loop
 * and never inside the sender's call. The tray icon is the exception: it polls the engine directly
 * on each tick. Each call adds a full set of connections, so calling twice for the same pair
 * delivers every signal twice.
 */
#include "ui/MotorBinding.h"

#include "engine/GridGravandoModel.h"
#include "engine/Motor.h"
#include "ui/ProgrammerPanel.h"
#include "ui/ReadoutPanel.h"
#include "ui/RecordingSettingsPanel.h"
#include "ui/TFrmPrincipal.h"
#include "ui/TrayIcon.h"

namespace ui {

void ligaMotor(TFrmPrincipal& janela, engine::Motor& motor, std::function<void(quint32, float)> volume) {
    using engine::Motor;
    // The connections are queued even when both objects share a thread. The slot runs only after
    // the emitting code has returned, so neither side re-enters the other in the middle of a call.
    constexpr auto fila = Qt::QueuedConnection;
    // Engine to window.
    QObject::connect(&motor, &Motor::MostraStatus, &janela, &TFrmPrincipal::MostraStatus, fila);
    QObject::connect(&motor, &Motor::AdicionaLog, &janela, &TFrmPrincipal::AdicionaLog, fila);
    QObject::connect(&motor, &Motor::limpaLog, &janela, &TFrmPrincipal::limpaLog, fila);
    QObject::connect(&motor, &Motor::listaAlterada, &janela, &TFrmPrincipal::aplicaAlteracao, fila);
    QObject::connect(&motor, &Motor::gravandoAlterado, &janela, &TFrmPrincipal::setGravando, fila);
    QObject::connect(&motor, &Motor::ocupadoAlterado, &janela, &TFrmPrincipal::setOcupado, fila);
    QObject::connect(&motor, &Motor::streamingDesconectado, &janela, &TFrmPrincipal::streamingDesconectado,
                     fila);
    QObject::connect(&motor, &Motor::CanalSpectrum, &janela, &TFrmPrincipal::setCanalSpectrum, fila);
    QObject::connect(&motor, &Motor::AtualizaStreamingSelecionado, &janela,
                     &TFrmPrincipal::AtualizaStreamingSelecionado, fila);
    QObject::connect(&motor, &Motor::leituraContagem, &janela.leituras(), &ReadoutPanel::leituraContagem,
                     fila);
    QObject::connect(&motor, &Motor::leituraDisco, &janela.leituras(), &ReadoutPanel::leituraDisco, fila);
    QObject::connect(&motor, &Motor::lbTentativas, &janela.programador(), &ProgrammerPanel::lbTentativas,
                     fila);
    QObject::connect(&motor, &Motor::lbTamanhoBuffer, &janela.programador(),
                     &ProgrammerPanel::lbTamanhoBuffer, fila);
    // This is a plain function call, not a signal. The lambda holds motor by reference and runs on
    // the tray timer's tick, so the engine must outlive the tray icon's use of it.
    janela.bandeja().setFonteConectados([&motor] { return motor.StreamingsConectados(); });
    // Window to engine.
    QObject::connect(&janela, &TFrmPrincipal::alternaGravacao, &motor, &Motor::BDesativarClick, fila);
    QObject::connect(&janela, &TFrmPrincipal::cortaArquivoExibido, &motor, &Motor::BFecharGerarNovoClick,
                     fila);
    QObject::connect(&janela, &TFrmPrincipal::indiceStreamingAlterado, &motor,
                     &Motor::setIndiceStreamingAtual, fila);
    QObject::connect(&janela, &TFrmPrincipal::somAtivoAlterado, &motor, &Motor::setSomAtivo, fila);
    QObject::connect(&janela, &TFrmPrincipal::excluiTodosArquivos, &motor, &Motor::BExcluirTodosClick, fila);
    QObject::connect(&janela.configuracaoArquivo(), &RecordingSettingsPanel::copiaDiretaAlterada, &motor,
                     &Motor::setCopiaDireta, fila);
    // An empty volume function leaves volumeCanal unconnected. Otherwise the function runs with
    // the window as its context, so the connection ends when the window is destroyed.
    if (volume) {
        QObject::connect(&janela, &TFrmPrincipal::volumeCanal, &janela, std::move(volume));
    }
}

} // namespace ui
