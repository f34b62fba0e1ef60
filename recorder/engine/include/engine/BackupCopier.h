#pragma once

// Copies closed recordings to their stations' backup folders, on a thread of its own at low
// CPU and disk priority, so that a slow or missing backup disk never holds up a cut or a start.
//
// A copy that fails stays pending, oldest file first, and is tried again at every later cut
// (request() and retry()), so a backup folder that disappears and comes back gets its copies
// when it is back. Pending copies are not written down anywhere: at start-up, catchUp() finds
// the closed files of the retention period that a backup folder lacks.

#include "engine/OperacoesArquivo.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace engine {

class BackupCopier {
public:
    struct Callbacks {
        // A line for the diagnostic log (without the time).
        std::function<void(const QString& texto)> log;
        // An error-log entry: description and the error's name.
        std::function<void(const QString& descricao, const QString& tipo)> erro;
        // An exception that escaped a copy or a scan; the copier goes on with the next one.
        std::function<void(std::exception_ptr)> falhaInesperada;
        // Makes one copy; empty: CopiaParaBackup.
        std::function<BackupResult(const QString&, const QString&, const std::function<bool()>&)> copia;
    };
    // A station's recording folder and its backup folder.
    struct Pastas {
        QString local;
        QString backup;
    };

    explicit BackupCopier(Callbacks callbacks);
    // Abandons the copy in progress (its temporary file is removed) and the pending ones.
    ~BackupCopier();
    BackupCopier(const BackupCopier&) = delete;
    BackupCopier& operator=(const BackupCopier&) = delete;

    // Any thread. Copy this closed file; every pending copy is tried again as well (a cut).
    void request(const QString& arquivo, const QString& pastaBackup);
    // Any thread. Try every pending copy again (a cut that closed no file with a backup).
    void retry();
    // Any thread. On the copier's thread: queues the closed recordings of each recording folder
    // whose last change is less than `dias` days before `agora` and that the backup folder lacks
    // (no file of that name, or of one of its numbered names, with the same size).
    void catchUp(std::vector<Pastas> estacoes, int dias, QDateTime agora);

    // Any thread. A copy or scan is running, or one is waiting that can be tried now (the failed
    // ones wait for the next cut and do not count).
    bool busy() const;
    // Copies not made yet, failed ones included.
    int pending() const;
    // Blocks until busy() is false, or until `limite` has passed; false on the limit.
    bool waitIdle(std::chrono::milliseconds limite = std::chrono::milliseconds::max());

private:
    struct Pendente {
        QString pastaBackup;
        bool tentada = false; // tried since the last cut
        QString causa;        // of the last failure, logged once per file
    };
    // Oldest first: the start of the recording (from its name), then the path.
    using Chave = std::pair<qint64, QString>;

    void run();
    void copia(const Chave& chave, const QString& pastaBackup);
    void procura(const std::vector<Pastas>& estacoes, int dias, const QDateTime& agora);
    static Chave chave(const QString& arquivo);
    bool busyLocked() const;

    const Callbacks callbacks_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::condition_variable idleCv_;
    std::map<Chave, Pendente> pendentes_;
    std::vector<std::function<void()>> procuras_;
    bool ocupado_ = false;
    std::atomic<bool> sair_{false}; // also read by a copy in progress, between its blocks
    // Error-log entries already written per backup folder and cause: one entry while a folder
    // stays unreachable, however many files wait for it; cleared by a copy that succeeds there.
    std::map<QString, std::set<QString>> relatados_;
    std::thread thread_;
};

} // namespace engine
