// Housekeeping: retention and tiny-file passes (on the housekeeping queue, beside the recording),
// the recording-time and disk read-outs, and the memory watchdog.

#include "engine/Motor.h"

#include "engine/OperacoesArquivo.h"
#include "storage/EspacoDisco.h"
#include "storage/LimpezaPastas.h"

#include <QDir>
#include <QTemporaryDir>

#include <map>
#include <thread>

namespace engine {

void Motor::TimerAtualizaInformacaoTimer() {
    const QDateTime agora = relogio_.now();
    const auto leitura = contagem_.tick(agora, Gravando_);
    emit leituraContagem(leitura.dias, leitura.tempo);
    if (leitura.executarVirada)
        housekeeping_->post("virada", [this] { limpaPastas(false, true); });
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

bool Motor::checkMemory() {
    if (!deps_.memoriaKiB || reiniciando_)
        return false;
    const auto kib = deps_.memoriaKiB();
    if (!kib || *kib <= limiteMemoriaKiB)
        return false;
    reiniciando_ = true;
    if (deps_.GravaLogErro)
        deps_.GravaLogErro(QStringLiteral("***1000000***************** Reiniciando sistema"),
                           QString::number(*kib) + QStringLiteral(" KB"),
                           relogio_.now().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")), QString(),
                           QString());
    log(QStringLiteral("## MEMORIA ") + QString::number(*kib) + QStringLiteral(" KB: reiniciando às ") +
        hora());
    TimerVerificarGravacao->stop();
    reinicia();
    return true;
}

namespace {

// Files never deleted by a pass: those of the recording list and every file with a provisional
// name changed lately (a file that a start or a cut makes while the pass runs is one, and is
// not in the list the pass took).
QSet<QString> protectedFiles(QSet<QString> emUso, const QStringList& pastas, const QDateTime& agora,
                             qint64 idadeMs) {
    for (const QString& pasta : pastas)
        if (!pasta.isEmpty())
            for (const ArquivoProvisorio& p : ProcuraProvisorios(pasta))
                if (p.modificado.msecsTo(agora) < idadeMs)
                    emUso.insert(QDir::cleanPath(p.caminho));
    return emUso;
}

} // namespace

void Motor::limpaPastas(bool apenasPequenos, bool virada) {
    const QStringList pastas = pastasDasEstacoes();
    const QDateTime agora = relogio_.now();
    const auto r = storage::LimpaPastasGravacao(
        pastas, apenasPequenos, config_.iDiasGravar, agora,
        protectedFiles(arquivosEmUso(), pastas, agora, config_.idadeRecuperacaoMs));
    for (const QString& a : r.apagados)
        log(QStringLiteral("## APAGADO ") + a + QStringLiteral(" às ") + hora());
    if (virada)
        QMetaObject::invokeMethod(
            this, [this] { contagem_.viradaTerminada(); }, Qt::QueuedConnection);
}

void Motor::BExcluirTodosClick() {
    housekeeping_->post("limpeza", [this] {
        const QStringList pastas = pastasDasEstacoes();
        const auto emUso =
            protectedFiles(arquivosEmUso(), pastas, relogio_.now(), config_.idadeRecuperacaoMs);
        for (const QString& a : storage::ExcluiTodosArquivos(pastas, emUso).apagados)
            log(QStringLiteral("## APAGADO ") + a + QStringLiteral(" às ") + hora());
    });
}

QStringList Motor::pastasDasEstacoes() const {
    QStringList pastas;
    for (const Estacao& e : config_.cdsListaUrl)
        pastas << e.Local;
    return pastas;
}

std::vector<BackupCopier::Pastas> Motor::pastasBackup() const {
    std::vector<BackupCopier::Pastas> pastas;
    for (const Estacao& e : config_.cdsListaUrl)
        if (!e.Backup.isEmpty())
            pastas.push_back({e.Local, e.Backup});
    return pastas;
}

QSet<QString> Motor::arquivosEmUso() const {
    QSet<QString> emUso;
    for (const TRadio& r : ListaRadioGravando_.copia())
        if (!r.Arquivo.isEmpty())
            emUso.insert(QDir::cleanPath(r.Arquivo));
    return emUso;
}

void Motor::hintCapacity() {
    // The most common format and bit rate stands for the stations; its encoder is run on a
    // tone and timed.
    std::map<std::pair<QString, QString>, int> grupos;
    const Estacao* exemplo = nullptr;
    int maior = 0;
    for (const Estacao& e : config_.cdsListaUrl) {
        const int n = ++grupos[{e.Formato, e.Bitrate}];
        if (n > maior) {
            maior = n;
            exemplo = &e;
        }
    }
    const QTemporaryDir rascunho;
    if (!exemplo || !rascunho.isValid())
        return;
    const auto custo = MeasureEncoderCost(exemplo->Formato, exemplo->Bitrate, exemplo->Samplerate, caminhos_,
                                          rascunho.path());
    if (!custo)
        return;
    const int cabem =
        StationsThatHold(*custo, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    const int total = TotalStreamings();
    if (total <= cabem)
        return;
    const QString texto = QString::number(cabem) + QStringLiteral(" estações ") + exemplo->Formato +
                          QStringLiteral(" a ") + exemplo->Bitrate +
                          QStringLiteral(" kbit/s se mantêm nesta máquina; ") + QString::number(total) +
                          QStringLiteral(" configuradas");
    log(QStringLiteral("## CAPACIDADE: ") + texto + QStringLiteral(" às ") + hora());
    emit MostraStatus(QStringLiteral("Capacidade: ") + texto, false);
}

} // namespace engine
