#pragma once

// The recording engine. It lives on its own thread (its timers and the reports of the sound
// layer's callbacks run there) and does the long work (closing and renaming files, applying the
// stations' opens to the recording list) on one worker, one job at a time, in the order asked.
// The stations' network steps run on their own (TaskPool): one that never answers holds up no
// other station's file, rotation, cut or stop.
//
// What a window would show goes out through the signals below, from either thread; receivers
// on other threads get them queued, in the order emitted. Without a window, every line can be
// written to a log.

#include "engine/BackupCopier.h"
#include "engine/ComandoEncoder.h"
#include "engine/ConfiguracaoMotor.h"
#include "engine/EngineTimer.h"
#include "engine/ListaRadioGravando.h"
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
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace engine {

class Motor : public QObject {
    Q_OBJECT
public:
    Motor(ConfiguracaoMotor config, SoundLayer& som, const storage::Clock& relogio, DependenciasMotor deps,
          QObject* parent = nullptr);
    ~Motor() override;

    // Any thread.
    bool Gravando() const { return Gravando_.load(); }
    // A start is in progress, the worker has jobs, or a backup copy that can be made now is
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
    // Blocks until the worker, and the backup copier, have nothing left to do now (tests).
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
    // Lowers the memory limit (tests).
    void setLimiteMemoriaKiB(qint64 kib);
    // The developer's "delete every file of every recording folder" (files being written stay).
    void BExcluirTodosClick();
    // Stops as the toggle does when recording, waits for the worker, then emits encerrado().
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
    // Worker jobs.
    void iniciaGravacao();
    void fimDoInicio(const QDateTime& t1);
    void StopGravacao(bool paradaManual);
    void StopGravacaoSelecionado(int indice);
    void TentaReconectarNoStreaming();
    // What one reconnection pass brought back (worker only).
    struct PassoReconexao {
        int pendentes = 0;
        int voltaram = 0;
        int falharam = 0;
    };
    // Worker: station i's network steps are handed to the opener; what they find comes back to
    // the worker (aplicaAbertura), unless a stop came meanwhile.
    void pedeAbertura(int i, const QByteArray& url, const QString& nome, bool reconexao,
                      std::shared_ptr<PassoReconexao> passo);
    // Worker: station i's open ended with canal (0: failed with the sound layer's error erro).
    void aplicaAbertura(int i, audio::Handle canal, int erro, bool excecao, bool reconexao,
                        const std::shared_ptr<PassoReconexao>& passo);
    void streamingParado(audio::Handle canal);
    void limpaPastas(bool apenasPequenos, bool virada);
    // Recording folders of the stations, and the files being written now (never deleted).
    QStringList pastasDasEstacoes() const;
    QSet<QString> arquivosEmUso() const;
    void recuperaProvisorios();

    // Opens of the current recording, their end, and their abandon by a stop (any thread).
    int aberturasEmCurso() const;
    void abandonaAberturas();
    bool aberturaAtual(int geracao) const;
    void terminaAbertura(int geracao);
    // Network steps (opener threads): given up as soon as the recording of that generation
    // has been stopped.
    audio::Handle abreStreaming(const QByteArray& url, int geracao);
    bool esperaBuffer(audio::Handle canal, int geracao);

    // Steps (worker).
    bool StartGravacao(audio::Handle canal, const QByteArray& url, const QString& nome,
                       const QString& bitrate, const QString& samplerate, const QString& formato,
                       const QString& local, const QString& backup, int modo, int indice);
    void FechaArquivoGravacao(int indice);
    // Renames a closed file to its final name (a numbered one after a collision, logged); the
    // name given, or empty when the rename failed (logged).
    QString DaNomeFinal(const QString& arquivo, const QString& final);
    void LiberaCanal(int indice);
    void RemoverRadioDaListaDeGravacao(int indice);
    void TocaCanaisConectados();
    void preparaCanal(audio::Handle canal, int indice);

    // Engine thread.
    void TimerRecordTimer();
    void TimerReconectandoTimer();
    void TimerAtualizaInformacaoTimer();
    // A station whose encoder ended by itself (killed, its disk full) while its channel plays:
    // its file is closed and a new one begun at once, then at most once a minute while new
    // ones keep failing. The sound layer holds the sound of the gap for the new file.
    void vigiaEncoders();
    void relatorioBuffer(const QString& texto);
    void relatorioParado(audio::Handle canal);
    void armaTimerRecord(const QDateTime& t1);
    void inicioConcluido(bool gravando);
    void reinicia();

    // Callbacks (sound layer threads).
    void StatusDoDownload(const char* data, std::size_t length);
    void SincronizacaoDeCanal(audio::Handle canal);

    // An exception that reached the top of a job, handler or callback (any thread): an error-log
    // entry (screen "Audivane", its message, its type) and, when it concerns a station that is
    // recording, that station goes offline and is reconnected as after a drop.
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
    // Worker: station i failed while the recording started; it is listed offline and the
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
    // The recording and backup folders of the stations that have a backup.
    std::vector<BackupCopier::Pastas> pastasBackup() const;

    void log(const QString& texto);
    QString hora() const;
    bool CanalParado(audio::Handle canal) const;
    QString StatusCanal(audio::Handle canal, const QString& nome) const;
    void erro(const QString& tela, const QString& descricao, const QString& tipo = QString());
    // An error-log entry (screen "Erro") of a caught exception: the text, its message, its type.
    void erroDeExcecao(const QString& texto, const std::exception_ptr& ex);

    const ConfiguracaoMotor config_;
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
    std::atomic<qint64> limiteMemoriaKiB;
    std::atomic<bool> iniciando_{false};
    // Counts the stops: an open begun before the latest one is abandoned and its channel freed.
    // Changed under aberturasM_, read anywhere.
    std::atomic<int> geracao_{0};
    // Opens of the current recording not applied yet.
    mutable std::mutex aberturasM_;
    std::condition_variable aberturasCv_;
    int aberturasAtuais_ = 0; // guarded by aberturasM_
    // Worker only: station i has an open in progress (a pass does not try it again).
    std::vector<char> abrindo_;

    // Engine thread only.
    bool encerrando_ = false;
    bool reiniciando_ = false;
    bool reinicioPendente_ = false;
    QElapsedTimer ultimoDisco_;
    std::map<int, QDateTime> ultimaTrocaEncoder_; // station -> its last new file after a failure

    EngineTimer* TimerRecord = nullptr;
    EngineTimer* TimerVerificarGravacao = nullptr;
    EngineTimer* TimerReconectando = nullptr;
    EngineTimer* TimerAtualizaInformacao = nullptr;
    EngineTimer* TimerMataArquivos = nullptr;
    EngineTimer* TimerVerifica = nullptr;

    // Its thread ends after the worker's (whose jobs ask it for copies), before the rest.
    std::unique_ptr<BackupCopier> copiador_;
    // Its thread must end before anything the jobs use goes away.
    std::unique_ptr<WorkQueue> trabalhador_;
    // Last: its opens hand their results to the worker.
    std::unique_ptr<TaskPool> abridor_;
};

} // namespace engine
