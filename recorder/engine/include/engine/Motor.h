#pragma once

// The recording engine. It lives on its own thread (its timers and the reports of the sound
// layer's callbacks run there). One worker applies every change to the recording list, one job
// at a time, in the order asked. Nothing that waits on the network or on an encoder runs on it:
// - each station's network steps (open, HLS attempt, buffer wait) run on the opener, at most
//   parallelOpens at a time, and the worker applies what each finds as it comes
//   (MotorOpening.cpp);
// - closing files runs on the closer, every station at once: a rotation or a stop ends every
//   feed at the same moment, the encoders drain their queues together, and each station's
//   rename, backup and next file follow as soon as its own encoder has finished
//   (MotorClosing.cpp);
// - retention passes, the recovery of files a crash left and the measure of the encoders run
//   on the housekeeping queue (MotorHousekeeping.cpp, with the read-outs and the memory
//   watchdog).
// Supervision (download reports, dead channels, reconnection, overload) is MotorSupervision.cpp;
// unexpected failures MotorFalhas.cpp. This file's class is the façade: start, stop, rotation.
//
// Locks: opensMutex_ is never held while another lock is taken, and no lock is held while a
// job, task or callback runs.
//
// What a window would show goes out through the signals below, from any thread; receivers
// on other threads get them queued, in the order emitted. Without a window, every line can be
// written to a log.

#include "engine/BackupCopier.h"
#include "engine/ComandoEncoder.h"
#include "engine/ConfiguracaoMotor.h"
#include "engine/EngineTimer.h"
#include "engine/ListaRadioGravando.h"
#include "engine/Overload.h"
#include "engine/SoundLayer.h"
#include "engine/TaskPool.h"
#include "engine/WorkQueue.h"
#include "storage/Clock.h"
#include "storage/ContagemGravacao.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace engine {

// How StartGravacao enters a new file in the recording list.
enum class StartMode : std::uint8_t {
    FirstFile = 0, // first file of a station at the start of recording
    NextFile = 1,  // next file on the same channel (rotation, cut)
    Reopened = 2,  // first file on a reopened channel (reconnection)
};

class Motor : public QObject {
    Q_OBJECT
public:
    // The reconnection timer: armed with the first interval, every later tick after the second.
    static constexpr qint64 IntervaloPrimeiraReconexaoMs = 30'000;
    static constexpr qint64 IntervaloReconexaoMs = 40'000;
    // The dead-channel check and memory watchdog.
    static constexpr qint64 IntervaloVerificacaoMs = 75'000;
    // The summary of sound dropped by encoders that fell behind.
    static constexpr qint64 kOverloadReportMs = 60'000;
    // From this many stations on, the start of recording measures what the encoders hold.
    static constexpr int kStationsWorthMeasuring = 16;

    Motor(ConfiguracaoMotor config, SoundLayer& som, const storage::Clock& relogio, DependenciasMotor deps,
          QObject* parent = nullptr);
    ~Motor() override;

