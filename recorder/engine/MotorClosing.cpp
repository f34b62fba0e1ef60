// Closing files: a station's encoder is stopped (it first works through the sound it holds), its
// file gets its final name and a backup copy is asked for, on the closer, every station on its
// own; then the worker does what the close was for (the next file, the channel freed, the
// station marked offline). Also the final names of the files a crash left.

#include "engine/Motor.h"

#include "engine/ArquivoGravacao.h"
#include "engine/OperacoesArquivo.h"

#include <QFile>
#include <QFileInfo>

namespace engine {

void Motor::beginClose(int i, const TRadio& r, CloseReason motivo, const QString& fim,
                       std::shared_ptr<RotationRound> round) {
    work(i).closing = true;
    ++closesRunning_;
    closer_->post([this, i, r, motivo, fim, round = std::move(round)] {
        std::exception_ptr falha;
        try {
            FechaArquivoGravacao(r, fim);
        } catch (...) {
            falha = std::current_exception();
        }
        trabalhador_->post("fechamento", [this, i, r, motivo, fim, round, falha] {
            closeEnded(i, r, motivo, fim, round, falha);
        });
    });
}

void Motor::closeEnded(int i, const TRadio& r, CloseReason motivo, const QString& fim,
                       const std::shared_ptr<RotationRound>& round, const std::exception_ptr& falha) {
    // Whatever follows, the close is over (also when what follows throws).
    struct Fim {
        Motor* motor;
        const std::shared_ptr<RotationRound>& round;
        ~Fim() {
            --motor->closesRunning_;
            if (round && --round->pending == 0) {
                try {
                    motor->rotationEnded(*round);
                } catch (...) {
                    motor->falhaNoTrabalho("rotacao", std::current_exception());
                }
            }
        }
    } closeDone{this, round};

    StationWork& a = work(i);
    a.closing = false;
    const bool queda = std::exchange(a.droppedWhileClosing, false);
    const bool falhou = std::exchange(a.failedWhileClosing, false);

    if (stopping_ && stop_.pending.erase(i) > 0) {
        if (falha)
            falhaAoCortar(i, r.Nome, true, falha);
        LiberaCanal(r.HandleID);
        if (stop_.pending.empty())
            stopEnded();
        return;
    }
    if (falha) {
        falhaAoCortar(i, r.Nome, false, falha);
        return;
    }
    // Its entry, if it still holds the channel just closed and is connected.
    const auto atual = ListaRadioGravando_.entrada(i);
    const bool mesma = atual && atual->Conectado && atual->HandleID == r.HandleID;
    if (motivo == CloseReason::Failure || falhou) {
        if (mesma)
            ListaRadioGravando_.MarcaDesconectado(i);
        // Its channel goes too: the reconnection opens a new one. The report the freed channel
        // sends finds the station offline already.
        LiberaCanal(r.HandleID);
    } else if (motivo == CloseReason::Drop || queda) {
        if (mesma)
            ListaRadioGravando_.MarcaDesconectado(i);
    } else if (mesma && Gravando_) {
        // Rotation or cut: the next file on the same channel. Its sound begins where the last
        // file's ended (the sound layer held it meanwhile), so it is stamped with that moment.
        try {
            StartGravacao(r.HandleID, *atual, StartMode::NextFile, i, fim);
        } catch (...) {
            falhaAoCortar(i, r.Nome, false, std::current_exception());
        }
    }
    if (motivo == CloseReason::Cut)
        copiador_->retry(); // copies that failed before: the backup folder may be back
}

void Motor::rotationEnded(const RotationRound& round) {
    --rotationsRunning_;
    const QDateTime t2 = relogio_.now();
    log(QStringLiteral("    >>>> [ StopGravacaoTodos T1] = ") +
        round.t1.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" [T2] = ") +
        t2.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" [DIF] = ") +
        QString::number(round.t1.msecsTo(t2)));
    // A rotation that finishes after the operator stopped must not wake the rotation timer.
    if (!ParadaManual && Gravando_)
        TimerRecord->start();
    copiador_->retry(); // copies that failed before: the backup folder may be back
    if (deps_.devolveMemoria)
        deps_.devolveMemoria();
}

