/*
 * Estimates how much CPU load the recorder can carry. MeasureEncoderCost runs the configured
 * encoder on a synthetic tone and returns its CPU seconds per second of audio. StationsThatHold
 * turns that cost and a core count into a number of stations. DropSummary keeps the last
 * dropped-frame counter of each channel between calls to update, so each call reports only the
 * drops since the previous one.
 */
#include "engine/Overload.h"

#include "audio/CommandLine.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <numbers>

extern char** environ;

namespace engine {

namespace {

// A station costs about this many times its encoder.
constexpr double kStationCostPerEncoderCost = 2.0;
// Share of the cores kept free; with 8 cores, StationsThatHold budgets 8 × 0.9 = 7.2.
constexpr double kSpareShare = 0.1;

// Interleaved 16-bit stereo of a 440 Hz tone at half scale.
std::vector<std::int16_t> tone(int rate, double seconds) {
    // The frame count is truncated: 44100 Hz for 0.5 s gives 22050 frames, or 44100 samples in
    // pcm.
    const auto frames = static_cast<std::size_t>(rate * seconds);
    std::vector<std::int16_t> pcm(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const double v = 0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / rate);
        // Both channels get the same sample, peaking near 16383.
        pcm[2 * i] = pcm[2 * i + 1] = static_cast<std::int16_t>(v * 32767.0);
    }
    return pcm;
}

} // namespace

// Channel 0 is skipped. If seen_ held 1000 for a channel and it now reports 5500 at 44100 Hz, that
// is 4500 frames, about 0.102 s dropped, and stationsBehind becomes 1.
DropSummary::Period DropSummary::update(const std::vector<Station>& stations) {
    Period p;
    std::map<audio::Handle, std::uint64_t> now;
    for (const Station& s : stations) {
        if (s.channel == 0)
            continue;
        const auto before = seen_.find(s.channel);
        const std::uint64_t base = before == seen_.end() ? 0 : before->second;
        // A counter below the stored one, such as after a reset, counts as no drops.
        const std::uint64_t dropped = s.droppedFrames > base ? s.droppedFrames - base : 0;
        if (dropped > 0) {
            ++p.stationsBehind;
            // A rate of 0 or less falls back to 44100 for the conversion to seconds.
            p.secondsDropped += static_cast<double>(dropped) / (s.rate > 0 ? s.rate : 44100);
        }
        // The higher value is kept, so a counter that fell back is not counted again while it
        // climbs back to the old mark.
        now[s.channel] = std::max(base, s.droppedFrames);
    }
    // Channels missing from this call are forgotten; if one returns, all of its drops count again
    // from 0.
    seen_ = std::move(now);
    return p;
}

std::optional<double> MeasureEncoderCost(const QString& formato, const QString& bitrate,
                                         const QString& samplerate, const CaminhosEncoder& caminhos,
                                         const QString& scratchFolder, double seconds) {
    const int declared = TaxaSaidaEncoder(formato, samplerate);
    // The encoder's declared output rate wins; the samplerate text is used only when none is
    // declared.
    const int rate = declared > 0 ? declared : samplerate.toInt();
    if (rate <= 0 || seconds <= 0)
        return std::nullopt;
    const QString file = QDir(scratchFolder).filePath(QStringLiteral("encoder-speed"));
    QFile::remove(file);
    const auto line = MontaComandoEncoder(rate, CitaArgumento(file), CitaArgumento(QStringLiteral("speed")),
                                          bitrate, samplerate, formato, caminhos);
    if (!line)
        return std::nullopt;
    const std::vector<std::string> args = audio::splitCommandLine(line->toStdString());
    // posix_spawn does no PATH search, so the first argument must be an executable path.
    if (args.empty() || ::access(args[0].c_str(), X_OK) != 0)
        return std::nullopt;

    // Its input through a socket, so that an encoder that ends early costs us no SIGPIPE.
    int input[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The encoder reads from the socket as stdin. stdout and stderr go to /dev/null, and
    // SOCK_CLOEXEC keeps the original descriptors out of the child.
    posix_spawn_file_actions_adddup2(&actions, input[1], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    std::vector<std::string> copies = args;
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[1]);
    if (spawned != 0) {
        ::close(input[0]);
        return std::nullopt;
    }
    const std::vector<std::int16_t> pcm = tone(rate, seconds);
    const auto* data = reinterpret_cast<const char*>(pcm.data());
    std::size_t left = pcm.size() * sizeof(std::int16_t);
    while (left > 0) {
        // If the encoder stops reading, send fails with EPIPE rather than raising a signal. The
        // loop then ends with bytes left, and the result is nullopt.
        const ssize_t n = ::send(input[0], data, left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    ::close(input[0]);
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    QFile::remove(file);
    // A partial send, a crash or a nonzero exit status all yield nullopt.
    if (left > 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    // For example, 1.5 s user plus 0.3 s system over a 10 s tone gives a cost of 0.18.
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return cpu / seconds;
}

int StationsThatHold(double encoderCost, int cores) {
    // For a cost of 0.18 on 8 cores, 7.2 / (0.18 × 2) gives 20 stations.
    if (encoderCost <= 0 || cores <= 0)
        return 0;
    return static_cast<int>(
        std::floor(cores * (1.0 - kSpareShare) / (encoderCost * kStationCostPerEncoderCost)));
}

} // namespace engine