    // Any thread.
    bool Gravando() const { return Gravando_.load(); }
    // Whether the next file of each station is copied when its stream matches (setCopiaDireta).
    bool copiaDireta() const { return copiaDireta_.load(); }
    // A start or a stop is in progress, the worker has jobs, files are being closed, stations
    // of the current recording are still opening, or a backup copy that can be made now is
    // waiting or running (failed copies wait for the next cut and do not count).
    bool ocupado() const;
    int TotalStreamings() const { return static_cast<int>(config_.cdsListaUrl.size()); }
    const ListaRadioGravando& lista() const { return ListaRadioGravando_; }
    int TentativasReconexao() const { return TentativasReconexao_.load(); }
    bool StreamingsConectados() const { return StreamingsConectados_.load(); }
    bool timerRecordAtivo() const;
    bool timerReconectandoAtivo() const;
    bool timerVerificarAtivo() const;
    qint64 intervaloTimerRecord() const;
    const CaminhosEncoder& caminhos() const { return caminhos_; }
    // Blocks until the worker, the opens of the current recording, the closing of files, the
    // housekeeping and the backup copier have nothing left to do now (tests).
    void aguardaTrabalhador();
    // Backup copies not made yet, failed ones included.
    int copiasPendentes() const { return copiador_->pending(); }

public slots:
    // Engine thread. Start-up part of the engine: clean-up and recovery passes, the timers, and
    // the automatic start one second later when sAutoGravar in use is "S".
    void inicia();
    // The record/stop toggle.
    void BDesativarClick();
    // Close the displayed station's file and start the next (ignored within its start minute).
    void BFecharGerarNovoClick();
    // The station shown (index in the working list).
    void setIndiceStreamingAtual(int indice);
    void setSomAtivo(bool ativo);
    // The to-save file length: applies the next time the rotation timer is armed.
    void setTempoGravar(int minutos);
    // Any thread. Copy mode on or off ("sCopiaDireta"): applies from each station's next file
    // start, where the choice between copy and encoder is made anyway; the files being
    // written stay as they are.
    void setCopiaDireta(bool copia);
    // Lowers the memory limit (tests).
    void setLimiteMemoriaKiB(qint64 kib);
    // The developer's "delete every file of every recording folder" (files being written stay).
    void BExcluirTodosClick();
    // Stops as the toggle does when recording, waits for the stop, then emits encerrado().
    void encerra();
    // The dead-channel check and memory watchdog, at once (tests).
    void TimerVerificarGravacaoTimer();

signals:
    void AdicionaLog(const QString& texto);
    void MostraStatus(const QString& texto, bool rolar);
    void AtualizaStreamingSelecionado();
    void limpaLog();
    // A station dropped: the display shows the offline panel.
    void streamingDesconectado(int indice);
    void lbTentativas(const QString& texto);
    void lbTamanhoBuffer(const QString& texto);
    // Recording started or stopped (buttons, tray item, tray animation).
    void gravandoAlterado(bool gravando);
    // The start or stop is in progress (buttons disabled) or over.
    void ocupadoAlterado(bool ocupado);
    void CanalSpectrum(quint32 canal);
    void listaAlterada(const engine::AlteracaoLista& alteracao);
    // Recording-time and disk read-outs, every 250 ms.
    void leituraContagem(const QString& dias, const QString& tempo);
    void leituraDisco(qint32 livreMB, qint32 totalMB, int percentual);
    // The memory watchdog: every file is closed; start the program again with "S".
    void reiniciaPrograma();
    void encerrado();

protected:
    // Every queued call and slot of the engine's thread passes here: what one throws is reported
    // as any unexpected failure is, and the thread's event loop goes on.
    bool event(QEvent* e) override;

private:
    // Why a station's file is closed, and so what follows once it is (MotorClosing.cpp).
    enum class CloseReason {
        Rotation, // the next file on the same channel
        Cut,      // the same, for one station (cut button, an encoder that ended)
        Stop,     // its channel is freed
        Drop,     // the station dropped: it is marked offline
        Failure,  // an unexpected failure: marked offline and its channel freed
    };
    // What is under way for one station (worker only; index of the recording list).
    struct StationWork {
        bool opening = false;             // its network steps run on the opener
        bool closing = false;             // its file is being closed
        bool droppedWhileClosing = false; // it dropped while closing
        bool failedWhileClosing = false;  // it failed while closing
    };
    // The stations one rotation closes (worker only).
    struct RotationRound {
        QDateTime t1;
        int pending = 0;
    };
    // What one reconnection pass brought back (worker only).
    struct ReconnectionPass {
        int pending = 0;
        int back = 0;
        int failed = 0;
    };

    // --- Façade (Motor.cpp) ---
    void iniciaGravacao();
    void fimDoInicio(const QDateTime& t1);
    void inicioConcluido(bool gravando);
    void armaTimerRecord(const QDateTime& t1);
    void TimerRecordTimer();
    // Worker: a rotation of every station (paradaManual false) or the stop (true).
    void StopGravacao(bool paradaManual);
    void StopGravacaoSelecionado(int indice);
    // Engine thread: job `nome` runs on the worker once no stop is in progress.
    void afterStop(const std::string& nome, std::function<void()> trabalho);
    void reinicia();
    // Worker. A new file on the channel for the station's entry; false when no encoder command
    // could be made. inicio: the file's start stamp (empty: now).
    bool StartGravacao(audio::Handle canal, const TRadio& estacao, StartMode modo, int indice,
                       const QString& inicio = {});
    void TocaCanaisConectados();
    StationWork& work(int indice);

