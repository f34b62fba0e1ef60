// Opening stations: each station's network steps (stream open, HLS attempt, buffer wait) run on
// the opener, at most parallelOpens at a time, for the start of recording and the
// reconnection passes alike. The worker applies what each open found as soon as it ends: entry
// i stays station i, and a station that never answers holds up no other.

#include "engine/Motor.h"

#include "engine/TextoErroBass.h"

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <thread>

namespace engine {

int Motor::opensInProgress() const {
    std::lock_guard l(opensMutex_);
    return opensRunning_;
}

void Motor::abandonOpens() {
    {
        std::lock_guard l(opensMutex_);
        ++generation_;
        opensRunning_ = 0;
        opensCancel_->store(true);
        opensCancel_ = std::make_shared<std::atomic<bool>>(false);
    }
    opensCv_.notify_all();
}

bool Motor::openIsCurrent(int geracao) const {
    return generation_.load() == geracao;
}

void Motor::openEnded(int geracao) {
    {
        std::lock_guard l(opensMutex_);
        if (generation_.load() != geracao || opensRunning_ == 0)
            return;
        --opensRunning_;
    }
    opensCv_.notify_all();
}

audio::Handle Motor::openStream(const QByteArray& url, int geracao, const audio::CancelFlag& cancel) {
    const std::string u = url.toStdString();
    const auto cb = protegido(
        "StatusDoDownload", [this](const char* data, std::size_t length) { StatusDoDownload(data, length); });
    audio::Handle canal = som_.openUrl(u, cb, cancel);
    if (canal == 0 && openIsCurrent(geracao))
        canal = som_.openHlsUrl(u, cb, cancel);
    if (canal == 0)
        return 0;
    if (!waitForBuffer(canal, geracao)) {
        // Never buffered in time: the station counts as not opened.
        som_.freeChannel(canal);
        audio::setLastError(audio::ErrorTimeout);
        return 0;
    }
    return canal;
}

bool Motor::waitForBuffer(audio::Handle canal, int geracao) {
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
        if (t.elapsed() >= config_.esperaBufferLimiteMs || !openIsCurrent(geracao))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(1, config_.esperaBufferPassoMs)));
    }
}

void Motor::prepareChannel(audio::Handle canal, int indice) {
    if (indice == 0) {
        emit CanalSpectrum(canal);
        som_.setVolume(canal, SomAtivo ? 0.5F : 0.0F);
    } else {
        som_.setVolume(canal, 0.0F);
    }
    som_.setFreeCallback(
        canal, protegido("SincronizacaoDeCanal", [this](audio::Handle h) { SincronizacaoDeCanal(h); }));
}

void Motor::requestOpen(int i, const QByteArray& url, const QString& nome, bool reconexao,
                        std::shared_ptr<ReconnectionPass> pass) {
    int geracao = 0;
    audio::CancelFlag cancel;
    {
        std::lock_guard l(opensMutex_);
        geracao = generation_.load();
        cancel = opensCancel_;
        ++opensRunning_;
    }
    work(i).opening = true;
    opener_->post(
        [this, i, url, nome, reconexao, pass = std::move(pass), geracao, cancel = std::move(cancel)] {
            if (!reconexao)
                emit MostraStatus(QStringLiteral("Carregando: ") + nome, false);
            audio::Handle canal = 0;
            int erro = audio::Ok;
            bool excecao = false;
            // A failure here counts as a station that could not be opened (and a thread of its own
            // must not let anything escape).
            try {
                canal = openStream(url, geracao, cancel);
                erro = audio::lastError();
            } catch (...) {
                excecao = true;
                falhaInesperada(reconexao ? QStringLiteral("reconexao") : QStringLiteral("inicio"),
                                std::current_exception());
            }
            try {
                if (!openIsCurrent(geracao)) {
                    // A stop came meanwhile: nothing of this open is kept.
                    if (canal != 0)
                        som_.freeChannel(canal);
                    return;
                }
                trabalhador_->post("abertura", [this, i, canal, erro, excecao, reconexao, pass, geracao] {
                    // Counted until applied, also when applying throws.
                    struct Fim {
                        Motor* motor;
                        int geracao;
                        ~Fim() { motor->openEnded(geracao); }
                    } fim{this, geracao};
                    if (!openIsCurrent(geracao)) {
                        if (canal != 0)
                            som_.freeChannel(canal);
                        return;
                    }
                    applyOpen(i, canal, erro, excecao, reconexao, pass);
                });
            } catch (...) {
                falhaInesperada(QStringLiteral("abertura"), std::current_exception());
                openEnded(geracao);
            }
        });
}

void Motor::applyOpen(int i, audio::Handle canal, int erro, bool excecao, bool reconexao,
                      const std::shared_ptr<ReconnectionPass>& pass) {
    work(i).opening = false;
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
        armReconnection();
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
            prepareChannel(canal, i);
            // Playing before the entry says connected: the dead-channel check must not take it
            // for a stopped channel.
            som_.play(canal);
            voltou = StartGravacao(canal, *r, reconexao ? StartMode::Reopened : StartMode::FirstFile, i);
        } catch (...) {
            voltou = false;
            if (!reconexao)
                log(QStringLiteral("    #ERRO#(INICIO) ") + r->Nome);
            falhaInesperada(reconexao ? QStringLiteral("reconexao") : QStringLiteral("inicio"),
                            std::current_exception());
            // It stays offline and the next pass tries again; a file it had begun is closed.
            try {
                if (const auto atual = ListaRadioGravando_.entrada(i); atual && atual->HandleID == canal) {
                    estacaoFalhouNoInicio(i, canal);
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
    if (!pass)
        return;
    ++(voltou ? pass->back : pass->failed);
    if (--pass->pending == 0)
        passEnded(*pass);
}

void Motor::passEnded(const ReconnectionPass& pass) {
    // Passes overlap: the timer goes off only when no station is left offline or opening.
    const bool algumAbrindo =
        std::any_of(stationWork_.begin(), stationWork_.end(), [](const StationWork& a) { return a.opening; });
    bool algumaFora = false;
    for (const TRadio& e : ListaRadioGravando_.copia())
        algumaFora = algumaFora || !e.Conectado;
    if (pass.back > 0 && pass.failed == 0 && !algumAbrindo && !algumaFora) {
        StreamingsConectados_ = true;
        TimerReconectando->stop();
        log(QStringLiteral("      (DESATIVANDO)  TimerReconectando às = ") + hora() +
            QStringLiteral(" - OBS: TODAS VOLTARAM A GRAVAR!"));
    }
}

} // namespace engine
