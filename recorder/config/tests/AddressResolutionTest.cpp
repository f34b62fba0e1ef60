// Playlist addresses resolved against a playlist server on loopback (playlist_server.py):
// the readers end to end, hostile playlists, redirects, errors, limits, cancellation, and the
// result handed back to the window's thread.

#include "config/AddressResolution.h"
#include "config/WorkerTask.h"

#include "QtPrinters.h"
#include "WaitFor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

// Passed to posix_spawn so the server inherits this program's environment.
extern char** environ;

using namespace config;
using namespace std::chrono_literals;

namespace {

// The stream address the served playlists are expected to resolve to; rows append a suffix to tell
// the playlists apart.
const QString kStream = QStringLiteral("http://127.0.0.1:9/live");

// The playlist server, started for the test program and stopped by its id.
class PlaylistServer {
public:
    // The interpreter and script paths come from build-time macros. If the spawn fails, pid_ stays
    // 0, so base() returns empty and each test's SetUp fails with a message.
    PlaylistServer() {
        portFile_ = dir_.filePath(QStringLiteral("port"));
        std::string python = AUDIVANE_PYTHON;
        std::string script = AUDIVANE_PLAYLIST_SERVER;
        std::string option = "--port-file";
        std::string file = portFile_.toStdString();
        char* argv[] = {python.data(), script.data(), option.data(), file.data(), nullptr};
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv, environ) != 0)
            pid_ = 0;
    }
    // SIGTERM, then waitpid to reap the child, so no process is left behind when the test program
    // ends.
    ~PlaylistServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0) {
            }
        }
    }
    // The base address, once the server listens; empty when it did not start.
    QString base() {
        // Waits up to 30 s for the server to write its port file and reads the port from it. The
        // base is cached, so only the first test waits.
        if (base_.isEmpty() && pid_ > 0 &&
            testsupport::waitFor([&] { return QFile::exists(portFile_); },
                                 std::chrono::milliseconds(30000))) {
            QFile f(portFile_);
            if (f.open(QIODevice::ReadOnly))
                base_ = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(f.readAll().trimmed());
        }
        return base_;
    }

private:
    QTemporaryDir dir_;
    QString portFile_;
    pid_t pid_ = 0;
    QString base_;
};

// A function-local static: one server for the whole test program, started on first use and stopped
// by its destructor at exit.
PlaylistServer& server() {
    static PlaylistServer s;
    return s;
}

// Returns empty when the file cannot be opened, so a missing log makes contains() fail instead of
// throwing.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class AddressResolutionTest : public ::testing::Test {
protected:
    // Each test gets a fresh temporary folder, used both as the program folder and as the home of
    // the error log, so tests cannot see each other's files.
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        base_ = server().base();
        ASSERT_FALSE(base_.isEmpty()) << "the playlist server did not start";
        options_.programFolder = tmp_.path();
        options_.errorLog.emplace(errorLogPath(), QStringLiteral("Audivane"));
    }
    QString errorLogPath() const { return tmp_.filePath(QStringLiteral("Erros.log")); }
    // The temporary playlist files are named ListaTemporaria.*; after every resolution, none may
    // be left in the program folder.
    QStringList leftovers() const {
        return QDir(tmp_.path()).entryList({QStringLiteral("ListaTemporaria.*")}, QDir::Files);
    }

    QTemporaryDir tmp_;
    QString base_;
    ResolutionOptions options_;
};

using Outcome = Resolution::Outcome;

// Resolved rows must store the expected address with no error. Failed rows must keep the original
// address, give an error and log that address. Every row must leave no temporary file behind.
TEST_F(AddressResolutionTest, Playlists) {
    struct Row {
        const char* path;
        Outcome outcome;
        QString expected; // the address stored when resolved
    };
    const Row rows[] = {
        {"/radio.m3u", Outcome::Resolved, kStream},
        {"/list.M3u", Outcome::Resolved, kStream + QStringLiteral("/M3u")},
        {"/redirect.m3u", Outcome::Resolved, kStream},
        {"/utf16.m3u", Outcome::Resolved, kStream + QStringLiteral("/utf16")},
        {"/bom.m3u", Outcome::Resolved, kStream + QStringLiteral("/bom")},
        // Local files, scripts, relative paths, NULs and over-long lines are skipped.
        {"/hostile.m3u", Outcome::Resolved, kStream + QStringLiteral("/ok")},
        {"/radio.asx", Outcome::Resolved, kStream + QStringLiteral("/asx")},
        // MMS cannot be recorded: an http entry after it is taken; MMS alone fails the post.
        {"/mms-then-http.m3u", Outcome::Resolved, kStream + QStringLiteral("/after-mms")},
        {"/radio.wmx", Outcome::Resolved, kStream + QStringLiteral("/wmx")},
        // Nothing that is a stream address: the post is abandoned.
        {"/mms.asx", Outcome::Failed, {}},
        {"/comments.m3u", Outcome::Failed, {}},
        {"/empty.m3u", Outcome::Failed, {}},
        {"/page.m3u", Outcome::Failed, {}},
        {"/noref.asx", Outcome::Failed, {}},
        {"/xml.wmx", Outcome::Failed, {}},
        // The download fails.
        {"/missing.m3u", Outcome::Failed, {}},
        {"/redirect-file.m3u", Outcome::Failed, {}},
        {"/loop.m3u", Outcome::Failed, {}},
        {"/big.m3u", Outcome::Failed, {}},
        {"/endless.m3u", Outcome::Failed, {}},
    };
    for (const Row& row : rows) {
        const QString address = base_ + QString::fromUtf8(row.path);
        const Resolution r = ResolveEnderecoStreaming(address, options_);
        EXPECT_EQ(r.outcome, row.outcome) << row.path << ": " << r.error.toStdString();
        if (row.outcome == Outcome::Resolved) {
            EXPECT_EQ(r.Caminho, row.expected) << row.path;
            EXPECT_TRUE(r.error.isEmpty()) << row.path;
        } else {
            EXPECT_EQ(r.Caminho, address) << row.path;
            EXPECT_FALSE(r.error.isEmpty()) << row.path;
            EXPECT_TRUE(readAll(errorLogPath()).contains(address.toUtf8()))
                << row.path << " not in the error log";
        }
        EXPECT_EQ(leftovers(), QStringList()) << row.path;
    }
}

