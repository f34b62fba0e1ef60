/*
 * Copies finished recordings to backup folders on one low-priority worker thread. request() adds a
 * file to pendentes_, keyed by recording start time in milliseconds and cleaned absolute path, and
 * catchUp() queues a scan that finds recent final recordings missing from each backup folder. The
 * worker runs queued scans before copies and gives each pending entry one attempt, marked tentada,
 * until a new request or retry() clears the marks. m_ guards all shared state, cv_ wakes the
 * worker, idleCv_ wakes waitIdle(), and the destructor sets sair_, which also interrupts a running
 * copy, then joins.
 */
#include "engine/BackupCopier.h"

#include "engine/ArquivoGravacao.h"
#include "engine/OperacoesArquivo.h"

#include "common/RecordingName.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace engine {

namespace {

// Copies yield to the encoders and the engine: lowest best-effort disk priority, lower CPU
// priority. Only this thread is concerned; a refusal leaves it as it was.
void baixaPrioridade() {
    // With a thread id, setpriority changes only this thread's nice value, here 10; results are
    // ignored.
    const auto tid = static_cast<id_t>(::gettid());
    ::setpriority(PRIO_PROCESS, tid, 10);
    constexpr int quem = 1;      // IOPRIO_WHO_PROCESS (a thread id names one thread)
    constexpr int classe = 2;    // IOPRIO_CLASS_BE
    constexpr int nivel = 7;     // the lowest of the class
    // The I/O priority value is the class shifted by 13 ORed with the level: (2 << 13) | 7 =
    // 16391.
    constexpr int deslocar = 13; // IOPRIO_CLASS_SHIFT
    ::syscall(SYS_ioprio_set, quem, static_cast<int>(tid), (classe << deslocar) | nivel);
}

// The numbered names a copy may have taken: "<base>-2<ext>", "<base>-3<ext>", ...
QString nomeNumerado(const QString& nome, int n) {
    // "a.mp3" with 2 gives "a-2.mp3"; a name starting with its only dot, as ".x", gives ".x-2".
    const qsizetype ponto = nome.lastIndexOf(QLatin1Char('.'));
    return ponto > 0 ? nome.left(ponto) + QLatin1Char('-') + QString::number(n) + nome.mid(ponto)
                     : nome + QLatin1Char('-') + QString::number(n);
}

} // namespace

BackupCopier::BackupCopier(Callbacks callbacks)
    : callbacks_(std::move(callbacks)), thread_([this] { run(); }) {}

