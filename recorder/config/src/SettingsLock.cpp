#include "config/SettingsLock.h"

namespace config {

QString SettingsLock::lockPath(const QString& settingsPath) {
    return settingsPath + QStringLiteral(".lock");
}

SettingsLock::SettingsLock(const QString& settingsPath) : m_lock(lockPath(settingsPath)) {
    // A recorder runs for months: its lock must never go stale by age, only when the process
    // that wrote it is gone (QLockFile checks the pid, its program and the boot). On a local
    // disk the holder's native lock also guards it; some network file systems have none.
    m_lock.setStaleLockTime(0);
}

SettingsLock::Result SettingsLock::acquire() {
    m_holderPid = 0;
    if (m_lock.tryLock(0))
        return Result::Acquired;
    if (m_lock.error() != QLockFile::LockFailedError)
        return Result::Unavailable;
    QString host;
    QString program;
    if (!m_lock.getLockInfo(&m_holderPid, &host, &program))
        m_holderPid = 0;
    return Result::HeldElsewhere;
}

void SettingsLock::release() {
    m_lock.unlock();
}

} // namespace config
