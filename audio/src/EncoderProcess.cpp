#include "EncoderProcess.h"

#include "audio/Errors.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace audio::detail {

namespace {

constexpr std::size_t kErrorKeep = 4096;
constexpr int kInputPipeBytes = 256 * 1024;

void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

std::string errnoText(int error) {
    return std::strerror(error);
}

// Writing to a pipe whose reader has gone raises SIGPIPE in the writing thread. The feed's
// writer thread blocks it; a pending one is taken away here so that nothing else sees it.
void discardPendingSigpipe() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) {
        const timespec zero{0, 0};
        sigtimedwait(&pipe, nullptr, &zero);
    }
}

} // namespace

EncoderProcess::EncoderProcess(LogCallback log) : log_(std::move(log)) {}

EncoderProcess::~EncoderProcess() {
    if (pid_ > 0 && !ended_) {
        kill();
    }
    closeFd(inputFd_);
    closeFd(errorFd_);
    closeFd(pidFd_);
}

bool EncoderProcess::start(const std::vector<std::string>& arguments, const std::string& outputPath) {
    if (arguments.empty() || arguments.front().empty()) {
        if (log_) {
            log_("Encoder not started: empty command line");
        }
        setLastError(ErrorCreate);
        return false;
    }
    program_ = arguments.front();

    // Reserve the output file: an existing file is never given to an encoder to overwrite,
    // and two encoders never write one file.
    if (!outputPath.empty()) {
        const int fd = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int error = errno;
            if (log_) {
                log_(error == EEXIST
                         ? "Encoder not started: the file \"" + outputPath + "\" already exists"
                         : "Encoder not started: cannot create \"" + outputPath + "\": " + errnoText(error));
            }
            setLastError(ErrorCreate);
            return false;
        }
        ::close(fd);
    }
    const auto fail = [&](int code, const std::string& why) {
        if (!outputPath.empty()) {
            ::unlink(outputPath.c_str());
        }
        if (log_) {
            log_("Encoder " + program_ + " not started: " + why);
        }
        setLastError(code);
        return false;
    };

    // Close-on-exec everywhere, so that no other encoder inherits this one's input: its
    // end of file would otherwise wait for every later encoder to end.
    int input[2];
    int errors[2];
    if (::pipe2(input, O_CLOEXEC) != 0) {
        return fail(ErrorCreate, "pipe: " + errnoText(errno));
    }
    if (::pipe2(errors, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(input[0]);
        ::close(input[1]);
        return fail(ErrorCreate, "pipe: " + errnoText(error));
    }

    // A larger pipe lets the writer hand over a whole batch at once while the encoder reads
    // in small blocks at its own pace (fewer wake-ups on both sides). Kept modest: a user's
    // pipes share a limit, past which new pipes get a single page.
    ::fcntl(input[1], F_SETPIPE_SZ, kInputPipeBytes);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    // The program starts with default signal handling, in a process group of its own so that a
    // Ctrl+C meant for the recorder does not cut its files short: the recorder closes them
    // itself. Its mask blocks SIGPIPE alone: should the recorder die (a crash, SIGKILL), the
    // read end of the error pipe goes with it, and an encoder writing its progress there would
    // be killed before it finishes its file. Blocked, that write fails instead, and the encoder,
    // whose input has ended too, completes the file as at a normal stop.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGPIPE);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attributes, &mask);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(input[0]);
    ::close(errors[1]);
    if (spawned != 0) {
        ::close(input[1]);
        ::close(errors[0]);
        const bool missing = spawned == ENOENT || spawned == EACCES || spawned == ENOEXEC ||
                             spawned == ENOTDIR || spawned == EISDIR;
        return fail(missing ? ErrorFileOpen : ErrorCreate, errnoText(spawned));
    }
    pid_ = pid;
    inputFd_ = input[1];
    errorFd_ = errors[0];
    ::fcntl(inputFd_, F_SETFL, ::fcntl(inputFd_, F_GETFL) | O_NONBLOCK);
    ::fcntl(errorFd_, F_SETFL, ::fcntl(errorFd_, F_GETFL) | O_NONBLOCK);
    pidFd_ =
        static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)); // -1 on old kernels: the end is then polled for
    return true;
}