BackupCopier::~BackupCopier() {
    {
        std::lock_guard lock(m_);
        // Set under the lock so the worker's wait predicate cannot miss it.
        sair_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

BackupCopier::Chave BackupCopier::chave(const QString& arquivo) {
    const QFileInfo info(arquivo);
    const auto nome = common::readRecordingName(info.fileName());
    // A name that does not parse gets time 0; the path is cleaned so the same file always gives
    // one key.
    return {nome ? nome->start.local().toMSecsSinceEpoch() : 0, QDir::cleanPath(info.absoluteFilePath())};
}

void BackupCopier::request(const QString& arquivo, const QString& pastaBackup) {
    {
        std::lock_guard lock(m_);
        // Each new request clears every tentada mark, so earlier failures are tried again with
        // this cut.
        for (auto& [c, p] : pendentes_)
            p.tentada = false;
        // A repeated request keeps the entry and its stored cause and only updates the backup
        // folder.
        auto [it, novo] = pendentes_.try_emplace(chave(arquivo));
        it->second.pastaBackup = pastaBackup;
    }
    cv_.notify_all();
}

void BackupCopier::retry() {
    {
        std::lock_guard lock(m_);
        bool algum = false;
        for (auto& [c, p] : pendentes_) {
            // Only wakes the worker when some entry had already been tried.
            algum = algum || p.tentada;
            p.tentada = false;
        }
        if (!algum)
            return;
    }
    cv_.notify_all();
}

void BackupCopier::catchUp(std::vector<Pastas> estacoes, int dias, QDateTime agora) {
    {
        std::lock_guard lock(m_);
        // The scan reads folders on the worker thread, not the caller's.
        procuras_.push_back([this, estacoes = std::move(estacoes), dias, agora = std::move(agora)] {
            procura(estacoes, dias, agora);
        });
    }
    cv_.notify_all();
}

bool BackupCopier::busyLocked() const {
    // Entries already tried that still wait do not count, so pending() can be above zero while
    // idle.
    if (ocupado_ || !procuras_.empty())
        return true;
    for (const auto& [c, p] : pendentes_)
        if (!p.tentada)
            return true;
    return false;
}

bool BackupCopier::busy() const {
    std::lock_guard lock(m_);
    return busyLocked();
}

int BackupCopier::pending() const {
    std::lock_guard lock(m_);
    return static_cast<int>(pendentes_.size());
}

bool BackupCopier::waitIdle(std::chrono::milliseconds limite) {
    std::unique_lock lock(m_);
    const auto livre = [this] {
        // sair_ lets waiters return at shutdown.
        return !busyLocked() || sair_;
    };
    if (limite == std::chrono::milliseconds::max()) {
        // The maximum limit is handled as a wait with no time limit.
        idleCv_.wait(lock, livre);
        return true;
    }
    return idleCv_.wait_for(lock, limite, livre);
}

void BackupCopier::run() {
    baixaPrioridade();
    std::unique_lock lock(m_);
    for (;;) {
        cv_.wait(lock, [this] { return sair_ || busyLocked(); });
        if (sair_)
            break;
        ocupado_ = true;
        std::function<void()> trabalho;
        // Scans go before copies, so the entries they add are taken in the same loop.
        if (!procuras_.empty()) {
            trabalho = std::move(procuras_.front());
            procuras_.erase(procuras_.begin());
        } else {
            for (auto& [c, p] : pendentes_) {
                if (p.tentada)
                    continue;
                // Marked before unlocking so no later pass picks it again; key and folder are
                // copied because the entry can be erased.
                p.tentada = true;
                trabalho = [this, c = c, pasta = p.pastaBackup] {
                    copia(c, pasta);
                };
                break;
            }
        }
        // The lock is released during the work so request(), busy() and waitIdle() callers are not
        // blocked by a copy.
        lock.unlock();
        try {
            if (trabalho)
                trabalho();
        } catch (...) {
            // Any exception from the work goes to falhaInesperada and the loop keeps running.
            if (callbacks_.falhaInesperada)
                callbacks_.falhaInesperada(std::current_exception());
        }
        lock.lock();
        ocupado_ = false;
        // Waiters are woken only when nothing is left to do.
        if (!busyLocked())
            idleCv_.notify_all();
    }
    ocupado_ = false;
    // Wakes waitIdle() callers once the loop has ended at shutdown.
    idleCv_.notify_all();
}

void BackupCopier::copia(const Chave& c, const QString& pastaBackup) {
    const QString& arquivo = c.second;
    const auto interrompe = [this] {
        return sair_.load();
    };
    // A copia callback replaces CopiaParaBackup; both get interrompe, which turns true once
    // shutdown starts.
    const BackupResult r = callbacks_.copia ? callbacks_.copia(arquivo, pastaBackup, interrompe)
                                            : CopiaParaBackup(arquivo, pastaBackup, interrompe);
    using O = BackupResult::Outcome;
    QString causaAnterior;
    bool primeiraVez = false;
    bool relatar = false;
    {
        std::lock_guard lock(m_);
        const auto it = pendentes_.find(c);
        if (r.outcome == O::Failed) {
            // The entry is left as it is and nothing is reported.
            if (sair_)
                return; // abandoned at shutdown: the next start's catch-up copies it
            if (it != pendentes_.end()) {
                // True when the cause differs from the one stored, so a repeated failure is logged
                // once.
                primeiraVez = it->second.causa != r.cause;
                it->second.causa = r.cause;
            }
            // A system error (folder gone, disk full, no permission) would fail the folder's other
            // copies too: they wait for the next cut instead of being tried now, one by one.
            if (!r.error.isEmpty())
                for (auto& [outra, p] : pendentes_)
                    if (PastaSemSeparador(p.pastaBackup) == PastaSemSeparador(pastaBackup))
                        p.tentada = true;
            // relatados_ keeps, per backup folder, the errors or causes already shown; insert
            // yields true only for a new one, and a successful or already-present copy clears the
            // folder's set.
            relatar = relatados_[PastaSemSeparador(pastaBackup)]
                          .insert(r.error.isEmpty() ? r.cause : r.error)
                          .second;
        } else {
            // Every outcome but Failed removes the entry; a stored cause means it had failed
            // before.
            if (it != pendentes_.end()) {
                causaAnterior = it->second.causa;
                pendentes_.erase(it);
            }
            if (r.outcome == O::Copied || r.outcome == O::AlreadyThere)
                relatados_.erase(PastaSemSeparador(pastaBackup));
        }
    }
    auto log = [this](const QString& t) {
        if (callbacks_.log)
            callbacks_.log(t);
    };
    auto erro = [this](const QString& d, const QString& t) {
        if (callbacks_.erro)
            callbacks_.erro(d, t);
    };
    switch (r.outcome) {
    case O::Copied:
        // A different file already had the name in the backup, so the copy took a numbered name.
        if (r.numbered) {
            log(QStringLiteral("    #COLISAO# cópia de ") + arquivo + QStringLiteral(" já existe em ") +
                pastaBackup + QStringLiteral("; copiado como ") + r.copy);
            erro(QStringLiteral("Cópia de segurança já existe: ") + PastaSemSeparador(pastaBackup) +
                     QLatin1Char('/') + QFileInfo(arquivo).fileName() + QStringLiteral(" - copiado como ") +
                     r.copy,
                 QString());
        }
        // Logs the recovery only for a copy that had failed before.
        if (!causaAnterior.isEmpty())
            log(QStringLiteral("## BACKUP ") + arquivo + QStringLiteral(" copiado para ") + r.copy);
        break;
    case O::AlreadyThere:
        break;
    case O::SourceGone:
        // The entry was removed above; nothing is retried.
        log(QStringLiteral("## BACKUP ") + arquivo + QStringLiteral(" não existe mais; nada a copiar"));
        break;
    case O::Refused:
        // Refused entries are dropped as well and reported on each occurrence.
        log(QStringLiteral("    #ERRO# ") + arquivo + QStringLiteral(" não copiado para o backup: ") +
            r.cause);
        erro(QStringLiteral("Arquivo não copiado para o backup: ") + arquivo + QStringLiteral(" - ") +
                 r.cause,
             r.error);
        break;
    case O::Failed:
        if (primeiraVez)
            log(QStringLiteral("    #ERRO# cópia de ") + arquivo + QStringLiteral(" para ") + pastaBackup +
                QStringLiteral(" falhou: ") + r.cause + QStringLiteral("; nova tentativa no próximo corte"));
        if (relatar)
            erro(QStringLiteral("Erro ao copiar para o backup: ") + arquivo + QStringLiteral(" -> ") +
                     pastaBackup + QStringLiteral(" - ") + r.cause,
                 r.error);
        break;
    }
}

void BackupCopier::procura(const std::vector<Pastas>& estacoes, int dias, const QDateTime& agora) {
    // Days to milliseconds: 7 days give 604,800,000.
    const qint64 idadeMaxima = static_cast<qint64>(dias) * 86'400'000;
    std::vector<std::pair<Chave, QString>> faltam;
    QSet<QString> vistas;
    for (const Pastas& e : estacoes) {
        const QString local = e.local.trimmed();
        const QString backup = e.backup.trimmed();
        // Stations sharing a recording folder are scanned once, with the first backup folder met;
        // a station missing either folder is skipped.
        if (local.isEmpty() || backup.isEmpty() || vistas.contains(local))
            continue;
        vistas.insert(local);
        // Name and size of what the backup folder holds (nothing when it is missing now: every
        // file is queued and waits for the folder).
        QHash<QString, qint64> copias;
        for (const QFileInfo& b : QDir(backup).entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
            copias.insert(b.fileName(), b.size());
        const auto arquivos =
            QDir(local).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& a : arquivos) {
            const QString nome = a.fileName();
            const auto rn = common::readRecordingName(nome);
            // Only final recording names are copied; provisional ones are still being recorded.
            if (!rn || !rn->isFinal())
                continue;
            if (a.isSymLink()) {
                if (callbacks_.log)
                    callbacks_.log(QStringLiteral("    #ERRO# ") + a.filePath() +
                                   QStringLiteral(" é um link simbólico; não copiado para o backup"));
                continue;
            }
            // Files whose modification time is dias days old or older are left alone.
            if (a.lastModified().msecsTo(agora) >= idadeMaxima)
                continue;
            const qint64 tamanho = a.size();
            // A copy counts when the plain name or a numbered name of the same size exists;
            // numbers are tried from 2 up to the first missing one, and -1 never equals a real
            // size.
            bool tem = copias.value(nome, -1) == tamanho;
            for (int n = 2; !tem && copias.contains(nomeNumerado(nome, n)); ++n)
                tem = copias.value(nomeNumerado(nome, n)) == tamanho;
            if (!tem)
                faltam.emplace_back(chave(a.filePath()), backup);
        }
    }
    if (faltam.empty())
        return;
    {
        std::lock_guard lock(m_);
        for (auto& [c, pasta] : faltam) {
            // Entries already pending keep their folder and cause; no wake-up is needed, as this
            // runs on the worker, whose loop checks for untried entries next.
            auto [it, novo] = pendentes_.try_emplace(c);
            if (novo)
                it->second.pastaBackup = pasta;
        }
    }
    if (callbacks_.log)
        callbacks_.log(QStringLiteral("## BACKUP: ") + QString::number(faltam.size()) +
                       QStringLiteral(" arquivo(s) sem cópia de segurança; copiando do mais antigo"));
}

} // namespace engine
