// Opening stations: each station's network steps (stream open, HLS attempt, buffer wait) run on
// the opener, at most aberturasSimultaneas at a time, for the start of recording and the
// reconnection passes alike. The worker applies what each open found as soon as it ends: entry
// i stays station i, and a station that never answers holds up no other.

#include "engine/Motor.h"

#include "engine/TextoErroBass.h"

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <thread>

namespace engine {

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
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(1, config_.esperaBufferPassoMs)));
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

void Motor::pedeAbertura(int i, const QByteArray& url, const QString& nome, bool reconexao,
                         std::shared_ptr<PassoReconexao> passo) {
    int geracao = 0;
    {
        std::lock_guard l(aberturasM_);
        geracao = geracao_.load();
        ++aberturasAtuais_;
    }
    andamento(i).abrindo = true;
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
    andamento(i).abrindo = false;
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
        armaReconexao();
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
            voltou = StartGravacao(canal, *r, reconexao ? ModoGravacao::Reconexao : ModoGravacao::Inicio, i);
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
    if (!passo)
        return;
    ++(voltou ? passo->voltaram : passo->falharam);
    if (--passo->pendentes == 0)
        fimDoPasso(*passo);
}

void Motor::fimDoPasso(const PassoReconexao& passo) {
    // Passes overlap: the timer goes off only when no station is left offline or opening.
    const bool algumAbrindo =
        std::any_of(andamento_.begin(), andamento_.end(), [](const Andamento& a) { return a.abrindo; });
    bool algumaFora = false;
    for (const TRadio& e : ListaRadioGravando_.copia())
        algumaFora = algumaFora || !e.Conectado;
    if (passo.voltaram > 0 && passo.falharam == 0 && !algumAbrindo && !algumaFora) {
        StreamingsConectados_ = true;
        TimerReconectando->stop();
        log(QStringLiteral("      (DESATIVANDO)  TimerReconectando às = ") + hora() +
            QStringLiteral(" - OBS: TODAS VOLTARAM A GRAVAR!"));
    }
}

} // namespace engine