// Each address fails needsResolution for its own reason: it is empty, has an upper-case scheme,
// uses https, has a query, ends in .pls, has no extension, is MMS or has no scheme. Such an
// address comes back Unchanged and nothing is logged.
TEST_F(AddressResolutionTest, AddressesThatAreNotResolved) {
    const QString addresses[] = {
        QString(),
        base_.toUpper() + QStringLiteral("/radio.m3u"), // HTTP:// in capitals
        QStringLiteral("https://127.0.0.1:9/radio.m3u"),
        base_ + QStringLiteral("/radio.m3u?x=1"),
        base_ + QStringLiteral("/playlist.pls"),
        base_ + QStringLiteral("/stream"),
        QStringLiteral("mms://127.0.0.1/radio.asx"),
        QStringLiteral("127.0.0.1/radio.m3u"),
    };
    for (const QString& address : addresses) {
        EXPECT_FALSE(needsResolution(address)) << address.toStdString();
        const Resolution r = ResolveEnderecoStreaming(address, options_);
        EXPECT_EQ(r.outcome, Outcome::Unchanged) << address.toStdString();
        EXPECT_EQ(r.Caminho, address);
    }
    EXPECT_FALSE(QFile::exists(errorLogPath()));
}

TEST_F(AddressResolutionTest, AStaleTemporaryFileIsNeverRead) {
    // Left by an earlier failure under the same name: a failed download must not read it.
    QFile stale(tmp_.filePath(QStringLiteral("ListaTemporaria.m3u")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("http://127.0.0.1:9/stale\n");
    stale.close();
    // leftovers() being empty afterwards also requires the stale file to be gone.
    const Resolution r = ResolveEnderecoStreaming(base_ + QStringLiteral("/missing.m3u"), options_);
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(AddressResolutionTest, TimeLimit) {
    // silent.m3u never finishes, so with a 1 s limit the resolution must fail and log the address.
    options_.limits.timeLimit = 1000ms;
    const QString address = base_ + QStringLiteral("/silent.m3u");
    const Resolution r = ResolveEnderecoStreaming(address, options_);
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_TRUE(readAll(errorLogPath()).contains(address.toUtf8()));
}

TEST_F(AddressResolutionTest, CancelEndsADownloadThatWouldWait) {
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> done{false};
    Resolution r;
    std::thread worker([&] {
        r = ResolveEnderecoStreaming(base_ + QStringLiteral("/silent.m3u"), options_, cancel);
        done = true;
    });
    // This may run before or after the worker has begun its download; both orders must end as
    // Cancelled.
    cancel->store(true);
    // Well before the download's own 15 s.
    const bool ended = testsupport::waitFor([&] { return done.load(); }, 10000ms);
    worker.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(r.outcome, Outcome::Cancelled);
    EXPECT_FALSE(QFile::exists(errorLogPath())) << "a cancel is no failure";
}

TEST_F(AddressResolutionTest, ResultComesBackOnTheCallersThread) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    // The application gives this thread an event loop, on which WorkerTask hands back its result.
    QCoreApplication app(argc, argv);
    // Options and address are captured by value, so the worker thread never touches the fixture.
    const auto job = [options = options_,
                      address = base_ + QStringLiteral("/radio.asx")](const CancelFlag& c) {
        return ResolveEnderecoStreaming(address, options, c);
    };

    // A task cancelled at once never reports, even when its job ends.
    bool cancelledReported = false;
    auto cancelled =
        std::make_unique<WorkerTask<Resolution>>(job, [&](Resolution) { cancelledReported = true; });
    cancelled.reset();

    std::optional<Resolution> got;
    QThread* deliveredOn = nullptr;
    std::unique_ptr<WorkerTask<Resolution>> task;
    // The callback resets the very task that calls it; the test needs that to work and to leave
    // task null.
    task = std::make_unique<WorkerTask<Resolution>>(job, [&](Resolution r) {
        got = r;
        deliveredOn = QThread::currentThread();
        task.reset(); // the window drops its task inside the callback
    });
    ASSERT_TRUE(testsupport::waitFor([&] { return got.has_value(); }, 30000ms));
    // The result must come back on the application's thread, not on the worker's.
    EXPECT_EQ(deliveredOn, app.thread());
    EXPECT_EQ(got->outcome, Outcome::Resolved);
    EXPECT_EQ(got->Caminho, kStream + QStringLiteral("/asx"));
    EXPECT_EQ(task, nullptr);
    // Let anything still queued run: the cancelled task's result must not appear.
    QCoreApplication::processEvents();
    EXPECT_FALSE(cancelledReported);
}

} // namespace