void Motor::stopEnded() {
    // Entries go from the last to the first, once no close refers to an index any more.
    for (int i = ListaRadioGravando_.tamanho() - 1; i >= 0; --i) {
        const auto r = ListaRadioGravando_.entrada(i);
        if (!r)
            continue;
        if (!r->Conectado)
            LiberaCanal(r->HandleID); // a dropped channel the layer did not free itself
        RemoverRadioDaListaDeGravacao(i);
        if (!r->Conectado)
            log(QStringLiteral("  * REMOVE RADIO DESCONECTADA DA LISTA = ") + hora());
    }
    ListaRadioGravando_.Limpa();
    log(QStringLiteral("*****>> (PARANDO TUDO MANUALMENTE) Limpando a Lista de gravação = ") + hora());
    const QDateTime t2 = relogio_.now();
    log(QStringLiteral("    >>>> [ StopGravacaoTodos T1] = ") +
        stop_.t1.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" [T2] = ") +
        t2.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" [DIF] = ") +
        QString::number(stop_.t1.msecsTo(t2)));
    stationWork_.clear();
    copiador_->retry();
    if (deps_.devolveMemoria)
        deps_.devolveMemoria();
    stopping_ = false;
    // What waited for the stop (the clean-up, the end, a new start), in the order asked.
    auto adiados = std::exchange(afterStop_, {});
    for (auto& [nome, trabalho] : adiados)
        trabalhador_->post(nome, std::move(trabalho));
}

void Motor::FechaArquivoGravacao(const TRadio& r, const QString& fim) {
    if (r.HandleID != 0) {
        // A failing stop is logged; the file still gets its final name and its copy.
        try {
            som_.stopEncoder(r.HandleID);
        } catch (...) {
            erroDeExcecao(QStringLiteral("Erro ao disparar BASS_Encode_Stop: "), std::current_exception());
        }
    }
    if (r.Arquivo.isEmpty() || !QFileInfo::exists(r.Arquivo))
        return;
    // An encoder that wrote nothing (it failed at once: a full disk) leaves no recording to name
    // and copy; an empty copy would stay in the backup folder for good.
    if (QFileInfo(r.Arquivo).size() == 0 && QFile::remove(r.Arquivo)) {
        log(QStringLiteral("    ## VAZIO ") + r.Arquivo + QStringLiteral(" apagado às ") + hora());
        return;
    }
    const QString final = NomeFinalArquivo(r.Local, r.Arquivo, r.TempoInicio, fim);
    const QString dado = DaNomeFinal(r.Arquivo, final);
    // The copy is made on the copier's thread; a backup folder that is missing now gets it
    // when it is back.
    if (!dado.isEmpty() && !r.Backup.isEmpty())
        copiador_->request(dado, r.Backup);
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

void Motor::LiberaCanal(audio::Handle canal) {
    if (canal == 0)
        return;
    try {
        som_.stop(canal);
    } catch (...) {
        erroDeExcecao(QStringLiteral("Erro ao disparar BASS_ChannelStop: "), std::current_exception());
    }
    try {
        som_.freeChannel(canal);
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

void Motor::recuperaProvisorios() {
    const QSet<QString> emUso = arquivosEmUso();
    QSet<QString> vistas;
    const QDateTime agora = relogio_.now();
    for (const Estacao& e : config_.cdsListaUrl) {
        if (e.Local.isEmpty() || vistas.contains(e.Local))
            continue;
        vistas.insert(e.Local);
        for (const ArquivoProvisorio& p : ProcuraProvisorios(e.Local)) {
            // Files being written are modified all the time: only old ones are left over.
            if (emUso.contains(p.caminho) || p.modificado.msecsTo(agora) < config_.idadeRecuperacaoMs)
                continue;
            const QString final = DaNomeFinal(
                p.caminho, NomeFinalArquivo(e.Local, p.caminho, p.inicio, DataHoraArquivo(p.modificado)));
            if (final.isEmpty())
                continue;
            log(QStringLiteral("## RECUPERADO ") + p.caminho + QStringLiteral(" -> ") + final);
            if (!e.Backup.isEmpty())
                copiador_->request(final, e.Backup);
        }
    }
}

} // namespace engine