EncoderProcess::Pump EncoderProcess::pump(const std::uint8_t*& data, std::size_t& bytes,
                                          std::chrono::milliseconds timeout) {
    if (ended_ || inputFd_ < 0) {
        return Pump::Ended;
    }
    pollfd fds[3];
    nfds_t count = 0;
    const bool writing = bytes > 0;
    fds[count++] = {inputFd_, static_cast<short>(writing ? POLLOUT : 0), 0};
    const nfds_t errorIndex = errorFd_ >= 0 ? count : 99;
    if (errorFd_ >= 0) {
        fds[count++] = {errorFd_, POLLIN, 0};
    }
    const nfds_t pidIndex = pidFd_ >= 0 ? count : 99;
    if (pidFd_ >= 0) {
        fds[count++] = {pidFd_, POLLIN, 0};
    }
    // Without a pidfd the end is noticed by polling in short steps.
    const int wait = pidFd_ >= 0 ? static_cast<int>(timeout.count())
                                 : static_cast<int>(std::min<long long>(timeout.count(), 50));
    const int ready = ::poll(fds, count, wait);
    if (ready < 0 && errno != EINTR) {
        return Pump::Ready;
    }
    if (errorIndex != 99 && (fds[errorIndex].revents & (POLLIN | POLLHUP)) != 0) {
        drainErrors();
    }
    if (writing && (fds[0].revents & POLLOUT) != 0) {
        const ssize_t written = ::write(inputFd_, data, bytes);
        if (written > 0) {
            data += written;
            bytes -= static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EPIPE) {
            discardPendingSigpipe();
            return Pump::Ended;
        }
    }
    if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) {
        return Pump::Ended; // the program closed its input
    }
    if ((pidIndex != 99 && (fds[pidIndex].revents & POLLIN) != 0) || pidFd_ < 0) {
        if (reap(false)) {
            return Pump::Ended;
        }
    }
    return Pump::Ready;
}

void EncoderProcess::closeInput() {
    closeFd(inputFd_);
}

bool EncoderProcess::waitEnd(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ended_) {
        if (reap(false)) {
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd fds[2];
        nfds_t count = 0;
        if (pidFd_ >= 0) {
            fds[count++] = {pidFd_, POLLIN, 0};
        }
        const nfds_t errorIndex = errorFd_ >= 0 ? count : 99;
        if (errorFd_ >= 0) {
            fds[count++] = {errorFd_, POLLIN, 0};
        }
        const int wait = pidFd_ >= 0 ? static_cast<int>(left.count())
                                     : static_cast<int>(std::min<long long>(left.count(), 20));
        if (count == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
            continue;
        }
        if (::poll(fds, count, wait) > 0 && errorIndex != 99 &&
            (fds[errorIndex].revents & (POLLIN | POLLHUP)) != 0) {
            drainErrors();
        }
    }
    drainErrors();
    return true;
}

void EncoderProcess::kill() {
    if (pid_ <= 0 || ended_) {
        return;
    }
    ::kill(pid_, SIGKILL);
    reap(true);
    drainErrors();
}

std::string EncoderProcess::errorOutput() const {
    return errors_;
}

void EncoderProcess::drainErrors() {
    if (errorFd_ < 0) {
        return;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(errorFd_, buffer, sizeof buffer);
        if (got > 0) {
            errors_.append(buffer, static_cast<std::size_t>(got));
            if (errors_.size() > 2 * kErrorKeep) {
                errors_.erase(0, errors_.size() - kErrorKeep);
            }
            continue;
        }
        if (got == 0) {
            closeFd(errorFd_); // the program and everything it started closed it
        }
        return; // EAGAIN: nothing more for now
    }
}

bool EncoderProcess::reap(bool block) {
    if (ended_) {
        return true;
    }
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got != pid_) {
        return false;
    }
    ended_ = true;
    if (WIFEXITED(status)) {
        exitStatus_ = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        termSignal_ = WTERMSIG(status);
    }
    closeFd(pidFd_);
    return true;
}

} // namespace audio::detail
