// What the engine does when something fails unexpectedly: an exception that reaches the top of a
// job of the worker, of a handler of the engine's thread or of a sound-layer callback is written
// to the error log, and the station it concerns goes offline and is reconnected, as after a drop.
// Nothing ends the process in silence.

#include "engine/Motor.h"

#include "common/ExceptionText.h"
#include "engine/ArquivoGravacao.h"

#include <QEvent>

namespace engine {

bool Motor::event(QEvent* e) {
    try {
        return QObject::event(e);
    } catch (...) {
        falhaInesperada(QStringLiteral("evento"), std::current_exception());
        return true;
    }
}

void Motor::erroDeExcecao(const QString& texto, const std::exception_ptr& ex) {
    const auto t = common::describeException(ex);
    erro(QStringLiteral("Erro"), texto + t.message, t.type);
}

void Motor::falhaInesperada(const QString& onde, const std::exception_ptr& ex, int estacao) noexcept {
    try {
        const auto t = common::describeException(ex);
        log(QStringLiteral("    #ERRO# (") + onde + QStringLiteral(") ") + t.type + QStringLiteral(": ") +
            t.message + QStringLiteral(" às ") + hora());
        erro(QStringLiteral("Audivane"), t.message, t.type);
        if (estacao >= 0)
            QMetaObject::invokeMethod(
                this, [this, estacao] { derrubaEstacao(estacao); }, Qt::QueuedConnection);
    } catch (...) {
        // Nothing is left to report with: the engine goes on.
    }
}

void Motor::falhaNoTrabalho(const std::string& trabalho, const std::exception_ptr& ex) {
    falhaInesperada(QString::fromStdString(trabalho), ex);
    // Each job still ends as it must, or the engine would wait for it for ever.
    try {
        if (trabalho == "inicio") {
            // What opened records; the stations not reached are listed offline and reconnected.
            if (!Gravando_ && TotalStreamings() > 0) {
                for (int i = ListaRadioGravando_.tamanho(); i < TotalStreamings(); ++i)
                    estacaoFalhouNoInicio(i, 0);
                fimDoInicio(relogio_.now());
                if (!TimerReconectando->active())
                    armReconnection();
            }
        } else if (trabalho == "rotacao") {
            // Closes it began end by themselves and turn the timer on; none began: it is done.
            if (closesRunning_ == 0) {
                rotationsRunning_ = 0;
                if (Gravando_ && !ParadaManual && !TimerRecord->active())
                    TimerRecord->start();
            }
            copiador_->retry();
        } else if (trabalho == "parada" || (trabalho == "fechamento" && stopping_)) {
            // The stop waits for the closes under way; every other channel is freed now.
            stopping_ = true;
            stop_.pending.clear();
            for (int i = ListaRadioGravando_.tamanho() - 1; i >= 0; --i) {
                if (work(i).closing)
                    stop_.pending.insert(i);
                else if (const auto r = ListaRadioGravando_.entrada(i))
                    LiberaCanal(r->HandleID);
            }
            if (stop_.pending.empty())
                stopEnded();
        } else if (trabalho == "reconexao") {
            if (Gravando_) {
                QuedaGeral = false;
                VerificarDownload = true;
                if (!TimerRecord->active() && rotationsRunning_ == 0 && trabalhador_->waiting("rotacao") == 0)
                    TimerRecord->start();
                if (!TimerVerificarGravacao->active())
                    TimerVerificarGravacao->start();
            }
        } else if (trabalho == "fim") {
            emit encerrado();
        } else if (trabalho == "reinicio") {
            emit reiniciaPrograma();
        }
    } catch (...) {
        falhaInesperada(QString::fromStdString(trabalho), std::current_exception());
    }
    if (trabalho == "inicio")
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (iniciando_)
                    inicioConcluido(Gravando_);
            },
            Qt::QueuedConnection);
}

void Motor::falhaAoCortar(int i, const QString& nome, bool paradaManual, const std::exception_ptr& ex) {
    erroDeExcecao(QStringLiteral("Erro ao parar gravação da rádio: ") + nome + QStringLiteral(" - "), ex);
    log(QStringLiteral("    #ERRO# corte de ") + nome + QStringLiteral(" falhou às ") + hora());
    if (paradaManual)
        return; // the stop frees its channel and empties the list

    QMetaObject::invokeMethod(
        this, [this, i] { derrubaEstacao(i); }, Qt::QueuedConnection);
}

void Motor::estacaoFalhouNoInicio(int i, audio::Handle canal) {
    StreamingsConectados_ = false;
    try {
        if (const auto r = ListaRadioGravando_.entrada(i)) {
            // Its encoder has just started: the close is short, and done here.
            if (r->Conectado && r->HandleID == canal)
                FechaArquivoGravacao(*r, DataHoraArquivo(relogio_));
            ListaRadioGravando_.MarcaDesconectado(i);
            LiberaCanal(canal);
            return;
        }
        if (canal != 0) {
            som_.stopEncoder(canal);
            som_.freeChannel(canal);
        }
        const Estacao& e = config_.cdsListaUrl[static_cast<std::size_t>(i)];
        ListaRadioGravando_.AdicionaListaRadioGravando(0, e.Caminho.toLocal8Bit(), e.Descricao, e.Bitrate,
                                                       e.Samplerate, e.Formato, QString(), QString(), e.Local,
                                                       e.Backup, false);
    } catch (...) {
        falhaInesperada(QStringLiteral("inicio"), std::current_exception());
    }
}

void Motor::derrubaEstacao(int indice) {
    if (!Gravando_)
        return;
    const auto r = ListaRadioGravando_.entrada(indice);
    if (!r || !r->Conectado)
        return; // offline already: the reconnection takes it up
    log(QStringLiteral("    #ERRO# ") + r->Nome + QStringLiteral(" desconectada após falha às ") + hora());
    // As a drop: the reconnection is armed before the station is marked offline.
    if (!TimerReconectando->active()) {
        armReconnection();
        log(QStringLiteral("     (#FALHA#)   Ativando TimerReconectando ") +
            QString::number(TimerReconectando->interval()) + QStringLiteral(" às ") + hora());
    }
    trabalhador_->post("queda", [this, indice] { quedaPorFalha(indice); });
}

void Motor::quedaPorFalha(int indice) {
    const auto r = ListaRadioGravando_.entrada(indice);
    if (!r || !r->Conectado || stopping_)
        return;
    emit streamingDesconectado(indice);
    emit MostraStatus(QString(), false);
    StationWork& a = work(indice);
    if (a.closing) {
        // The close under way marks it offline and frees its channel instead of going on.
        a.failedWhileClosing = true;
        return;
    }
    // Closed, marked offline and its channel freed (the reconnection opens a new one).
    beginClose(indice, *r, CloseReason::Failure, DataHoraArquivo(relogio_), nullptr);
}

} // namespace engine
