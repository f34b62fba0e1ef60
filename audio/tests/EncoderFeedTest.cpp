#include "EncoderFeed.h"
#include "EncoderTestSupport.h"
#include "Tones.h"
#include "audio/CommandLine.h"
#include "audio/Errors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

using audio::detail::EncoderFeed;
using audio::detail::EncoderLimits;
using audio::test::Log;
using audio::test::ScratchFolder;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string encoderLine(const std::string& mode, const std::string& file) {
    return audio::quoteArgument(AUDIO_TEST_ENCODER) + " " + mode + " " + audio::quoteArgument(file);
}

// Frame n of the counter signal: its low 16 bits on the left, the next 16 on the right.
void counterFrames(std::uint32_t first, std::size_t frames, std::vector<std::int16_t>& out) {
    out.resize(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const std::uint32_t n = first + static_cast<std::uint32_t>(i);
        out[2 * i] = static_cast<std::int16_t>(n & 0xFFFF);
        out[2 * i + 1] = static_cast<std::int16_t>(n >> 16);
    }
}

std::uint32_t counterAt(const std::vector<std::int16_t>& samples, std::size_t frame) {
    return static_cast<std::uint16_t>(samples[2 * frame]) |
           (static_cast<std::uint32_t>(static_cast<std::uint16_t>(samples[2 * frame + 1])) << 16);
}

// A decode thread pushes a counter signal without pause while the files are cut: joined,
// the files hold every frame pushed after the first start exactly once, in order.
TEST(EncoderFeed, ConsecutiveFilesHoldEverySampleExactlyOnce) {
    ScratchFolder folder;
    Log log;
    EncoderFeed feed([&](const std::string& line) { log.add(line); });
    std::atomic<bool> pushing{true};
    std::atomic<std::uint32_t> pushed{0};
    std::atomic<std::uint32_t> firstKept{0};

    std::thread decoder([&] {
        std::vector<std::int16_t> buffer;
        std::uint32_t next = 0;
        std::size_t size = 1000;
        while (pushing.load()) {
            counterFrames(next, size, buffer);
            feed.push(buffer.data(), size, 44100);
            next += static_cast<std::uint32_t>(size);
            pushed.store(next);
            size = 1000 + (size * 7 + 13) % 300; // chunk sizes vary, as decoders' do
            std::this_thread::sleep_for(1ms);
        }
    });

    const int files = 4;
    for (int i = 0; i < files; ++i) {
        if (i == 0) {
            // Sound before the first start is not kept; note where recording can begin.
            firstKept.store(pushed.load());
        }
        ASSERT_TRUE(feed.start(encoderLine("copy", folder.file(std::to_string(i) + ".raw")), 0, 44100))
            << log.all();
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + 40 * i));
        EXPECT_TRUE(feed.running());
        ASSERT_TRUE(feed.stop()) << log.all();
        EXPECT_FALSE(feed.running());
        std::this_thread::sleep_for(30ms); // the engine renames the file meanwhile
    }
    // The last file takes what was pushed up to the end.
    ASSERT_TRUE(feed.start(encoderLine("copy", folder.file("last.raw")), 0, 44100)) << log.all();
    std::this_thread::sleep_for(100ms);
    pushing.store(false);
    decoder.join();
    const std::uint32_t total = pushed.load();
    ASSERT_TRUE(feed.stop()) << log.all();

    std::vector<std::int16_t> joined;
    for (int i = 0; i <= files; ++i) {
        const auto samples =
            audio::test::readSamples(folder.file(i == files ? "last.raw" : std::to_string(i) + ".raw"));
        EXPECT_GT(samples.size(), 0u) << "file " << i;
        joined.insert(joined.end(), samples.begin(), samples.end());
    }
    ASSERT_GT(joined.size(), 2u);
    const std::size_t frames = joined.size() / 2;
    const std::uint32_t first = counterAt(joined, 0);
    EXPECT_GE(first, firstKept.load());
    for (std::size_t f = 1; f < frames; ++f) {
        ASSERT_EQ(counterAt(joined, f), first + f) << "frame " << f << " of " << frames;
    }
    EXPECT_EQ(counterAt(joined, frames - 1), total - 1);
    EXPECT_EQ(feed.droppedFrames(), 0u);
    EXPECT_FALSE(log.contains("dropped")) << log.all();
}

