/*
 * Drives a FilePlayer through an output that the test pumps by hand, so playback runs as fast as
 * the player delivers rather than in real time, and every frame heard is kept. A three-second 440
 * Hz MP3 is made once per suite in a folder named by the process id. The tests check what the
 * player reports, whole plays, seeks, the order and reentrancy of its events, and files it must
 * refuse. Pitch is judged by counting the rising zero crossings of the left channel.
 */
#include "audio/FilePlayer.h"
#include "Tones.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace audio {
namespace {

namespace fs = std::filesystem;

// An output the test drives: each pump() drains the sources as fast as they deliver.
class PumpedOutput final : public Output {
public:
    // Heard frame counts are turned into seconds at this rate, whatever the file's own rate.
    int sampleRate() const override { return 44100; }
    bool silent() const override { return true; }
    // The count advances only as pump reads. So 4410 pumped frames move the player's position by
    // 100 ms, as the events test checks.
    std::uint64_t framesPlayed() const override { return played; }
    // Holds one source; a later add replaces the earlier one.
    void add(std::shared_ptr<OutputSource> s) override { source = std::move(s); }
    void remove(const OutputSource*) override { source.reset(); }

    // Reads until `frames` came or `done()` holds; keeps what was heard.
    template <typename Done>
    std::size_t pump(std::size_t frames, Done done,
                     std::chrono::milliseconds wait = std::chrono::seconds(20)) {
        std::vector<float> period(512 * 2);
        std::size_t got = 0;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        // Ends at whichever comes first: the frame target, done(), or the deadline. The deadline
        // makes a stalled player fail the test instead of hanging it.
        while (got < frames && !done() && std::chrono::steady_clock::now() < deadline) {
            // A source must have been added first. Asking at most for the frames still missing
            // keeps got from passing frames.
            const std::size_t n = source->read(period.data(), std::min<std::size_t>(512, frames - got));
            heard.insert(heard.end(), period.begin(), period.begin() + static_cast<std::ptrdiff_t>(n * 2));
            got += n;
            played += n;
            // A zero read, when paused or nothing is decoded yet, sleeps instead of spinning. A
            // paused player therefore gives 0 after the 100 ms wait.
            if (n == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return got;
    }

    std::shared_ptr<OutputSource> source;
    std::vector<float> heard;
    std::uint64_t played = 0;
};

class FilePlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The pid keeps test processes that run at once apart. The path is heap-held, so it lives
        // across tests until TearDownTestSuite.
        dir = new fs::path(fs::temp_directory_path() / ("fileplayer-" + std::to_string(::getpid())));
        fs::create_directories(*dir);
        // 3 s at 22050 Hz, 64 kbps and 440 Hz are the values the first test expects to read back.
        ASSERT_TRUE(testsupport::makeToneMp3(tone(), 3.0, 22050, 64, 440.0));
    }
    static void TearDownTestSuite() {
        fs::remove_all(*dir);
        delete dir;
    }
    static std::string tone() { return (*dir / "tone.mp3").string(); }

    // Zero crossings upward per second of the left channel.
    static double frequency(const std::vector<float>& stereo, int rate) {
        int crossings = 0;
        for (std::size_t i = 2; i < stereo.size(); i += 2) {
            if (stereo[i - 2] < 0.0f && stereo[i] >= 0.0f) {
                ++crossings;
            }
        }
        // Crossings divided by seconds: 440 crossings over 88200 floats (1 s at 44100) give 440
        // Hz.
        return crossings / (static_cast<double>(stereo.size() / 2) / rate);
    }