    // --- Opens (MotorOpening.cpp) ---
    // Worker: station i's network steps go to the opener; what they find comes back to the
    // worker (applyOpen), unless a stop came meanwhile.
    void requestOpen(int i, const QByteArray& url, const QString& nome, bool reconexao,
                     std::shared_ptr<ReconnectionPass> pass);
    // Worker: station i's open ended with canal (0: failed with the sound layer's error erro).
    void applyOpen(int i, audio::Handle canal, int erro, bool excecao, bool reconexao,
                   const std::shared_ptr<ReconnectionPass>& pass);
    void passEnded(const ReconnectionPass& pass);
    // Opener threads: given up as soon as the recording of that generation has been stopped
    // (cancel is set then, ending a connection still waiting for its server).
    audio::Handle openStream(const QByteArray& url, int geracao, const audio::CancelFlag& cancel);
    bool waitForBuffer(audio::Handle canal, int geracao);
    void prepareChannel(audio::Handle canal, int indice);
    // Opens of the current recording, their end, and their abandon by a stop (any thread).
    int opensInProgress() const;
    void abandonOpens();
    bool openIsCurrent(int geracao) const;
    void openEnded(int geracao);

    // --- Closing files (MotorClosing.cpp) ---
    // Worker: station i's file (entry r) is closed on the closer with end stamp fim.
    void beginClose(int i, const TRadio& r, CloseReason motivo, const QString& fim,
                    std::shared_ptr<RotationRound> round);
    // Worker: what follows the close of station i, as its motive says.
    void closeEnded(int i, const TRadio& r, CloseReason motivo, const QString& fim,
                    const std::shared_ptr<RotationRound>& round, const std::exception_ptr& falha);
    void rotationEnded(const RotationRound& round);
    // Worker: the stop has closed every file: the list is emptied, the jobs held back run.
    void stopEnded();
    // Any thread: stops the encoder, gives the file its final name (start + "a" + fim) and asks
    // for its backup copy.
    void FechaArquivoGravacao(const TRadio& r, const QString& fim);
    // Renames a closed file to its final name (a numbered one after a collision, logged); the
    // name given, or empty when the rename failed (logged).
    QString DaNomeFinal(const QString& arquivo, const QString& final);
    void LiberaCanal(audio::Handle canal);
    void RemoverRadioDaListaDeGravacao(int indice);
    void recuperaProvisorios();

    // --- Supervision (MotorSupervision.cpp) ---
    // Sound layer threads.
    void StatusDoDownload(const char* data, std::size_t length);
    void SincronizacaoDeCanal(audio::Handle canal);
    // Engine thread.
    void relatorioBuffer(const QString& texto);
    void relatorioParado(audio::Handle canal);
    // Any thread: the reconnection timer, at its first interval, with the attempts counted anew.
    void armReconnection();
    void TimerReconectandoTimer();
    void checkChannels();
    // A station whose encoder ended by itself (killed, its disk full) while its channel plays:
    // its file is closed and a new one begun at once, then at most once a minute while new
    // ones keep failing (the rotation's new files count), never shortly before a rotation. The
    // sound layer holds the sound of the gap for the new file.
    void vigiaEncoders();
    // Once a minute: sound dropped because encoders fell behind, in one line and on the status
    // line.
    void checkOverload();
    // Worker.
    void streamingParado(audio::Handle canal);
    void TentaReconectarNoStreaming();
    bool CanalParado(audio::Handle canal) const;
    QString StatusCanal(audio::Handle canal, const QString& nome) const;

    // --- Housekeeping (MotorHousekeeping.cpp) ---
    void TimerAtualizaInformacaoTimer();
    // The memory watchdog; true when it restarts the program.
    bool checkMemory();
    void limpaPastas(bool apenasPequenos, bool virada);
    // Housekeeping queue: the stations this machine's encoders hold, logged when more are
    // configured.
    void hintCapacity();
    // Recording folders of the stations, and the files being written now (never deleted).
    QStringList pastasDasEstacoes() const;
    QSet<QString> arquivosEmUso() const;
    // The recording and backup folders of the stations that have a backup.
    std::vector<BackupCopier::Pastas> pastasBackup() const;

    // --- Failures (MotorFalhas.cpp) ---
    // An exception that reached the top of a job, handler or callback (any thread): an error-log
    // entry (screen "Audivane", its message, its type) and, when it concerns a station that is
    // recording, that station goes offline and is reconnected, as after a drop.
    void falhaInesperada(const QString& onde, const std::exception_ptr& ex, int estacao = -1) noexcept;
    // Worker: a job that ended by an exception still ends as it must (the start is over, the
    // rotation timer counts again, the shutdown goes on).
    void falhaNoTrabalho(const std::string& trabalho, const std::exception_ptr& ex);
    // Engine thread: the station is reported offline, its file closed, its channel freed, and
    // the reconnection armed, as for a drop.
    void derrubaEstacao(int indice);
    void quedaPorFalha(int indice);
    // Worker: closing or reopening station i in a cut failed.
    void falhaAoCortar(int i, const QString& nome, bool paradaManual, const std::exception_ptr& ex);
    // Worker: station i failed while it was being opened at the start; it stays offline and the
    // reconnection takes it up.
    void estacaoFalhouNoInicio(int i, audio::Handle canal);
    // f wrapped so that what it throws goes to falhaInesperada (timer ticks, callbacks).
    template <class F> auto protegido(const char* onde, F f, int estacao = -1) {
        return [this, onde, f = std::move(f), estacao](auto&&... args) {
            try {
                f(std::forward<decltype(args)>(args)...);
            } catch (...) {
                falhaInesperada(QString::fromLatin1(onde), std::current_exception(), estacao);
            }
        };
    }