// Sound pushed before the first start: dropped, unless hold() asked for it to be kept (the
// newest of it, within the hold limit, and no line about sound missed: no file came before).
TEST(EncoderFeed, SoundBeforeTheFirstStartIsKeptOnlyWhenHeld) {
    struct Case {
        bool held;
        std::uint32_t before; // frames pushed before the start
        std::uint32_t firstInFile;
    };
    // Pushed in blocks of 1000 frames: a hold of 0.1 s (4410 frames) keeps the newest four.
    const Case cases[] = {{false, 3000, 3000}, {true, 3000, 0}, {true, 20000, 16000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.held ? "held" : "not held") + ", " + std::to_string(c.before) + " before");
        ScratchFolder folder;
        Log log;
        EncoderLimits limits;
        limits.holdSeconds = 0.1;
        EncoderFeed feed([&](const std::string& line) { log.add(line); }, limits);
        if (c.held) {
            feed.hold();
        }
        EXPECT_FALSE(feed.running());
        std::vector<std::int16_t> buffer;
        const auto pushUpTo = [&](std::uint32_t& next, std::uint32_t end) {
            for (; next < end; next += 1000) {
                counterFrames(next, 1000, buffer);
                feed.push(buffer.data(), 1000, 44100);
            }
        };
        std::uint32_t next = 0;
        pushUpTo(next, c.before);
        const std::string file = folder.file("first.raw");
        ASSERT_TRUE(feed.start(encoderLine("copy", file), 0, 44100)) << log.all();
        pushUpTo(next, c.before + 2000);
        ASSERT_TRUE(feed.stop()) << log.all();

        const auto samples = audio::test::readSamples(file);
        ASSERT_EQ(samples.size() / 2, c.before + 2000 - c.firstInFile);
        for (std::size_t f = 0; f < samples.size() / 2; ++f) {
            ASSERT_EQ(counterAt(samples, f), c.firstInFile + f) << "frame " << f;
        }
        EXPECT_EQ(feed.droppedFrames(), 0u);
        EXPECT_FALSE(log.contains("not recorded")) << log.all();
    }
}

// The encoder declares a rate the channel does not have: the sound is resampled, so its
// length and pitch stay right.
TEST(EncoderFeed, ResamplesToTheRateTheEncoderDeclares) {
    ScratchFolder folder;
    EncoderFeed feed(nullptr);
    const std::string file = folder.file("resampled.raw");
    ASSERT_TRUE(feed.start(encoderLine("copy", file), 44100, 48000));
    const int seconds = 2;
    const testsupport::Tone tone{440.0, 48000, 16384.0, 2};
    for (int s = 0; s < seconds; ++s) {
        const std::vector<std::int16_t> sine = tone.s16(48000, s * 48000);
        for (int at = 0; at < 48000; at += 1200) {
            feed.push(sine.data() + 2 * at, 1200, 48000);
        }
    }
    ASSERT_TRUE(feed.stop());
    const auto samples = audio::test::readSamples(file);
    const double frames = static_cast<double>(samples.size() / 2);
    EXPECT_NEAR(frames, seconds * 44100.0, 64.0);
    // 440 Hz at the new rate: count rising zero crossings of the left channel.
    int rising = 0;
    for (std::size_t f = 1; f < samples.size() / 2; ++f) {
        rising += samples[2 * (f - 1)] < 0 && samples[2 * f] >= 0 ? 1 : 0;
    }
    EXPECT_NEAR(rising / (frames / 44100.0), 440.0, 2.0);
}

