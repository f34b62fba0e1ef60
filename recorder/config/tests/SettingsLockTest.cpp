#include "config/SettingsLock.h"

#include "QtPrinters.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace config;

TEST(SettingsLock, SecondLockFailsWhileTheFirstHoldsIt) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Audivane.ini"));
    SettingsLock first(ini);
    ASSERT_EQ(first.acquire(), SettingsLock::Result::Acquired);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Audivane.ini.lock"))));

    SettingsLock second(ini);
    EXPECT_EQ(second.acquire(), SettingsLock::Result::HeldElsewhere);
    EXPECT_EQ(second.holderPid(), qint64(::getpid()));
    // A recorder runs for months: a lock is not stale for its age while its process lives.
    QFile lockFile(SettingsLock::lockPath(ini));
    ASSERT_TRUE(lockFile.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        lockFile.setFileTime(QDateTime::currentDateTime().addDays(-40), QFileDevice::FileModificationTime));
    lockFile.close();
    EXPECT_EQ(second.acquire(), SettingsLock::Result::HeldElsewhere);
    // Another settings file in the same folder is another recorder's.
    SettingsLock other(dir.filePath(QStringLiteral("Outro.ini")));
    EXPECT_EQ(other.acquire(), SettingsLock::Result::Acquired);

    first.release();
    EXPECT_FALSE(QFile::exists(SettingsLock::lockPath(ini)));
    EXPECT_EQ(second.acquire(), SettingsLock::Result::Acquired);
}

TEST(SettingsLock, LockOfAProcessThatDiedIsTakenOver) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Audivane.ini"));
    // A process that takes the lock and ends without releasing it, as a killed recorder does.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto* lock = new SettingsLock(ini); // never released
        ::_exit(lock->acquire() == SettingsLock::Result::Acquired ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFile::exists(SettingsLock::lockPath(ini)));

    SettingsLock next(ini);
    EXPECT_EQ(next.acquire(), SettingsLock::Result::Acquired);
    // And it is held by this process now.
    SettingsLock third(ini);
    EXPECT_EQ(third.acquire(), SettingsLock::Result::HeldElsewhere);
    EXPECT_EQ(third.holderPid(), qint64(::getpid()));
}

TEST(SettingsLock, AFolderWhereNoLockCanBeMadeIsUnavailable) {
    QTemporaryDir dir;
    SettingsLock lock(dir.filePath(QStringLiteral("nao-existe/Audivane.ini")));
    EXPECT_EQ(lock.acquire(), SettingsLock::Result::Unavailable);
}