    void log(const QString& texto);
    QString hora() const;
    void erro(const QString& tela, const QString& descricao, const QString& tipo = QString());
    // An error-log entry (screen "Erro") of a caught exception: the text, its message, its type.
    void erroDeExcecao(const QString& texto, const std::exception_ptr& ex);

    const ConfiguracaoMotor config_; // stations trimmed (all but the address)
    SoundLayer& som_;
    const storage::Clock& relogio_;
    const DependenciasMotor deps_;
    const CaminhosEncoder caminhos_;

    ListaRadioGravando ListaRadioGravando_;
    storage::ContagemGravacao contagem_; // engine thread

    std::atomic<bool> Gravando_{false};
    std::atomic<bool> VerificarDownload{false};
    std::atomic<bool> StreamingsConectados_{true};
    std::atomic<bool> QuedaGeral{false};
    std::atomic<bool> ParadaManual{false};
    std::atomic<int> TentativasReconexao_{0};
    std::atomic<qint64> CorrecaoTimerRecord{0};
    std::atomic<int> IndiceStreamingAtual{0};
    std::atomic<bool> SomAtivo;
    std::atomic<int> iTempoGravar;
    std::atomic<bool> copiaDireta_; // read by every file start, on whichever thread runs it
    std::atomic<qint64> limiteMemoriaKiB;
    std::atomic<bool> iniciando_{false};
    // A stop is closing files (set and cleared on the worker).
    std::atomic<bool> stopping_{false};
    // Files being closed now (changed on the worker).
    std::atomic<int> closesRunning_{0};
    // Counts the stops: an open begun before the latest one is abandoned and its channel freed.
    // Changed under opensMutex_, read anywhere.
    std::atomic<int> generation_{0};
    mutable std::mutex opensMutex_;
    std::condition_variable opensCv_;
    int opensRunning_ = 0; // guarded by opensMutex_: opens of the current recording
    // Guarded by opensMutex_: set by the stop that abandons this generation's opens.
    std::shared_ptr<std::atomic<bool>> opensCancel_ = std::make_shared<std::atomic<bool>>(false);

    // Worker only.
    std::vector<StationWork> stationWork_;
    int rotationsRunning_ = 0; // rotations still closing files
    struct {
        QDateTime t1;
        std::set<int> pending; // stations whose close the stop waits for
    } stop_;
    std::vector<std::pair<std::string, std::function<void()>>> afterStop_;

    // Engine thread only.
    bool encerrando_ = false;
    bool reiniciando_ = false;
    bool reinicioPendente_ = false;
    QElapsedTimer ultimoDisco_;
    // Stations whose encoders failed: the watch's last new file for each, kept until one of
    // its encoders has recorded for a minute.
    std::map<int, QDateTime> ultimaTrocaEncoder_;
    DropSummary drops_;
    QDateTime ultimaRotacao_; // every station's last new file by the rotation

    EngineTimer* TimerRecord = nullptr;
    EngineTimer* TimerVerificarGravacao = nullptr;
    EngineTimer* TimerReconectando = nullptr;
    EngineTimer* TimerAtualizaInformacao = nullptr;
    EngineTimer* TimerMataArquivos = nullptr;
    EngineTimer* TimerVerifica = nullptr;
    EngineTimer* overloadTimer_ = nullptr;

    // Its thread ends after those that ask it for copies, before the rest.
    std::unique_ptr<BackupCopier> copiador_;
    // Retention passes, recovery, the delete-all command.
    std::unique_ptr<WorkQueue> housekeeping_;
    // Its thread must end before anything the jobs use goes away.
    std::unique_ptr<WorkQueue> trabalhador_;
    // Closing files: as many at a time as there are stations to close.
    std::unique_ptr<TaskPool> closer_;
    // Last: its opens hand their results to the worker.
    std::unique_ptr<TaskPool> opener_;
};

} // namespace engine
