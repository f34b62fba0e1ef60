#pragma once

// A program the tests start (ffmpeg, the recorder), with its output collected as it comes.
//
// Started with posix_spawn, not QProcess: Qt 6.4 starts programs through clone() with a shared
// address space, which ThreadSanitizer intercepts as a fork; its child side then rewrites the
// sanitizer's state that the parent shares, so that the test may start no thread afterwards
// ("starting new threads after multi-threaded fork") and loses the order of its own threads.
// glibc's posix_spawn clones inside glibc, where the sanitizer does not look.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class Programa {
public:
    enum class Erros { JuntoComSaida, Descartados };

    // Starts programa (searched on PATH when it has no '/') with the test's environment plus
    // extraAmbiente ("NAME=value").
    Programa(const QString& programa, const QStringList& argumentos, Erros erros = Erros::JuntoComSaida,
             const QStringList& extraAmbiente = {}) {
        int tubo[2];
        if (::pipe2(tubo, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> args{programa.toStdString()};
        for (const QString& a : argumentos)
            args.push_back(a.toStdString());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> amb;
        for (char** e = environ; *e; ++e)
            amb.emplace_back(*e);
        for (const QString& e : extraAmbiente)
            amb.push_back(e.toStdString());
        std::vector<char*> envp;
        for (auto& e : amb)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        posix_spawn_file_actions_adddup2(&acoes, tubo[1], STDOUT_FILENO);
        if (erros == Erros::JuntoComSaida)
            posix_spawn_file_actions_adddup2(&acoes, tubo[1], STDERR_FILENO);
        else
            posix_spawn_file_actions_addopen(&acoes, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        if (::posix_spawnp(&pid, argv[0], &acoes, nullptr, argv.data(), envp.data()) == 0)
            pid_ = pid;
        posix_spawn_file_actions_destroy(&acoes);
        ::close(tubo[1]);
        leitor_ = std::thread([this, fd = tubo[0]] {
            char bloco[4096];
            for (;;) {
                const ssize_t n = ::read(fd, bloco, sizeof bloco);
                if (n > 0) {
                    std::lock_guard l(m_);
                    saida_.append(bloco, static_cast<qsizetype>(n));
                } else if (n == 0 || errno != EINTR) {
                    break;
                }
            }
            ::close(fd);
        });
    }
    ~Programa() {
        if (pid_ > 0 && !terminou_) {
            ::kill(pid_, SIGKILL);
            espera(10'000);
        }
        if (leitor_.joinable())
            leitor_.join();
    }
    Programa(const Programa&) = delete;
    Programa& operator=(const Programa&) = delete;

    bool iniciado() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    void sinal(int s) {
        if (pid_ > 0 && !terminou_)
            ::kill(pid_, s);
    }
    // Waits (real time) for the program to end; false after limiteMs.
    bool espera(int limiteMs) {
        const auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(limiteMs);
        while (pid_ > 0 && !terminou_) {
            int status = 0;
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                terminou_ = true;
                status_ = status;
                break;
            }
            if (r < 0 || std::chrono::steady_clock::now() > fim)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The output is complete once the program and whatever inherited its pipe have ended.
        if (terminou_ && leitor_.joinable())
            leitor_.join();
        return terminou_;
    }
    bool saiuNormalmente() const { return terminou_ && WIFEXITED(status_); }
    int codigoSaida() const { return saiuNormalmente() ? WEXITSTATUS(status_) : -1; }
    QByteArray saida() {
        std::lock_guard l(m_);
        return saida_;
    }

private:
    pid_t pid_ = -1;
    bool terminou_ = false;
    int status_ = 0;
    std::thread leitor_;
    std::mutex m_;
    QByteArray saida_;
};
