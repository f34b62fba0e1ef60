#include "engine/Motor.h"

#include "engine/ArquivoGravacao.h"
#include "engine/OperacoesArquivo.h"
#include "engine/TextoErroBass.h"
#include "storage/EspacoDisco.h"
#include "storage/LimpezaPastas.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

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

} // namespace

Motor::Motor(ConfiguracaoMotor config, SoundLayer& som, const storage::Clock& relogio, DependenciasMotor deps,
             QObject* parent)
    : QObject(parent), config_(std::move(config)), som_(som), relogio_(relogio), deps_(std::move(deps)),
      caminhos_(CaminhosEncoder::NaPasta(config_.pastaPrograma)), SomAtivo(config_.SomAtivo),
      iTempoGravar(config_.iTempoGravar), limiteMemoriaKiB(config_.limiteMemoriaKiB),
      copiador_(std::make_unique<BackupCopier>(BackupCopier::Callbacks{
          [this](const QString& t) { log(t + QStringLiteral(" às ") + hora()); },
          [this](const QString& d, const QString& t) { erro(QStringLiteral("Erro"), d, t); },
          [this](std::exception_ptr e) { falhaInesperada(QStringLiteral("backup"), e); },
          deps_.copiaParaBackup})),
      trabalhador_(std::make_unique<WorkQueue>(
          [this](const std::string& trabalho, std::exception_ptr e) { falhaNoTrabalho(trabalho, e); })),
      abridor_(std::make_unique<TaskPool>(config_.aberturasSimultaneas,
                                          std::chrono::milliseconds(config_.aberturaLentaMs))) {
    qRegisterMetaType<engine::AlteracaoLista>("engine::AlteracaoLista");
    ListaRadioGravando_.setObservador([this](const AlteracaoLista& a) { emit listaAlterada(a); });
}

Motor::~Motor() {
    // Opens still running give up their buffer wait (the sound layer, freed first, has
    // interrupted their connections) and end first: they hand results to the worker.
    abandonaAberturas();
    abridor_.reset();
    // The worker's jobs use everything below: it ends next, then the copier it feeds.
    trabalhador_.reset();
    copiador_.reset();
}

bool Motor::ocupado() const {
    return iniciando_.load() || !trabalhador_->idle() || aberturasEmCurso() > 0 || copiador_->busy();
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
    // The opens and the worker first (an open's result is a job; a job may ask for an open);
    // the worker's last jobs may ask for copies. Opens a stop abandoned are not waited for:
    // they end by themselves and change nothing.
    for (;;) {
        trabalhador_->waitIdle();
        {
            std::unique_lock l(aberturasM_);
            aberturasCv_.wait(l, [this] { return aberturasAtuais_ == 0; });
        }
        trabalhador_->waitIdle();
        if (aberturasEmCurso() == 0)
            break;
    }
    copiador_->waitIdle();
}

int Motor::aberturasEmCurso() const {
    std::lock_guard l(aberturasM_);
    return aberturasAtuais_;
}

void Motor::abandonaAberturas() {
    {
        std::lock_guard l(aberturasM_);
        ++geracao_;
        aberturasAtuais_ = 0;
    }
    aberturasCv_.notify_all();
}

bool Motor::aberturaAtual(int geracao) const {
    return geracao_.load() == geracao;
}

