// The engine's façade: start-up, the record/stop toggle, the start of recording, the rotation of
// every station, the cut of one, and the start of a new file (StartGravacao).

#include "engine/Motor.h"

#include "engine/ArquivoGravacao.h"
#include "engine/CopiaDireta.h"
#include "engine/OperacoesArquivo.h"
#include "engine/TextoErroBass.h"

#include <QFileInfo>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <thread>

namespace engine {

namespace {

// The copies of the files closed by a stop may take this long (real time) before the program
// ends; what is left is copied at the next start.
constexpr std::chrono::milliseconds PrazoCopiasNoFim{10'000};

void pausa(int ms) {
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Halves to the even neighbour.
qint64 arredondaPar(double x) {
    const double f = std::floor(x);
    const double resto = x - f;
    if (resto > 0.5 || (resto == 0.5 && std::fmod(f, 2.0) != 0.0))
        return static_cast<qint64>(f) + 1;
    return static_cast<qint64>(f);
}

// Every text of every station trimmed once; the address stays as stored.
ConfiguracaoMotor aparada(ConfiguracaoMotor c) {
    for (Estacao& e : c.cdsListaUrl) {
        e.Descricao = e.Descricao.trimmed();
        e.Local = e.Local.trimmed();
        e.Backup = e.Backup.trimmed();
        e.Bitrate = e.Bitrate.trimmed();
        e.Samplerate = e.Samplerate.trimmed();
        e.Formato = e.Formato.trimmed();
    }
    return c;
}

} // namespace

Motor::Motor(ConfiguracaoMotor config, SoundLayer& som, const storage::Clock& relogio, DependenciasMotor deps,
             QObject* parent)
    : QObject(parent), config_(aparada(std::move(config))), som_(som), relogio_(relogio),
      deps_(std::move(deps)), caminhos_(CaminhosEncoder::NaPasta(config_.pastaPrograma)),
      SomAtivo(config_.SomAtivo), iTempoGravar(config_.iTempoGravar),
      copiaDireta_(config_.sCopiaDireta == QLatin1String("S")), limiteMemoriaKiB(config_.limiteMemoriaKiB),
      copiador_(std::make_unique<BackupCopier>(BackupCopier::Callbacks{
          [this](const QString& t) { log(t + QStringLiteral(" às ") + hora()); },
          [this](const QString& d, const QString& t) { erro(QStringLiteral("Erro"), d, t); },
          [this](std::exception_ptr e) { falhaInesperada(QStringLiteral("backup"), e); },
          deps_.copiaParaBackup})),
      housekeeping_(std::make_unique<WorkQueue>([this](const std::string& trabalho, std::exception_ptr e) {
          falhaInesperada(QString::fromStdString(trabalho), e);
      })),
      trabalhador_(std::make_unique<WorkQueue>(
          [this](const std::string& trabalho, std::exception_ptr e) { falhaNoTrabalho(trabalho, e); })),
      closer_(std::make_unique<TaskPool>()),
      opener_(
          std::make_unique<TaskPool>(config_.parallelOpens, std::chrono::milliseconds(config_.slowOpenMs))) {
    qRegisterMetaType<engine::AlteracaoLista>("engine::AlteracaoLista");
    ListaRadioGravando_.setObservador([this](const AlteracaoLista& a) { emit listaAlterada(a); });
}

Motor::~Motor() {
    // Opens still running are cancelled, give up their buffer wait (the sound layer, freed
    // first, has interrupted their connections too) and end first: they hand results to the worker. So do the
    // closes (the freed layer has ended their encoders).
    // Every thread ends before any member changes: the threads read them (the pools and queues
    // post to one another) and nothing but these joins orders those reads before the changes.
    abandonOpens();
    opener_->stop();
    closer_->stop();
    // The worker's jobs use everything below: it ends next, then the housekeeping, then the
    // copier they feed.
    trabalhador_->stop();
    housekeeping_->stop();
    copiador_.reset();
}

bool Motor::ocupado() const {
    return iniciando_.load() || stopping_.load() || closesRunning_.load() > 0 || !trabalhador_->idle() ||
           opensInProgress() > 0 || copiador_->busy();
}
bool Motor::timerRecordAtivo() const {
    return TimerRecord && TimerRecord->active();
}
bool Motor::timerReconectandoAtivo() const {
    return TimerReconectando && TimerReconectando->active();
}
bool Motor::timerVerificarAtivo() const {
    return TimerVerificarGravacao && TimerVerificarGravacao->active();
}
qint64 Motor::intervaloTimerRecord() const {
    return TimerRecord ? TimerRecord->interval() : 0;
}

void Motor::aguardaTrabalhador() {
    // The opens, the closes and the worker first (their results are jobs; a job may ask for an
    // open or a close); their last jobs may ask for copies. Opens a stop abandoned are not
    // waited for: they end by themselves and change nothing.
    for (;;) {
        trabalhador_->waitIdle();
        closer_->waitIdle();
        {
            std::unique_lock l(opensMutex_);
            opensCv_.wait(l, [this] { return opensRunning_ == 0; });
        }
        trabalhador_->waitIdle();
        housekeeping_->waitIdle();
        if (opensInProgress() == 0 && closer_->idle() && trabalhador_->idle() && housekeeping_->idle())
            break;
    }
    copiador_->waitIdle();
}

void Motor::log(const QString& texto) {
    emit AdicionaLog(texto);
}

QString Motor::hora() const {
    return relogio_.now().toString(QStringLiteral("HH:mm:ss"));
}

void Motor::erro(const QString& tela, const QString& descricao, const QString& tipo) {
    if (deps_.GravaLogErro)
        deps_.GravaLogErro(tela, QString(), descricao, QString(), tipo);
}

Motor::StationWork& Motor::work(int indice) {
    if (indice >= static_cast<int>(stationWork_.size()))
        stationWork_.resize(static_cast<std::size_t>(indice) + 1);
    return stationWork_[static_cast<std::size_t>(indice)];
}

// ---------------------------------------------------------------------------------------------
// Start-up and settings

void Motor::inicia() {
    TimerRecord =
        new EngineTimer(relogio_, 600'000, protegido("TimerRecord", [this] { TimerRecordTimer(); }), this);
    TimerVerificarGravacao =
        new EngineTimer(relogio_, IntervaloVerificacaoMs,
                        protegido("TimerVerificarGravacao", [this] { TimerVerificarGravacaoTimer(); }), this);
    TimerReconectando =
        new EngineTimer(relogio_, IntervaloPrimeiraReconexaoMs,
                        protegido("TimerReconectando", [this] { TimerReconectandoTimer(); }), this);
    TimerAtualizaInformacao = new EngineTimer(
        relogio_, 250, protegido("TimerAtualizaInformacao", [this] { TimerAtualizaInformacaoTimer(); }),
        this);
    TimerMataArquivos = new EngineTimer(
        relogio_, 86'400'000,
        protegido("TimerMataArquivos",
                  [this] { housekeeping_->post("limpeza", [this] { limpaPastas(false, false); }); }),
        this);
    TimerVerifica =
        new EngineTimer(relogio_, 3'600'000,
                        protegido("TimerVerifica",
                                  [this] {
                                      emit limpaLog();
                                      housekeeping_->post("limpeza", [this] { limpaPastas(true, false); });
                                  }),
                        this);
    overloadTimer_ = new EngineTimer(relogio_, kOverloadReportMs,
                                     protegido("sobrecarga", [this] { checkOverload(); }), this);
    TimerMataArquivos->start();
    TimerVerifica->start();
    overloadTimer_->start();

    // Files past the retention go first; then files a crash left with their provisional names
    // get their final ones, now and once more when the young ones have aged. Neither touches a
    // file being written, so the start of recording does not wait for them.
    housekeeping_->post("limpeza", [this] { limpaPastas(false, false); });
    housekeeping_->post("recuperacao", [this] { recuperaProvisorios(); });
    // Copies that a stop, a crash or an absent backup folder left undone, oldest first, on the
    // copier's own thread.
    housekeeping_->post("backup",
                        [this] { copiador_->catchUp(pastasBackup(), config_.iDiasGravar, relogio_.now()); });
    QTimer::singleShot(relogio_.realInterval(config_.idadeRecuperacaoMs + 5'000), this,
                       protegido("recuperacao", [this] {
                           housekeeping_->post("recuperacao", [this] { recuperaProvisorios(); });
                       }));

    TimerAtualizaInformacao->start();
    // The automatic start, one second after start-up.
    QTimer::singleShot(relogio_.realInterval(1'000), this, protegido("TimerInicio", [this] {
                           if (config_.sAutoGravar == QLatin1String("S") && !Gravando_ && !iniciando_ &&
                               !encerrando_)
                               BDesativarClick();
                       }));
}

void Motor::setIndiceStreamingAtual(int indice) {
    IndiceStreamingAtual = indice;
}
void Motor::setSomAtivo(bool ativo) {
    SomAtivo = ativo;
}
void Motor::setTempoGravar(int minutos) {
    iTempoGravar = minutos;
}
void Motor::setCopiaDireta(bool copia) {
    copiaDireta_ = copia;
}
void Motor::setLimiteMemoriaKiB(qint64 kib) {
    limiteMemoriaKiB = kib;
}

// ---------------------------------------------------------------------------------------------
// The record/stop toggle

void Motor::BDesativarClick() {
    if (TimerReconectando)
        TimerReconectando->stop();
    if (iniciando_) // the start in progress ends first (its buttons are disabled meanwhile)
        return;
    if (!Gravando_) {
        iniciando_ = true;
        emit ocupadoAlterado(true);
        emit limpaLog();
        // A stop still closing files finishes first.
        afterStop("inicio", [this] { iniciaGravacao(); });
        return;
    }
    emit MostraStatus(QStringLiteral("Parando gravação..."), false);
    TimerVerificarGravacao->stop();
    contagem_.para();
    TimerRecord->stop();
    Gravando_ = false;
    emit gravandoAlterado(false);
    if (const auto r = ListaRadioGravando_.entrada(IndiceStreamingAtual))
        som_.setVolume(r->HandleID, 0.0F);
    ParadaManual = true;
    // Opens still in progress are abandoned and cancelled: a station that never answers does not
    // hold up the stop; a channel that opened all the same is freed when its open ends.
    abandonOpens();
    trabalhador_->post("parada", [this] { StopGravacao(true); });
    VerificarDownload = false;
    TentativasReconexao_ = 0;
    emit lbTentativas(QStringLiteral("0"));
    emit lbTamanhoBuffer(QStringLiteral("0"));
    // Once the stop has closed and named every file.
    afterStop("limpeza", [this] { housekeeping_->post("limpeza", [this] { limpaPastas(true, false); }); });
}

void Motor::afterStop(const std::string& nome, std::function<void()> trabalho) {
    trabalhador_->post(nome, [this, nome, trabalho = std::move(trabalho)] {
        if (stopping_)
            afterStop_.emplace_back(nome, trabalho);
        else
            trabalho();
    });
}

void Motor::encerra() {
    encerrando_ = true;
    if (iniciando_)
        return; // inicioConcluido() comes back here
    if (Gravando_)
        BDesativarClick();
    afterStop("fim", [this] {
        // The copies of the files just closed, for a short while; the rest is caught up at the
        // next start.
        copiador_->waitIdle(PrazoCopiasNoFim);
        emit encerrado();
    });
}

void Motor::reinicia() {
    if (iniciando_) {
        reinicioPendente_ = true; // inicioConcluido() comes back once the start is over
        return;
    }
    if (Gravando_)
        BDesativarClick();
    // Every file has its final name before the program restarts.
    afterStop("reinicio", [this] {
        copiador_->waitIdle(PrazoCopiasNoFim);
        emit reiniciaPrograma();
    });
}

// ---------------------------------------------------------------------------------------------
// Start of recording (worker)

void Motor::iniciaGravacao() {
    ListaRadioGravando_.Limpa();
    const int total = TotalStreamings();
    if (total < 1) {
        emit MostraStatus(QStringLiteral("Sem streaming"), false);
        QMetaObject::invokeMethod(
            this, [this] { inicioConcluido(false); }, Qt::QueuedConnection);
        return;
    }
    StreamingsConectados_ = true;
    log(QStringLiteral("## INICIO às : ") + hora() + QStringLiteral(" ##"));
    IndiceStreamingAtual = 0;
    const QDateTime t1 = relogio_.now();

    // Entry i stays station i: every station is listed offline, then each is opened on its own
    // and its entry made connected (and its encoder started) as soon as its buffer is filled.
    stationWork_.assign(static_cast<std::size_t>(total), StationWork{});
    for (const Estacao& e : config_.cdsListaUrl)
        ListaRadioGravando_.AdicionaListaRadioGravando(0, e.Caminho.toLocal8Bit(), e.Descricao, e.Bitrate,
                                                       e.Samplerate, e.Formato, QString(), QString(), e.Local,
                                                       e.Backup, false);
    for (int i = 0; i < total; ++i) {
        const Estacao& e = config_.cdsListaUrl[static_cast<std::size_t>(i)];
        requestOpen(i, e.Caminho.toLocal8Bit(), e.Descricao, false, nullptr);
    }
    if (total >= kStationsWorthMeasuring)
        housekeeping_->post("capacidade", [this] { hintCapacity(); });
    fimDoInicio(t1);
}

void Motor::fimDoInicio(const QDateTime& t1) {
    Gravando_ = true;
    armaTimerRecord(t1);
    TocaCanaisConectados();
    TimerRecord->start();
    QuedaGeral = false;
    VerificarDownload = true;
    emit AtualizaStreamingSelecionado();
    TimerVerificarGravacao->start();
    QMetaObject::invokeMethod(
        this, [this] { inicioConcluido(true); }, Qt::QueuedConnection);
}

void Motor::inicioConcluido(bool gravando) {
    if (gravando) {
        contagem_.inicia(relogio_.now().time());
        emit gravandoAlterado(true);
    }
    iniciando_ = false;
    emit ocupadoAlterado(false);
    if (reinicioPendente_) {
        reinicioPendente_ = false;
        reinicia();
    } else if (encerrando_) {
        encerra();
    }
}

void Motor::armaTimerRecord(const QDateTime& t1) {
    const QDateTime t2 = relogio_.now();
    log(QStringLiteral("[T1] = ") + t1.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" [T2] = ") +
        t2.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" [DIF] = ") +
        QString::number(t1.msecsTo(t2)));
    CorrecaoTimerRecord = static_cast<qint64>(config_.iTempoEspera1) * TotalStreamings();
    const qint64 n = std::max(1, iTempoGravar.load());
    const qint64 intervalo =
        config_.ModoDiagnostico
            ? n * 60'000 - arredondaPar(static_cast<double>(CorrecaoTimerRecord.load()) / 2.0)
            : n * 60'000 - 800;
    TimerRecord->setInterval(intervalo);
    log(QStringLiteral("#TimerRecord.Interval (INI) = ") + QString::number(intervalo));
}

void Motor::TocaCanaisConectados() {
    for (const TRadio& r : ListaRadioGravando_.copia())
        if (r.HandleID != 0 && r.Conectado)
            som_.play(r.HandleID);
}

bool Motor::StartGravacao(audio::Handle canal, const TRadio& e, StartMode modo, int indice,
                          const QString& inicio) {
    const QString s = inicio.isEmpty() ? DataHoraArquivo(relogio_) : inicio;
    QString f = MontaNomeArquivo(e.Local, s, e.Formato);
    if (QFileInfo::exists(f)) {
        // Never reopen (and so truncate) a file that exists: take the next free name.
        const QString livre = NomeProvisorioLivre(e.Local, s, e.Formato);
        log(QStringLiteral("    #COLISAO# ") + f + QStringLiteral(" já existe; gravando em ") + livre +
            QStringLiteral(" às ") + hora());
        erro(QStringLiteral("Erro"), QStringLiteral("Arquivo de gravação já existe: ") + f +
                                         QStringLiteral(" - gravando em ") + livre);
        f = livre;
    }
    switch (modo) {
    case StartMode::FirstFile:
        if (indice < 0) {
            ListaRadioGravando_.AdicionaListaRadioGravando(canal, e.URL, e.Nome, e.Bitrate, e.Samplerate,
                                                           e.Formato, f, s, e.Local, e.Backup, true);
            break;
        }
        // Listed (offline) while it was being opened: it becomes connected, as a reopened one.
        [[fallthrough]];
    case StartMode::Reopened:
        ListaRadioGravando_.AtualizaListaRadioGravandoBufferizandoParaConectada(indice, canal, f, s);
        break;
    case StartMode::NextFile:
        ListaRadioGravando_.AtualizaListaRadioGravando(indice, f, s);
        break;
    }
    if (copiaDireta_.load()) {
        // Decided again at every file: the stream may have changed since the last one.
        const DecisaoCopia d = DecideCopia(e.Formato, e.Bitrate, e.Samplerate, som_.streamFormat(canal));
        if (d.copia) {
            log(QStringLiteral("COPY: ") + f + QStringLiteral(" (") + d.descricao + QStringLiteral(")"));
            const std::string nome = e.Nome.toStdString();
            if (!som_.startCopy(canal, f.toStdString(), audio::CopyTags{nome, nome}))
                log(QStringLiteral("    #ERRO#(STARTGravacao) : ") + TextoErroBass(UltimoErroSom));
            return true;
        }
        log(QStringLiteral("NO COPY: ") + d.descricao);
    }
    const QString arquivo = CitaArgumento(f);
    const QString nomeCitado = e.Nome.isEmpty() ? QString() : CitaArgumento(e.Nome);
    const auto info = som_.info(canal);
    const auto comando = MontaComandoEncoder(info ? info->sampleRate : 0, arquivo, nomeCitado, e.Bitrate,
                                             e.Samplerate, e.Formato, caminhos_);
    if (!comando) {
        if (!BitrateValido(e.Bitrate))
            log(QStringLiteral("    #ERRO#(STARTGravacao) : Bitrate inválido: ") + e.Bitrate);
        else
            log(QStringLiteral("    #ERRO#(STARTGravacao) : Samplerate inválido: ") + e.Samplerate);
        return false;
    }
    log(QStringLiteral("ENCODE CMD: ") + *comando);
    if (!som_.startEncoder(canal, comando->toStdString(), TaxaSaidaEncoder(e.Formato, e.Samplerate)))
        log(QStringLiteral("    #ERRO#(STARTGravacao) : ") + TextoErroBass(UltimoErroSom));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Rotation, stop and cut

void Motor::TimerRecordTimer() {
    TimerRecord->stop();
    TimerRecord->setInterval(std::max(1, iTempoGravar.load()) * 60'000LL + CorrecaoTimerRecord);
    contagem_.rotaciona(relogio_.now().time());
    ultimaRotacao_ = relogio_.now();
    ParadaManual = false;
    trabalhador_->post("rotacao", [this] { StopGravacao(false); });
}

void Motor::StopGravacao(bool paradaManual) {
    const QDateTime t1 = relogio_.now();
    pausa(config_.iTempoEspera2);
    const int m = ListaRadioGravando_.tamanho();
    log(QString());
    log(QStringLiteral("    [STOP Gravacao Todos OK] às ") + hora());
    log(QStringLiteral("     #TimerRecord.Interval NOVO = ") + QString::number(TimerRecord->interval()));
    // One end stamp and one moment for every station: every feed ends together, and the
    // encoders work through what they hold at the same time, each station going on as soon as
    // its own has finished.
    const QString fim = DataHoraArquivo(relogio_);
    std::shared_ptr<RotationRound> round;
    if (paradaManual) {
        stopping_ = true;
        stop_.t1 = t1;
        stop_.pending.clear();
    } else {
        round = std::make_shared<RotationRound>();
        round->t1 = t1;
        ++rotationsRunning_;
    }
    for (int i = m - 1; i >= 0; --i) {
        const auto r = ListaRadioGravando_.entrada(i);
        if (!r)
            continue;
        StationWork& a = work(i);
        if (paradaManual) {
            // A close already under way (a rotation, a cut, a drop) ends as a stop's does.
            if (a.closing) {
                stop_.pending.insert(i);
            } else if (r->Conectado) {
                stop_.pending.insert(i);
                beginClose(i, *r, CloseReason::Stop, fim, nullptr);
            }
        } else if (r->Conectado && !a.closing) {
            ++round->pending;
            beginClose(i, *r, CloseReason::Rotation, fim, round);
        }
        // A station that is not connected is skipped by a rotation.
    }
    if (paradaManual) {
        if (stop_.pending.empty())
            stopEnded();
    } else if (round->pending == 0) {
        rotationEnded(*round);
    }
}

void Motor::BFecharGerarNovoClick() {
    if (!Gravando_)
        return;
    const int k = IndiceStreamingAtual;
    const auto r = ListaRadioGravando_.entrada(k);
    // Only past the minute its file started in (character by character, as the texts compare).
    if (!r || !(DataHoraArquivo(relogio_) > r->TempoInicio))
        return;
    contagem_.rotaciona(relogio_.now().time());
    trabalhador_->post("corte", [this, k] { StopGravacaoSelecionado(k); });
}

void Motor::StopGravacaoSelecionado(int k) {
    log(QStringLiteral("   (StopGravacaoSelecionadoEContinua) às ") + hora());
    const auto r = ListaRadioGravando_.entrada(k);
    // A station being closed already gets its next file from that close.
    if (!r || !r->Conectado || work(k).closing || stopping_)
        return;
    beginClose(k, *r, CloseReason::Cut, DataHoraArquivo(relogio_), nullptr);
}

} // namespace engine