// An encoder that never reads: push() never waits, the oldest sound goes and the drop is
// logged with its length; the stop kills the encoder once it has taken nothing for the
// timeout.
TEST(EncoderFeed, StuckEncoderDropsTheOldestSoundAndNeverBlocksPush) {
    ScratchFolder folder;
    Log log;
    EncoderLimits limits;
    limits.queueSeconds = 1.0;
    limits.stopTimeout = 700ms;
    EncoderFeed feed([&](const std::string& line) { log.add(line); }, limits);
    ASSERT_TRUE(feed.start(encoderLine("stuck", folder.file("stuck.raw")), 0, 44100));

    std::vector<std::int16_t> buffer;
    const std::size_t chunk = 1024;
    const std::size_t total = 44100 * 6;
    auto slowest = Clock::duration::zero();
    for (std::size_t at = 0; at < total; at += chunk) {
        counterFrames(static_cast<std::uint32_t>(at), chunk, buffer);
        const auto before = Clock::now();
        feed.push(buffer.data(), chunk, 44100);
        slowest = std::max(slowest, Clock::now() - before);
        if (at % (chunk * 16) == 0) {
            std::this_thread::sleep_for(2ms);
        }
    }
    EXPECT_LT(slowest, 50ms);
    // 6 s pushed; 1 s queued, at most a second being written and a pipe's worth (1.5 s)
    // taken: the rest is dropped.
    EXPECT_GT(feed.droppedFrames(), 44100u * 2);
    EXPECT_LT(feed.droppedFrames(), 44100u * 5 + 2048);

    const auto before = Clock::now();
    EXPECT_FALSE(feed.stop());
    const auto took = Clock::now() - before;
    EXPECT_GE(took, 600ms);
    EXPECT_LT(took, 5s);
    EXPECT_FALSE(feed.running());
    EXPECT_TRUE(log.contains("dropped")) << log.all();
    EXPECT_TRUE(log.contains("s of the oldest sound")) << log.all();
    EXPECT_TRUE(log.contains("killed")) << log.all();
}

// A program that takes all its input but does not end when the input closes is killed
// once the timeout has passed, and that is logged.
TEST(EncoderFeed, EncoderThatIgnoresTheEndOfItsInputIsKilled) {
    ScratchFolder folder;
    Log log;
    EncoderLimits limits;
    limits.stopTimeout = 500ms;
    EncoderFeed feed([&](const std::string& line) { log.add(line); }, limits);
    ASSERT_TRUE(feed.start(encoderLine("deaf", folder.file("deaf.raw")), 0, 44100));
    std::vector<std::int16_t> buffer;
    counterFrames(0, 4410, buffer);
    feed.push(buffer.data(), 4410, 44100);

    const auto before = Clock::now();
    EXPECT_FALSE(feed.stop());
    const auto took = Clock::now() - before;
    EXPECT_GE(took, 450ms);
    EXPECT_LT(took, 5s);
    EXPECT_FALSE(feed.running());
    EXPECT_TRUE(log.contains("had not ended")) << log.all();
    EXPECT_TRUE(log.contains("killed")) << log.all();
}

// Starts that must fail, with the error code the recorder logs, touching no existing file.
TEST(EncoderFeed, StartFailures) {
    ScratchFolder folder;
    const std::string existing = folder.file("existing.mp3");
    { std::ofstream(existing) << "an earlier recording"; }
    struct Case {
        std::string commandLine;
        std::string outputPath;
        int error;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"", "", audio::ErrorCreate, "empty command line"},
        {audio::quoteArgument(folder.file("no-such-encoder")) + " - " +
             audio::quoteArgument(folder.file("a.mp3")),
         "", audio::ErrorFileOpen, "not started"},
        {encoderLine("copy", existing), "", audio::ErrorCreate, "already exists"},
        {encoderLine("copy", folder.file("b.raw")), existing, audio::ErrorCreate, "already exists"},
        {encoderLine("copy", folder.file("no-folder/c.raw")), "", audio::ErrorCreate, "cannot create"},
    };
    for (const Case& c : cases) {
        Log log;
        EncoderFeed feed([&](const std::string& line) { log.add(line); });
        audio::setLastError(audio::Ok);
        EXPECT_FALSE(feed.start(c.commandLine, 0, 44100, c.outputPath)) << c.commandLine;
        EXPECT_EQ(audio::lastError(), c.error) << c.commandLine;
        EXPECT_TRUE(log.contains(c.logged)) << c.commandLine << "\n" << log.all();
        EXPECT_FALSE(feed.running());
    }
    std::ifstream in(existing);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "an earlier recording");
    // A failed start leaves no reserved file behind.
    EXPECT_FALSE(std::filesystem::exists(folder.file("a.mp3")));
}

