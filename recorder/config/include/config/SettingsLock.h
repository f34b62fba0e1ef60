#pragma once

#include <QLockFile>
#include <QString>

namespace config {

// One recorder per settings file: a lock file beside the settings file, held while the
// recorder runs, so that a second recorder started on the same file records nothing into the
// first one's files. A lock left by a process that has ended (killed, crashed, or before a
// reboot) is taken over. Owned by the main thread.
class SettingsLock {
public:
    enum class Result {
        Acquired,      // this process holds the lock until release() or its end
        HeldElsewhere, // a running process holds it; holderPid() says which
        Unavailable,   // the lock file cannot be made (a read-only or missing folder)
    };

    // "<settings file>.lock"
    static QString lockPath(const QString& settingsPath);

    explicit SettingsLock(const QString& settingsPath);

    [[nodiscard]] Result acquire();
    // The process that holds the lock, after acquire() gave HeldElsewhere; 0 when unknown.
    qint64 holderPid() const { return m_holderPid; }
    // Lets another process take the lock (a restart); also done when the object goes.
    void release();

private:
    QLockFile m_lock;
    qint64 m_holderPid = 0;
};

} // namespace config
