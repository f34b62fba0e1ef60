// Supervision of the stations while they record: the sound layer's download and free reports,
// the dead-channel check, encoders that ended by themselves, and the reconnection timer with
// its passes (whose opens run on the opener: a pass never holds up a rotation or a stop).

#include "engine/Motor.h"

#include "engine/ArquivoGravacao.h"
#include "engine/TextoErroBass.h"

#include <algorithm>
#include <cmath>

namespace engine {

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
// Reports of the sound layer (its threads), handled on the engine's thread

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

void Motor::armReconnection() {
    TentativasReconexao_ = 0;
    TimerReconectando->setInterval(IntervaloPrimeiraReconexaoMs);
    TimerReconectando->start();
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
        armReconnection();
        log(QStringLiteral("     (#WNDPROC#)   Ativando TimerReconectando ") +
            QString::number(TimerReconectando->interval()) + QStringLiteral(" às ") + hora());
    }
    trabalhador_->post("queda", [this, canal] { streamingParado(canal); });
}

void Motor::streamingParado(audio::Handle canal) {
    const int indice = ListaRadioGravando_.RetornaIndiceDoStreamingDesconectado(canal);
    emit streamingDesconectado(indice);
    emit MostraStatus(QString(), false);
    if (indice < 0 || stopping_)
        return;
    const auto r = ListaRadioGravando_.entrada(indice);
    if (!r || !r->Conectado)
        return; // offline already: its file was closed when it dropped
    StationWork& a = work(indice);
    if (a.closing) {
        // Its file is being closed already; that close marks it offline instead of going on.
        a.droppedWhileClosing = true;
        return;
    }
    beginClose(indice, *r, CloseReason::Drop, DataHoraArquivo(relogio_), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Reconnection

void Motor::TimerReconectandoTimer() {
    TimerReconectando->setInterval(IntervaloReconexaoMs);
    // One pass waiting is enough: passes never pile up behind a busy worker.
    if (trabalhador_->waiting("reconexao") == 0)
        trabalhador_->post("reconexao", [this] { TentaReconectarNoStreaming(); });
}

void Motor::TentaReconectarNoStreaming() {
    if (!Gravando_ || stopping_)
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
        auto pass = std::make_shared<ReconnectionPass>();
        const int n = ListaRadioGravando_.tamanho();
        for (int i = 0; i < n; ++i) {
            const auto r = ListaRadioGravando_.entrada(i);
            if (!r || r->Conectado || work(i).opening || work(i).closing)
                continue;
            log(QStringLiteral("    ##(TIMER) Tentando Reconectar na Rádio: ") + r->Nome +
                QStringLiteral(" às ") + hora());
            ++pass->pending;
            requestOpen(i, r->URL, r->Nome, true, pass);
        }
    }
    TocaCanaisConectados();
    // A rotation in progress turns the timer on itself when it ends.
    if (!TimerRecord->active() && rotationsRunning_ == 0 && trabalhador_->waiting("rotacao") == 0) {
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

// ---------------------------------------------------------------------------------------------
// Dead channels and encoders

void Motor::TimerVerificarGravacaoTimer() {
    if (checkMemory())
        return;
    if (Gravando_)
        checkChannels();
}

void Motor::checkChannels() {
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

void Motor::vigiaEncoders() {
    // Only while nothing is under way: a cut, a stop or an open leaves an encoder ended for a
    // moment.
    if (!Gravando_ || iniciando_ || stopping_ || closesRunning_ > 0 || !trabalhador_->idle())
        return;
    const QDateTime agora = relogio_.now();
    const auto entradas = ListaRadioGravando_.copia();
    for (int i = 0; i < static_cast<int>(entradas.size()); ++i) {
        const TRadio& r = entradas[static_cast<std::size_t>(i)];
        if (!r.Conectado || r.HandleID == 0 || r.Arquivo.isEmpty())
            continue;
        // A station whose encoders fail (a full disk) gets a new file at most once a minute,
        // the rotation's included: each failed file is one failure in the log.
        const auto falhou = ultimaTrocaEncoder_.find(i);
        QDateTime ultima;
        if (falhou != ultimaTrocaEncoder_.end())
            ultima = ultimaRotacao_.isValid() ? std::max(falhou->second, ultimaRotacao_) : falhou->second;
        if (som_.encoderRunning(r.HandleID)) {
            if (ultima.isValid() && ultima.msecsTo(agora) >= 60'000)
                ultimaTrocaEncoder_.erase(falhou); // a minute recorded: the failures are over
            continue;
        }
        if (som_.copyStreamChanged(r.HandleID)) {
            // No failure: the copied stream went on with other headers, and its file ended with
            // the old ones. The next file starts at once (what comes meanwhile is held for it).
            log(QStringLiteral("    ##(NEW STREAM HEADERS) Station: ") + r.Nome +
                QStringLiteral(" - next file at ") + hora());
            trabalhador_->post("corte", [this, i] { StopGravacaoSelecionado(i); });
            continue;
        }
        if (som_.activity(r.HandleID) != audio::Activity::Playing)
            continue;
        if (ultima.isValid()) {
            if (ultima.msecsTo(agora) < 60'000)
                continue;
            // Nor shortly before the rotation, which begins a new file anyway.
            const qint64 rotacao = TimerRecord->active() ? TimerRecord->remaining() : -1;
            if (rotacao >= 0 && rotacao < 30'000)
                continue;
        }
        ultimaTrocaEncoder_[i] = agora;
        log(QStringLiteral("    ##(ENCODER PARADO) Rádio: ") + r.Nome +
            QStringLiteral(" - novo arquivo às ") + hora());
        trabalhador_->post("corte", [this, i] { StopGravacaoSelecionado(i); });
    }
}

// ---------------------------------------------------------------------------------------------
// Overload

void Motor::checkOverload() {
    std::vector<DropSummary::Station> estacoes;
    int conectadas = 0;
    if (Gravando_) {
        for (const TRadio& r : ListaRadioGravando_.copia()) {
            if (!r.Conectado || r.HandleID == 0)
                continue;
            ++conectadas;
            const auto info = som_.info(r.HandleID);
            estacoes.push_back({r.HandleID, som_.droppedFrames(r.HandleID), info ? info->sampleRate : 0});
        }
    }
    const DropSummary::Period p = drops_.update(estacoes);
    if (p.stationsBehind == 0)
        return;
    // What the encoders kept up with in the minute, in stations: a measure of this machine.
    const double minuto = static_cast<double>(kOverloadReportMs) / 1000.0 / relogio_.speed();
    const int mantidas = std::max(0, conectadas - static_cast<int>(std::ceil(p.secondsDropped / minuto)));
    const QString resumo = QString::number(p.stationsBehind) + QStringLiteral(" de ") +
                           QString::number(conectadas) + QStringLiteral(" estações atrasadas, ") +
                           QString::number(p.secondsDropped, 'f', 1) +
                           QStringLiteral(" s de som descartado no último minuto; cerca de ") +
                           QString::number(mantidas) + QStringLiteral(" se mantêm nesta máquina");
    log(QStringLiteral("## SOBRECARGA: ") + resumo + QStringLiteral(" às ") + hora());
    emit MostraStatus(QStringLiteral("Sobrecarga: ") + resumo, false);
}

} // namespace engine