void Motor::terminaAbertura(int geracao) {
    {
        std::lock_guard l(aberturasM_);
        if (geracao_.load() != geracao || aberturasAtuais_ == 0)
            return;
        --aberturasAtuais_;
    }
    aberturasCv_.notify_all();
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

bool Motor::CanalParado(audio::Handle canal) const {
    return som_.activity(canal) == audio::Activity::Stopped;
}

QString Motor::StatusCanal(audio::Handle canal, const QString& nome) const {
    QString estado;
    switch (som_.activity(canal)) {
    case audio::Activity::Stopped:
        estado = QStringLiteral("[Parado]");
        break;
    case audio::Activity::Playing:
        estado = QStringLiteral("[Tocando]");
        break;
    case audio::Activity::Stalled:
        estado = QStringLiteral("[Estagnou]");
        break;
    case audio::Activity::Paused:
        estado = QStringLiteral("[Pausado]");
        break;
    }
    return QStringLiteral(">> Canal: [ ") + QString::number(canal) + QStringLiteral(" ] ") + nome +
           QStringLiteral(" está ") + estado;
}

// ---------------------------------------------------------------------------------------------
// Start-up and settings

void Motor::inicia() {
    TimerRecord =
        new EngineTimer(relogio_, 600'000, protegido("TimerRecord", [this] { TimerRecordTimer(); }), this);
    TimerVerificarGravacao =
        new EngineTimer(relogio_, 75'000,
                        protegido("TimerVerificarGravacao", [this] { TimerVerificarGravacaoTimer(); }), this);
    TimerReconectando = new EngineTimer(
        relogio_, 30'000, protegido("TimerReconectando", [this] { TimerReconectandoTimer(); }), this);
    TimerAtualizaInformacao = new EngineTimer(
        relogio_, 250, protegido("TimerAtualizaInformacao", [this] { TimerAtualizaInformacaoTimer(); }),
        this);
    TimerMataArquivos = new EngineTimer(
        relogio_, 86'400'000,
        protegido("TimerMataArquivos",
                  [this] { trabalhador_->post("limpeza", [this] { limpaPastas(false, false); }); }),
        this);
    TimerVerifica =
        new EngineTimer(relogio_, 3'600'000,
                        protegido("TimerVerifica",
                                  [this] {
                                      emit limpaLog();
                                      trabalhador_->post("limpeza", [this] { limpaPastas(true, false); });
                                  }),
                        this);
    TimerMataArquivos->start();
    TimerVerifica->start();

    // Files past the retention go before anything records; then files a crash left with their
    // provisional names get their final ones, now and once more when the young ones have aged.
    trabalhador_->post("limpeza", [this] { limpaPastas(false, false); });
    trabalhador_->post("recuperacao", [this] { recuperaProvisorios(); });
    // Copies that a stop, a crash or an absent backup folder left undone, oldest first, on the
    // copier's own thread: the start of recording does not wait for them.
    trabalhador_->post("backup",
                       [this] { copiador_->catchUp(pastasBackup(), config_.iDiasGravar, relogio_.now()); });
    QTimer::singleShot(relogio_.realInterval(config_.idadeRecuperacaoMs + 5'000), this,
                       protegido("recuperacao", [this] {
                           trabalhador_->post("recuperacao", [this] { recuperaProvisorios(); });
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
        trabalhador_->post("inicio", [this] { iniciaGravacao(); });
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
    // Opens still in progress are abandoned: a station that never answers does not hold up the
    // stop; their channels are freed when they end.
    abandonaAberturas();
    trabalhador_->post("parada", [this] { StopGravacao(true); });
    VerificarDownload = false;
    TentativasReconexao_ = 0;
    emit lbTentativas(QStringLiteral("0"));
    emit lbTamanhoBuffer(QStringLiteral("0"));
    // Runs after the stop job: every file is closed and named by then.
    trabalhador_->post("limpeza", [this] { limpaPastas(true, false); });
}

void Motor::encerra() {
    encerrando_ = true;
    if (iniciando_)
        return; // inicioConcluido() comes back here
    if (Gravando_)
        BDesativarClick();
    trabalhador_->post("fim", [this] {
        // The copies of the files just closed, for a short while; the rest is caught up at the
        // next start.
        copiador_->waitIdle(PrazoCopiasNoFim);
        emit encerrado();
    });
}

// ---------------------------------------------------------------------------------------------
// Start of recording (worker)

audio::Handle Motor::abreStreaming(const QByteArray& url, int geracao) {
    const std::string u = url.toStdString();
    const auto cb = protegido(
        "StatusDoDownload", [this](const char* data, std::size_t length) { StatusDoDownload(data, length); });
    audio::Handle canal = som_.openUrl(u, cb);
    if (canal == 0 && aberturaAtual(geracao))
        canal = som_.openHlsUrl(u, cb);
    if (canal == 0)
        return 0;
    if (!esperaBuffer(canal, geracao)) {
        // Never buffered in time: the station counts as not opened.
        som_.freeChannel(canal);
        audio::setLastError(audio::ErrorTimeout);
        return 0;
    }
    return canal;
}

bool Motor::esperaBuffer(audio::Handle canal, int geracao) {
    // Until more than 75 % of the download buffer is filled, polled every 10 ms for at most 15 s.
    QElapsedTimer t;
    t.start();
    for (;;) {
        const auto fim = static_cast<std::uint32_t>(som_.filePosition(canal, audio::FilePosition::End));
        if (fim == 0xFFFFFFFFu || fim == 0)
            return true;
        const std::int64_t baixado = som_.filePosition(canal, audio::FilePosition::Download);
        const std::int64_t atual = som_.filePosition(canal, audio::FilePosition::Current);
        const auto p = static_cast<std::uint64_t>((baixado - atual) * 100 / static_cast<std::int64_t>(fim));
        if (p > 75)
            return true;
        if (t.elapsed() >= config_.esperaBufferLimiteMs || !aberturaAtual(geracao))
            return false;
        pausa(config_.esperaBufferPassoMs);
    }
}

void Motor::preparaCanal(audio::Handle canal, int indice) {
    if (indice == 0) {
        emit CanalSpectrum(canal);
        som_.setVolume(canal, SomAtivo ? 0.5F : 0.0F);
    } else {
        som_.setVolume(canal, 0.0F);
    }
    som_.setFreeCallback(
        canal, protegido("SincronizacaoDeCanal", [this](audio::Handle h) { SincronizacaoDeCanal(h); }));
}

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
    abrindo_.assign(static_cast<std::size_t>(total), 0);
    for (int i = 0; i < total; ++i) {
        const Estacao& e = config_.cdsListaUrl[static_cast<std::size_t>(i)];
        ListaRadioGravando_.AdicionaListaRadioGravando(
            0, e.Caminho.toLocal8Bit(), e.Descricao.trimmed(), e.Bitrate.trimmed(), e.Samplerate.trimmed(),
            e.Formato.trimmed(), QString(), QString(), e.Local.trimmed(), e.Backup.trimmed(), false);
    }
    for (int i = 0; i < total; ++i) {
        const Estacao& e = config_.cdsListaUrl[static_cast<std::size_t>(i)];
        pedeAbertura(i, e.Caminho.toLocal8Bit(), e.Descricao, false, nullptr);
    }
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

bool Motor::StartGravacao(audio::Handle canal, const QByteArray& url, const QString& nome,
                          const QString& bitrate, const QString& samplerate, const QString& formato,
                          const QString& local, const QString& backup, int modo, int indice) {
    const QString s = DataHoraArquivo(relogio_);
    QString f = MontaNomeArquivo(local, s, formato);
    if (QFileInfo::exists(f)) {
        // Never reopen (and so truncate) a file that exists: take the next free name.
        const QString livre = NomeProvisorioLivre(local, s, formato);
        log(QStringLiteral("    #COLISAO# ") + f + QStringLiteral(" já existe; gravando em ") + livre +
            QStringLiteral(" às ") + hora());
        erro(QStringLiteral("Erro"), QStringLiteral("Arquivo de gravação já existe: ") + f +
                                         QStringLiteral(" - gravando em ") + livre);
        f = livre;
    }
    switch (modo) {
    case 0:
        ListaRadioGravando_.AdicionaListaRadioGravando(canal, url, nome, bitrate.trimmed(), samplerate,
                                                       formato, f, s, local, backup, true);
        break;
    case 1:
        ListaRadioGravando_.AtualizaListaRadioGravando(indice, f, s);
        break;
    case 2:
        ListaRadioGravando_.AtualizaListaRadioGravandoBufferizandoParaConectada(indice, canal, f, s);
        break;
    default:
        break;
    }
    const QString arquivo = CitaArgumento(f);
    const QString nomeCitado = nome.isEmpty() ? QString() : CitaArgumento(nome);
    const auto info = som_.info(canal);
    const auto comando = MontaComandoEncoder(info ? info->sampleRate : 0, arquivo, nomeCitado,
                                             bitrate.trimmed(), samplerate, formato, caminhos_);
    if (!comando) {
        if (!BitrateValido(bitrate))
            log(QStringLiteral("    #ERRO#(STARTGravacao) : Bitrate inválido: ") + bitrate);
        else
            log(QStringLiteral("    #ERRO#(STARTGravacao) : Samplerate inválido: ") + samplerate);
        return false;
    }
    log(QStringLiteral("ENCODE CMD: ") + *comando);
    if (!som_.startEncoder(canal, comando->toStdString(), TaxaSaidaEncoder(formato, samplerate)))
        log(QStringLiteral("    #ERRO#(STARTGravacao) : ") + TextoErroBass(UltimoErroSom));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Closing files, rotation and stop (worker)

void Motor::FechaArquivoGravacao(int indice) {
    const QString fim = DataHoraArquivo(relogio_);
    const auto r = ListaRadioGravando_.entrada(indice);
    if (!r)
        return;
    if (r->HandleID != 0) {
        // A failing stop is logged; the file still gets its final name and its copy.
        try {
            som_.stopEncoder(r->HandleID);
        } catch (...) {
            erroDeExcecao(QStringLiteral("Erro ao disparar BASS_Encode_Stop: "), std::current_exception());
        }
    }
    if (r->Arquivo.isEmpty() || !QFileInfo::exists(r->Arquivo))
        return;
    // An encoder that wrote nothing (it failed at once: a full disk) leaves no recording to name
    // and copy; an empty copy would stay in the backup folder for good.
    if (QFileInfo(r->Arquivo).size() == 0 && QFile::remove(r->Arquivo)) {
        log(QStringLiteral("    ## VAZIO ") + r->Arquivo + QStringLiteral(" apagado às ") + hora());
        return;
    }
    const QString final = NomeFinalArquivo(r->Local, r->Arquivo, r->TempoInicio, fim);
    const QString dado = DaNomeFinal(r->Arquivo, final);
    // The copy is made on the copier's thread; a backup folder that is missing now gets it
    // when it is back.
    if (!dado.isEmpty() && !r->Backup.isEmpty())
        copiador_->request(dado, r->Backup);
}

QString Motor::DaNomeFinal(const QString& arquivo, const QString& final) {
    QString dado;
    const auto res = RenomeiaParaNomeFinal(arquivo, final, dado);
    if (res == ResultadoRenomeia::Ok && dado != final) {
        // A station closed twice within one minute, the repeated hour when clocks go back, a
        // restart within the minute: both files stay, the newer one under a numbered name.
        log(QStringLiteral("    #COLISAO# ") + final + QStringLiteral(" já existe; ") + arquivo +
            QStringLiteral(" gravado como ") + dado + QStringLiteral(" às ") + hora());
        erro(QStringLiteral("Erro"), QStringLiteral("Arquivo de gravação já existe: ") + final +
                                         QStringLiteral(" - gravado como ") + dado);
    } else if (res != ResultadoRenomeia::Ok) {
        log(QStringLiteral("    #ERRO# não foi possível renomear ") + arquivo + QStringLiteral(" para ") +
            final + QStringLiteral(" às ") + hora());
        erro(QStringLiteral("Erro"), QStringLiteral("Não foi possível renomear o arquivo de gravação: ") +
                                         arquivo + QStringLiteral(" - ") + final);
        return {};
    }
    return dado;
}

void Motor::LiberaCanal(int indice) {
    const auto r = ListaRadioGravando_.entrada(indice);
    if (!r || r->HandleID == 0)
        return;
    try {
        som_.stop(r->HandleID);
    } catch (...) {
        erroDeExcecao(QStringLiteral("Erro ao disparar BASS_ChannelStop: "), std::current_exception());
    }
    try {
        som_.freeChannel(r->HandleID);
    } catch (...) {
        erroDeExcecao(QStringLiteral("Erro ao disparar BASS_StreamFree: "), std::current_exception());
    }
}

void Motor::RemoverRadioDaListaDeGravacao(int indice) {
    if (!ListaRadioGravando_.RemListaRadioGravando(indice))
        erro(QStringLiteral("Erro"),
             QStringLiteral("Erro ao disparar RemoverRadioDaListaDeGravacao: índice fora da lista: ") +
                 QString::number(indice),
             QStringLiteral("ERangeError"));
}

void Motor::TimerRecordTimer() {
    TimerRecord->stop();
    TimerRecord->setInterval(std::max(1, iTempoGravar.load()) * 60'000LL + CorrecaoTimerRecord);
    contagem_.rotaciona(relogio_.now().time());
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
    for (int i = m - 1; i >= 0; --i) {
        const auto r = ListaRadioGravando_.entrada(i);
        if (!r)
            continue;
        if (r->Conectado) {
            try {
                FechaArquivoGravacao(i);
                if (paradaManual) {
                    LiberaCanal(i);
                    RemoverRadioDaListaDeGravacao(i);
                } else if (const auto atual = ListaRadioGravando_.entrada(i); atual && atual->Conectado) {
                    StartGravacao(atual->HandleID, atual->URL, atual->Nome.trimmed(),
                                  atual->Bitrate.trimmed(), atual->Samplerate.trimmed(),
                                  atual->Formato.trimmed(), atual->Local.trimmed(), atual->Backup.trimmed(),
                                  1, i);
                }
            } catch (...) {
                falhaAoCortar(i, r->Nome, paradaManual, std::current_exception());
            }
            pausa(config_.iTempoEspera3);
        } else if (paradaManual) {
            RemoverRadioDaListaDeGravacao(i);
            log(QStringLiteral("  * REMOVE RADIO DESCONECTADA DA LISTA = ") + hora());
        }
    }
    if (paradaManual) {
        ListaRadioGravando_.Limpa();
        log(QStringLiteral("*****>> (PARANDO TUDO MANUALMENTE) Limpando a Lista de gravação = ") + hora());
    }
    const QDateTime t2 = relogio_.now();
    log(QStringLiteral("    >>>> [ StopGravacaoTodos T1] = ") + t1.toString(QStringLiteral("HH:mm:ss")) +
        QStringLiteral(" [T2] = ") + t2.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" [DIF] = ") +
        QString::number(t1.msecsTo(t2)));
    // A rotation that finishes after the operator stopped must not wake the rotation timer.
    if (!paradaManual && Gravando_)
        TimerRecord->start();
    copiador_->retry(); // copies that failed before: the backup folder may be back
    if (deps_.devolveMemoria)
        deps_.devolveMemoria();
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
    if (!r || !r->Conectado)
        return;
    try {
        FechaArquivoGravacao(k);
        if (const auto atual = ListaRadioGravando_.entrada(k); atual && atual->Conectado)
            StartGravacao(atual->HandleID, atual->URL, atual->Nome.trimmed(), atual->Bitrate.trimmed(),
                          atual->Samplerate.trimmed(), atual->Formato.trimmed(), atual->Local.trimmed(),
                          atual->Backup.trimmed(), 1, k);
    } catch (...) {
        falhaAoCortar(k, r->Nome, false, std::current_exception());
    }
    copiador_->retry();
    pausa(200);
}

// ---------------------------------------------------------------------------------------------
// Supervision

void Motor::StatusDoDownload(const char* data, std::size_t length) {
    // Sound layer thread: reads flags and the list, and posts reports to the engine's thread.
    if (length == 0 && VerificarDownload) {
        QMetaObject::invokeMethod(
            this, [this] { relatorioBuffer(QStringLiteral("0")); }, Qt::QueuedConnection);
        const bool conectado = deps_.ConectadoInternet ? deps_.ConectadoInternet() : true;
        if (!conectado && VerificarDownload) {
            log(QStringLiteral("## StatusDoDonwload:  Internet desconectada às ") + hora());
            const auto entradas = ListaRadioGravando_.copia();
            for (auto it = entradas.rbegin(); it != entradas.rend(); ++it) {
                if (!it->Conectado || !TimerRecord->active())
                    continue;
                const audio::Handle h = it->HandleID;
                QMetaObject::invokeMethod(
                    this, [this, h] { relatorioParado(h); }, Qt::QueuedConnection);
                log(QStringLiteral("   ## StatusDoDonwload:  Channel = ") + QString::number(h) +
                    QStringLiteral(" às ") + hora() + QStringLiteral("  PAROU!"));
                VerificarDownload = false;
                QuedaGeral = true;
            }
        }
    }
    if (data != nullptr && length > 0 && VerificarDownload) {
        const QString texto = QString::number(length);
        QMetaObject::invokeMethod(
            this, [this, texto] { relatorioBuffer(texto); }, Qt::QueuedConnection);
    }
}

void Motor::SincronizacaoDeCanal(audio::Handle canal) {
    if (canal != 0 && Gravando_) {
        if (CanalParado(canal) && TimerRecord->active()) {
            QMetaObject::invokeMethod(
                this, [this, canal] { relatorioParado(canal); }, Qt::QueuedConnection);
            log(QStringLiteral("    ## SincronizacaoDeCanal (POR CANAL):  #Channel desconectado = ") +
                QString::number(canal) + QStringLiteral(" às ") + hora());
        }
    } else {
        log(QStringLiteral("    ===>  SincronizacaoDeCanal Finalizada OK:  #Channel desconectado = ") +
            QString::number(canal) + QStringLiteral(" às ") + hora());
    }
}

void Motor::relatorioBuffer(const QString& texto) {
    emit lbTamanhoBuffer(texto);
    if (texto == QLatin1String("0")) {
        TentativasReconexao_ = 0;
        emit lbTentativas(QStringLiteral("0"));
    }
}

void Motor::relatorioParado(audio::Handle canal) {
    log(QStringLiteral("*WNDPROC*   Canal desconectado: #Channel = ") + QString::number(canal) +
        QStringLiteral(" às ") + hora());
    // A report that arrives after the operator stopped finds nothing to do and must not arm the
    // reconnection again.
    if (!Gravando_)
        return;
    // The reconnection is armed before the station is marked offline: whoever sees the station
    // offline also sees the reconnection pending.
    if (!TimerReconectando->active()) {
        TentativasReconexao_ = 0;
        TimerReconectando->setInterval(30'000);
        TimerReconectando->start();
        log(QStringLiteral("     (#WNDPROC#)   Ativando TimerReconectando ") +
            QString::number(TimerReconectando->interval()) + QStringLiteral(" às ") + hora());
    }
    trabalhador_->post("queda", [this, canal] { streamingParado(canal); });
}

void Motor::streamingParado(audio::Handle canal) {
    const int indice = ListaRadioGravando_.RetornaIndiceDoStreamingDesconectado(canal);
    emit streamingDesconectado(indice);
    emit MostraStatus(QString(), false);
    if (indice < 0)
        return;
    try {
        FechaArquivoGravacao(indice);
    } catch (...) {
        falhaInesperada(QStringLiteral("queda"), std::current_exception());
    }
    ListaRadioGravando_.MarcaDesconectado(indice);
}

void Motor::TimerReconectandoTimer() {
    TimerReconectando->setInterval(40'000);
    // One pass waiting is enough: passes never pile up behind a slow one.
    if (trabalhador_->waiting("reconexao") == 0)
        trabalhador_->post("reconexao", [this] { TentaReconectarNoStreaming(); });
}

void Motor::TentaReconectarNoStreaming() {
    if (!Gravando_)
        return; // the operator stopped while this pass waited
    if (TimerReconectando->active() && QuedaGeral) {
        QuedaGeral = false;
        TimerRecord->stop();
        log(QString());
        log(QStringLiteral("    >>>(PARANDO TIMER RECORD)<<< às = ") + hora() +
            QStringLiteral(" pois todos os streamings cairam ou sem conexão!"));
        TimerVerificarGravacao->stop();
    }
    StreamingsConectados_ = false;
    const int tentativas = ++TentativasReconexao_;
    emit lbTentativas(QString::number(tentativas));

    const bool internet = deps_.ConectadoInternet ? deps_.ConectadoInternet() : true;
    if (internet && Gravando_) {
        // Each offline station is opened on its own; the pass is summed up when the last of
        // its opens is applied. A station still opening (a slow server) is left to that open.
        auto passo = std::make_shared<PassoReconexao>();
        const int n = ListaRadioGravando_.tamanho();
        for (int i = 0; i < n && i < static_cast<int>(abrindo_.size()); ++i) {
            const auto r = ListaRadioGravando_.entrada(i);
            if (!r || r->Conectado || abrindo_[static_cast<std::size_t>(i)])
                continue;
            log(QStringLiteral("    ##(TIMER) Tentando Reconectar na Rádio: ") + r->Nome +
                QStringLiteral(" às ") + hora());
            ++passo->pendentes;
            pedeAbertura(i, r->URL, r->Nome, true, passo);
        }
    }
    TocaCanaisConectados();
    if (!TimerRecord->active() && trabalhador_->waiting("rotacao") == 0) {
        TimerRecord->start();
        log(QStringLiteral("    (REATIVANDO TIMER RECORD) às = ") + hora() + QStringLiteral(" ... "));
        log(QString());
    }
    QuedaGeral = false;
    VerificarDownload = true;
    emit AtualizaStreamingSelecionado();
    if (!TimerVerificarGravacao->active())
        TimerVerificarGravacao->start();
}

void Motor::pedeAbertura(int i, const QByteArray& url, const QString& nome, bool reconexao,
                         std::shared_ptr<PassoReconexao> passo) {
    int geracao = 0;
    {
        std::lock_guard l(aberturasM_);
        geracao = geracao_.load();
        ++aberturasAtuais_;
    }
    abrindo_[static_cast<std::size_t>(i)] = 1;
    abridor_->post([this, i, url, nome, reconexao, passo = std::move(passo), geracao] {
        if (!reconexao)
            emit MostraStatus(QStringLiteral("Carregando: ") + nome, false);
        audio::Handle canal = 0;
        int erro = audio::Ok;
        bool excecao = false;
        // A failure here counts as a station that could not be opened (and a thread of its own
        // must not let anything escape).
        try {
            canal = abreStreaming(url, geracao);
            erro = audio::lastError();
        } catch (...) {
            excecao = true;
            falhaInesperada(reconexao ? QStringLiteral("reconexao") : QStringLiteral("inicio"),
                            std::current_exception());
        }
        try {
            if (!aberturaAtual(geracao)) {
                // A stop came meanwhile: nothing of this open is kept.
                if (canal != 0)
                    som_.freeChannel(canal);
                return;
            }
            trabalhador_->post("abertura", [this, i, canal, erro, excecao, reconexao, passo, geracao] {
                // Counted until applied, also when applying throws.
                struct Fim {
                    Motor* motor;
                    int geracao;
                    ~Fim() { motor->terminaAbertura(geracao); }
                } fim{this, geracao};
                if (!aberturaAtual(geracao)) {
                    if (canal != 0)
                        som_.freeChannel(canal);
                    return;
                }
                aplicaAbertura(i, canal, erro, excecao, reconexao, passo);
            });
        } catch (...) {
            falhaInesperada(QStringLiteral("abertura"), std::current_exception());
            terminaAbertura(geracao);
        }
    });
}

void Motor::aplicaAbertura(int i, audio::Handle canal, int erro, bool excecao, bool reconexao,
                           const std::shared_ptr<PassoReconexao>& passo) {
    if (i < static_cast<int>(abrindo_.size()))
        abrindo_[static_cast<std::size_t>(i)] = 0;
    const auto r = ListaRadioGravando_.entrada(i);
    if (!r) {
        if (canal != 0)
            som_.freeChannel(canal);
        return;
    }
    // A station of the start that stays offline arms the reconnection.
    const auto offlineNoInicio = [this] {
        StreamingsConectados_ = false;
        if (TimerReconectando->active())
            return;
        log(QStringLiteral("   ##(TEM RADIO OFFLINE NO INICIO) Iniciando timer para Reconectar às ") +
            hora());
        TentativasReconexao_ = 0;
        TimerReconectando->setInterval(30'000);
        TimerReconectando->start();
    };
    bool voltou = false;
    if (canal == 0) {
        if (!reconexao) {
            log(QStringLiteral("    *OFFLINE* Rádio: ") + r->Nome + QStringLiteral(" às ") + hora());
            offlineNoInicio();
        } else if (!excecao) {
            audio::setLastError(erro);
            log(QStringLiteral("    ##(Reconectar)") + TextoErroBass(UltimoErroSom));
        }
    } else {
        try {
            preparaCanal(canal, i);
            // Playing before the entry says connected: the dead-channel check must not take it
            // for a stopped channel.
            som_.play(canal);
            voltou =
                StartGravacao(canal, r->URL, r->Nome.trimmed(), r->Bitrate.trimmed(), r->Samplerate.trimmed(),
                              r->Formato.trimmed(), r->Local.trimmed(), r->Backup.trimmed(), 2, i);
        } catch (...) {
            voltou = false;
            if (!reconexao)
                log(QStringLiteral("    #ERRO#(INICIO) ") + r->Nome);
            falhaInesperada(reconexao ? QStringLiteral("reconexao") : QStringLiteral("inicio"),
                            std::current_exception());
            // It stays offline and the next pass tries again; a file it had begun is closed.
            try {
                if (const auto atual = ListaRadioGravando_.entrada(i); atual && atual->HandleID == canal) {
                    if (!reconexao) {
                        estacaoFalhouNoInicio(i, canal);
                    } else {
                        ListaRadioGravando_.MarcaDesconectado(i);
                        som_.stopEncoder(canal);
                        som_.freeChannel(canal);
                    }
                } else {
                    som_.stopEncoder(canal);
                    som_.freeChannel(canal);
                }
            } catch (...) {
                falhaInesperada(QStringLiteral("abertura"), std::current_exception());
            }
            if (!reconexao)
                offlineNoInicio();
        }
    }
    if (!passo)
        return;
    ++(voltou ? passo->voltaram : passo->falharam);
    if (--passo->pendentes > 0)
        return;
    // Passes overlap now: the timer goes off only when no station is left offline or opening.
    const bool algumAbrindo = std::any_of(abrindo_.begin(), abrindo_.end(), [](char a) { return a != 0; });
    bool algumaFora = false;
    for (const TRadio& e : ListaRadioGravando_.copia())
        algumaFora = algumaFora || !e.Conectado;
    if (passo->voltaram > 0 && passo->falharam == 0 && !algumAbrindo && !algumaFora) {
        StreamingsConectados_ = true;
        TimerReconectando->stop();
        log(QStringLiteral("      (DESATIVANDO)  TimerReconectando às = ") + hora() +
            QStringLiteral(" - OBS: TODAS VOLTARAM A GRAVAR!"));
    }
}

void Motor::reinicia() {
    if (iniciando_) {
        reinicioPendente_ = true; // inicioConcluido() comes back once the start is over
        return;
    }
    if (Gravando_)
        BDesativarClick();
    // After the stop job: every file has its final name before the program restarts.
    trabalhador_->post("reinicio", [this] {
        copiador_->waitIdle(PrazoCopiasNoFim);
        emit reiniciaPrograma();
    });
}

void Motor::TimerVerificarGravacaoTimer() {
    if (deps_.memoriaKiB && !reiniciando_) {
        const auto kib = deps_.memoriaKiB();
        if (kib && *kib > limiteMemoriaKiB) {
            reiniciando_ = true;
            if (deps_.GravaLogErro)
                deps_.GravaLogErro(QStringLiteral("***1000000***************** Reiniciando sistema"),
                                   QString::number(*kib) + QStringLiteral(" KB"),
                                   relogio_.now().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")), QString(),
                                   QString());
            log(QStringLiteral("## MEMORIA ") + QString::number(*kib) +
                QStringLiteral(" KB: reiniciando às ") + hora());
            TimerVerificarGravacao->stop();
            reinicia();
            return;
        }
    }
    if (!Gravando_)
        return;
    log(QString());
    log(QStringLiteral("===< VERIFICANDO CANAIS >=============== ") + hora());
    const auto entradas = ListaRadioGravando_.copia();
    for (int i = static_cast<int>(entradas.size()) - 1; i >= 0; --i) {
        const TRadio& r = entradas[static_cast<std::size_t>(i)];
        const audio::Handle h = r.HandleID;
        try {
            log(StatusCanal(h, r.Nome));
            if (h != 0 && CanalParado(h) && TimerRecord->active()) {
                relatorioParado(h);
                log(QStringLiteral("       ##* VERIFICA GRAVACAO: (ENCONTREI CANAL MORTO) *##   Channel = ") +
                    QString::number(h) + QStringLiteral(" às ") + hora() +
                    QStringLiteral("  FORÇANDO PARAR..."));
            }
        } catch (...) {
            // A channel that cannot even be asked for its state is treated as a dropped one.
            falhaInesperada(QStringLiteral("TimerVerificarGravacao"), std::current_exception(),
                            r.Conectado ? i : -1);
        }
    }
    log(QStringLiteral("===< FIM >====================================================="));
    log(QString());
}

// ---------------------------------------------------------------------------------------------
// Housekeeping

void Motor::TimerAtualizaInformacaoTimer() {
    const QDateTime agora = relogio_.now();
    const auto leitura = contagem_.tick(agora, Gravando_);
    emit leituraContagem(leitura.dias, leitura.tempo);
    if (leitura.executarVirada)
        trabalhador_->post("virada", [this] { limpaPastas(false, true); });
    vigiaEncoders();

    // The disk is measured at most four times a real second, however fast the clock runs.
    if (ultimoDisco_.isValid() && ultimoDisco_.elapsed() < 250)
        return;
    ultimoDisco_.start();
    const int i = IndiceStreamingAtual;
    if (i < 0 || i >= TotalStreamings())
        return;
    if (const auto d = storage::LeDisco(config_.cdsListaUrl[static_cast<std::size_t>(i)].Local))
        emit leituraDisco(d->livreMB, d->totalMB, d->percentual);
}

void Motor::vigiaEncoders() {
    // Only while no job runs: a cut or a stop leaves an encoder ended for a moment.
    if (!Gravando_ || iniciando_ || !trabalhador_->idle())
        return;
    const QDateTime agora = relogio_.now();
    const auto entradas = ListaRadioGravando_.copia();
    for (int i = 0; i < static_cast<int>(entradas.size()); ++i) {
        const TRadio& r = entradas[static_cast<std::size_t>(i)];
        if (!r.Conectado || r.HandleID == 0 || r.Arquivo.isEmpty() || som_.encoderRunning(r.HandleID) ||
            som_.activity(r.HandleID) != audio::Activity::Playing)
            continue;
        QDateTime& ultima = ultimaTrocaEncoder_[i];
        if (ultima.isValid() && ultima.msecsTo(agora) < 60'000)
            continue;
        ultima = agora;
        log(QStringLiteral("    ##(ENCODER PARADO) Rádio: ") + r.Nome +
            QStringLiteral(" - novo arquivo às ") + hora());
        trabalhador_->post("corte", [this, i] { StopGravacaoSelecionado(i); });
    }
}

void Motor::limpaPastas(bool apenasPequenos, bool virada) {
    const auto r = storage::LimpaPastasGravacao(pastasDasEstacoes(), apenasPequenos, config_.iDiasGravar,
                                                relogio_.now(), arquivosEmUso());
    for (const QString& a : r.apagados)
        log(QStringLiteral("## APAGADO ") + a + QStringLiteral(" às ") + hora());
    if (virada)
        QMetaObject::invokeMethod(
            this, [this] { contagem_.viradaTerminada(); }, Qt::QueuedConnection);
}

void Motor::BExcluirTodosClick() {
    trabalhador_->post("limpeza", [this] {
        for (const QString& a : storage::ExcluiTodosArquivos(pastasDasEstacoes(), arquivosEmUso()).apagados)
            log(QStringLiteral("## APAGADO ") + a + QStringLiteral(" às ") + hora());
    });
}

QStringList Motor::pastasDasEstacoes() const {
    QStringList pastas;
    for (const Estacao& e : config_.cdsListaUrl)
        pastas << e.Local.trimmed();
    return pastas;
}

std::vector<BackupCopier::Pastas> Motor::pastasBackup() const {
    std::vector<BackupCopier::Pastas> pastas;
    for (const Estacao& e : config_.cdsListaUrl)
        if (!e.Backup.trimmed().isEmpty())
            pastas.push_back({e.Local.trimmed(), e.Backup.trimmed()});
    return pastas;
}

QSet<QString> Motor::arquivosEmUso() const {
    QSet<QString> emUso;
    for (const TRadio& r : ListaRadioGravando_.copia())
        if (!r.Arquivo.isEmpty())
            emUso.insert(QDir::cleanPath(r.Arquivo));
    return emUso;
}

void Motor::recuperaProvisorios() {
    const QSet<QString> emUso = arquivosEmUso();
    QSet<QString> vistas;
    const QDateTime agora = relogio_.now();
    for (const Estacao& e : config_.cdsListaUrl) {
        const QString local = e.Local.trimmed();
        if (local.isEmpty() || vistas.contains(local))
            continue;
        vistas.insert(local);
        for (const ArquivoProvisorio& p : ProcuraProvisorios(local)) {
            if (emUso.contains(p.caminho) || p.modificado.msecsTo(agora) < config_.idadeRecuperacaoMs)
                continue;
            const QString final = DaNomeFinal(
                p.caminho, NomeFinalArquivo(local, p.caminho, p.inicio, DataHoraArquivo(p.modificado)));
            if (final.isEmpty())
                continue;
            log(QStringLiteral("## RECUPERADO ") + p.caminho + QStringLiteral(" -> ") + final);
            const QString backup = e.Backup.trimmed();
            if (!backup.isEmpty())
                copiador_->request(final, backup);
        }
    }
}

} // namespace engine