// An encoder that ends by itself is logged with what it said; nothing waits on it. The sound
// that comes after its end is held and begins the next file, as between two files.
TEST(EncoderFeed, EncoderThatEndsByItselfIsLoggedWithItsErrorOutput) {
    ScratchFolder folder;
    Log log;
    EncoderFeed feed([&](const std::string& line) { log.add(line); });
    ASSERT_TRUE(feed.start(encoderLine("fail", folder.file("fail.raw")), 0, 44100));
    std::vector<std::int16_t> buffer;
    const auto deadline = Clock::now() + 5s;
    while (feed.running() && Clock::now() < deadline) {
        counterFrames(0, 1024, buffer);
        feed.push(buffer.data(), 1024, 44100);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(feed.running());
    EXPECT_TRUE(log.contains("status 3")) << log.all();
    EXPECT_TRUE(log.contains("something is badly wrong")) << log.all();
    EXPECT_TRUE(log.contains("held for the next file")) << log.all();
    // Sound while no encoder runs, before and after the failed one is stopped.
    counterFrames(100000, 1024, buffer);
    feed.push(buffer.data(), 1024, 44100);
    EXPECT_FALSE(feed.stop());
    counterFrames(200000, 1024, buffer);
    feed.push(buffer.data(), 1024, 44100);
    // The next file starts normally, with that sound first.
    ASSERT_TRUE(feed.start(encoderLine("copy", folder.file("next.raw")), 0, 44100));
    counterFrames(300000, 1024, buffer);
    feed.push(buffer.data(), 1024, 44100);
    EXPECT_TRUE(feed.stop());
    const auto samples = audio::test::readSamples(folder.file("next.raw"));
    ASSERT_GE(samples.size() / 2, 3u * 1024u);
    const std::size_t n = samples.size() / 2;
    EXPECT_EQ(counterAt(samples, n - 3 * 1024), 100000u);
    EXPECT_EQ(counterAt(samples, n - 2 * 1024), 200000u);
    EXPECT_EQ(counterAt(samples, n - 1024), 300000u);
    EXPECT_EQ(counterAt(samples, n - 1), 301023u);
    EXPECT_EQ(feed.droppedFrames(), 0u);
}

// The process of this test whose arguments include `argument` (an encoder a feed started).
pid_t childWith(const std::string& argument) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        char state = 0;
        int parent = 0;
        if (close == std::string::npos ||
            std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2 || parent != ::getpid()) {
            continue;
        }
        std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
        std::string arg;
        while (std::getline(cmdline, arg, '\0')) {
            if (arg == argument) {
                return static_cast<pid_t>(std::stoi(name));
            }
        }
    }
    return 0;
}