    // Inline, so the static needs no definition outside the class.
    static inline fs::path* dir = nullptr;
    PumpedOutput output;
};

TEST_F(FilePlayerTest, ReportsTheFilesRateBitRateAndLength) {
    FilePlayer player(output);
    ASSERT_TRUE(player.open(tone()));
    EXPECT_TRUE(player.loaded());
    EXPECT_EQ(player.sampleRate(), 22050);
    EXPECT_EQ(player.bitRateKbps(), 64);
    EXPECT_NEAR(static_cast<double>(player.durationMs()), 3000.0, 80.0);
    EXPECT_EQ(player.positionMs(), 0);
}

TEST_F(FilePlayerTest, PlaysTheWholeToneAndSignalsItsEnd) {
    FilePlayer player(output);
    ASSERT_TRUE(player.open(tone()));
    player.start();
    EXPECT_FALSE(player.endOfData());
    // Ten seconds of frames is only a ceiling; pumping stops once endOfData holds.
    output.pump(44100 * 10, [&] { return player.endOfData(); });
    EXPECT_TRUE(player.endOfData());
    const double seconds = static_cast<double>(output.heard.size() / 2) / 44100.0;
    EXPECT_NEAR(seconds, 3.0, 0.08);
    EXPECT_NEAR(frequency(output.heard, 44100), 440.0, 3.0);
    EXPECT_NEAR(static_cast<double>(player.positionMs()), static_cast<double>(player.durationMs()), 80.0);
    // The meters see the latest sound heard.
    std::vector<float> latest(1024 * 2);
    ASSERT_EQ(player.latest(latest.data(), 1024), 1024u);
    // The last sample the meters return must be the last one pumped.
    EXPECT_EQ(latest.back(), output.heard.back());
}

TEST_F(FilePlayerTest, SeeksToTheMillisecond) {
    FilePlayer player(output);
    ASSERT_TRUE(player.open(tone()));
    player.start();
    // 4410 frames is 100 ms, so the seek lands while playback is under way.
    output.pump(4410, [] { return false; });
    player.setPositionMs(1500);
    EXPECT_EQ(player.positionMs(), 1500);
    output.heard.clear();
    output.pump(44100 * 10, [&] { return player.endOfData(); });
    const double rest = static_cast<double>(output.heard.size() / 2) / 44100.0;
    // With a 3000 ms file, 1.5 s of sound (66150 frames) should remain.
    EXPECT_NEAR(rest, static_cast<double>(player.durationMs() - 1500) / 1000.0, 0.06);
    EXPECT_NEAR(frequency(output.heard, 44100), 440.0, 3.0);
    // A seek after the end plays again.
    player.setPositionMs(2500);
    EXPECT_FALSE(player.endOfData());
    output.heard.clear();
    output.pump(44100 * 10, [&] { return player.endOfData(); });
    EXPECT_NEAR(static_cast<double>(output.heard.size() / 2) / 44100.0,
                static_cast<double>(player.durationMs() - 2500) / 1000.0, 0.06);
}

// The four handlers are given in the order start, pause, restart, stop. The start handler reenters
// the player, so its own pause and resume raise pause and restart inside start().
TEST_F(FilePlayerTest, RaisesItsEventsInsideTheCalls) {
    FilePlayer player(output);
    std::vector<std::string> events;
    player.setEvents({[&] {
                          events.push_back("start");
                          // What the player window does when the output starts: pause, seek,
                          // drop the primed buffers and go on.
                          player.pause();
                          player.setPositionMs(1000);
                          player.reset();
                          player.resume();
                      },
                      [&] { events.push_back("pause"); }, [&] { events.push_back("restart"); },
                      [&] {
                          events.push_back("stop");
                      }});
    player.stop();
    player.pause();
    player.resume();
    // Before open, stop, pause and resume are no-ops.
    EXPECT_TRUE(events.empty()) << "nothing is raised while idle";
    ASSERT_TRUE(player.open(tone()));
    player.start();
    EXPECT_EQ(events, (std::vector<std::string>{"start", "pause", "restart"}));
    EXPECT_TRUE(player.started());
    EXPECT_FALSE(player.paused());
    // Set by the seek inside the start handler.
    EXPECT_EQ(player.positionMs(), 1000);
    output.pump(4410, [] { return false; });
    // 1000 ms plus the 100 ms just pumped.
    EXPECT_NEAR(static_cast<double>(player.positionMs()), 1100.0, 2.0);

    events.clear();
    player.pause();
    EXPECT_TRUE(player.paused());
    EXPECT_EQ(output.pump(
                  4410, [] { return false; }, std::chrono::milliseconds(100)),
              0u)
        << "a paused output hears nothing";
    // Starting a paused player raises restart, not start.
    player.start(); // starting a paused output resumes it
    player.stop();
    EXPECT_EQ(events, (std::vector<std::string>{"pause", "restart", "stop"}));
    EXPECT_FALSE(player.started());
    // Stopping rewinds to the beginning.
    EXPECT_EQ(player.positionMs(), 0);
}

TEST_F(FilePlayerTest, RefusesWhatItCannotPlay) {
    FilePlayer player(output);
    EXPECT_FALSE(player.open((*dir / "missing.mp3").string()));
    EXPECT_FALSE(player.open(""));
    const std::string junk = (*dir / "junk.mp3").string();
    std::ofstream(junk) << "this is not sound, only text that happens to end in .mp3\n";
    std::vector<std::string> log;
    // The second constructor argument receives log lines; a refused file must leave at least one.
    FilePlayer logged(output, [&](const std::string& line) { log.push_back(line); });
    EXPECT_FALSE(logged.open(junk));
    EXPECT_FALSE(logged.loaded());
    EXPECT_FALSE(log.empty());
    EXPECT_FALSE(player.open(dir->string())) << "a folder is no file";
    // An HLS playlist named like a recording, listing a sound file FFmpeg would play.
    const std::string playlist = (*dir / "0101170000a0101170010.mp3").string();
    std::ofstream(playlist) << "#EXTM3U\n#EXT-X-TARGETDURATION:3\n#EXTINF:3,\n"
                            << tone() << "\n#EXT-X-ENDLIST\n";
    EXPECT_FALSE(player.open(playlist));
    EXPECT_FALSE(player.loaded());
}

} // namespace
} // namespace audio