// An encoder killed while it holds sound it was given but has not written (a real one holds
// its input pipe and its own buffers): the next file begins with the newest sound given to it,
// so the two files overlap rather than leave a gap.
TEST(EncoderFeed, KilledEncoderLeavesNoGap) {
    ScratchFolder folder;
    Log log;
    EncoderLimits limits;
    limits.replaySeconds = 4.0; // more than the test encoder, its pipe and a batch hold
    EncoderFeed feed([&](const std::string& line) { log.add(line); }, limits);
    std::atomic<bool> pushing{true};
    std::atomic<std::uint32_t> pushed{0};
    const std::string first = folder.file("killed.raw");
    ASSERT_TRUE(feed.start(encoderLine("buffer", first), 0, 44100)) << log.all();
    std::thread decoder([&] {
        std::vector<std::int16_t> buffer;
        std::uint32_t next = 0;
        while (pushing.load()) { // about the pace of a stream
            counterFrames(next, 441, buffer);
            feed.push(buffer.data(), 441, 44100);
            next += 441;
            pushed.store(next);
            std::this_thread::sleep_for(10ms);
        }
    });
    struct Join {
        std::atomic<bool>& pushing;
        std::thread& thread;
        ~Join() {
            pushing.store(false);
            if (thread.joinable()) {
                thread.join();
            }
        }
    } join{pushing, decoder};
    // Once the encoder holds more than the queue can (a second): some of it was given.
    const auto deadline = Clock::now() + 60s;
    const auto written = [&] {
        std::error_code none;
        const auto size = std::filesystem::file_size(first, none);
        return none ? 0u : static_cast<std::uint32_t>(size / 4);
    };
    while (!(written() > 0 && pushed.load() - written() > 70'000)) {
        ASSERT_LT(Clock::now(), deadline) << "the encoder never held more than a second";
        std::this_thread::sleep_for(5ms);
    }
    const pid_t encoder = childWith(first);
    ASSERT_GT(encoder, 0);
    ASSERT_EQ(::kill(encoder, SIGKILL), 0);
    const auto ended = Clock::now() + 30s;
    while (feed.running() && Clock::now() < ended) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(feed.running());
    EXPECT_FALSE(feed.stop());
    const std::string second = folder.file("next.raw");
    ASSERT_TRUE(feed.start(encoderLine("copy", second), 0, 44100)) << log.all();
    std::this_thread::sleep_for(300ms);
    pushing.store(false);
    decoder.join();
    ASSERT_TRUE(feed.stop()) << log.all();

    const auto a = audio::test::readSamples(first);
    const auto b = audio::test::readSamples(second);
    ASSERT_GT(a.size(), 0u);
    ASSERT_GT(b.size(), 0u);
    for (std::size_t f = 1; f < b.size() / 2; ++f) {
        ASSERT_EQ(counterAt(b, f), counterAt(b, 0) + f) << "frame " << f;
    }
    const std::uint32_t lastOfKilled = counterAt(a, a.size() / 2 - 1);
    EXPECT_LE(counterAt(b, 0), lastOfKilled + 1) << "a gap between the killed file and the next";
    EXPECT_EQ(counterAt(b, b.size() / 2 - 1), pushed.load() - 1);
    EXPECT_TRUE(log.contains("held for the next file")) << log.all();
}

// A hand-over slower than the hold limit keeps the newest sound for the next file and
// counts and logs what was lost.
TEST(EncoderFeed, SlowHandOverKeepsTheNewestHeldSound) {
    ScratchFolder folder;
    Log log;
    EncoderLimits limits;
    limits.holdSeconds = 0.5;
    EncoderFeed feed([&](const std::string& line) { log.add(line); }, limits);
    ASSERT_TRUE(feed.start(encoderLine("copy", folder.file("1.raw")), 0, 44100));
    ASSERT_TRUE(feed.stop());
    std::vector<std::int16_t> buffer;
    const std::size_t chunk = 441;
    for (std::uint32_t at = 0; at < 44100; at += chunk) { // 1 s while no encoder runs
        counterFrames(at, chunk, buffer);
        feed.push(buffer.data(), chunk, 44100);
    }
    ASSERT_TRUE(feed.start(encoderLine("copy", folder.file("2.raw")), 0, 44100));
    ASSERT_TRUE(feed.stop());
    const auto samples = audio::test::readSamples(folder.file("2.raw"));
    ASSERT_EQ(samples.size() / 2, 22050u);
    EXPECT_EQ(counterAt(samples, 0), 22050u);
    EXPECT_EQ(counterAt(samples, 22049), 44099u);
    EXPECT_EQ(feed.droppedFrames(), 22050u);
    EXPECT_TRUE(log.contains("were not recorded")) << log.all();
}

} // namespace
