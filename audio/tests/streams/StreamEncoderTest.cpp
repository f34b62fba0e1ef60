// Recording through a channel: a file made from each kind of stream decodes at the rate
// its command line declares and holds the time it recorded; consecutive files of one
// channel join without a gap; the first file can keep what was decoded before it began; a
// channel that ends takes its encoder along, file closed.

#include "LoopbackFixture.h"
#include "StreamTestSupport.h"
#include "audio/SoundSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace {

using namespace streamtest;
namespace fs = std::filesystem;

std::string encoders() {
    return std::string(std::getenv("AUDIVANE_BIN_DIR")) + "/Encoders/";
}

struct RecordCase {
    const char* address;
    bool hls;
    const char* extension;
    int fileRate; // rate the file decodes at
    // Command line for the file; %F the quoted file name, %R the channel's rate.
    const char* command;
    int outputRate;
};

std::string expand(std::string text, const std::string& file, int rate) {
    const auto replace = [&](const std::string& key, const std::string& value) {
        for (auto at = text.find(key); at != std::string::npos; at = text.find(key)) {
            text.replace(at, key.size(), value);
        }
    };
    replace("%E", encoders());
    replace("%F", "\"" + file + "\"");
    replace("%R", std::to_string(rate));
    return text;
}

class RecordKinds : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordKinds, FileDecodesAtItsRateAndLength) {
    const RecordCase c = GetParam();
    const fixture::LoopbackFixture servers;
    ASSERT_TRUE(servers.available());
    audio::SoundSystem sound;
    ASSERT_TRUE(sound.init({.forceSilentOutput = true}));
    const std::string url = servers.url(c.address);
    const audio::Handle channel = c.hls ? sound.openHlsUrl(url, {}, {}) : sound.openUrl(url, {}, {});
    ASSERT_NE(channel, 0u) << audio::lastError();
    ASSERT_GE(bufferWait(sound, channel, 15s), 0.0);
    const int channelRate = sound.info(channel)->sampleRate;
    // Played for a while first, so that the server's burst and what the buffer held are
    // decoded and the encoder then gets the stream at its real pace.
    ASSERT_TRUE(sound.setVolume(channel, 0.0f));
    ASSERT_TRUE(sound.play(channel));
    std::this_thread::sleep_for(1500ms);

    const fs::path dir = scratchDir(std::string("record-") + c.address);
    const std::string file = (dir / (std::string("take.") + c.extension)).string();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(sound.startEncoder(channel, expand(c.command, file, channelRate), c.outputRate))
        << audio::lastError();
    EXPECT_TRUE(sound.encoderRunning(channel));
    std::this_thread::sleep_for(3s);
    // Sound decoded while the encoder is being stopped is held for the next file, so this file
    // covers the time up to the stop request, however long the stop itself takes.
    const double recorded = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(sound.stopEncoder(channel));
    EXPECT_FALSE(sound.encoderRunning(channel));
    EXPECT_EQ(sound.statistics().droppedEncoderFrames, 0u);

    const DecodedFile decoded = decodeFile(file);
    EXPECT_EQ(decoded.sampleRate, c.fileRate);
    ASSERT_GT(decoded.sampleRate, 0);
    const double seconds = static_cast<double>(decoded.frames) / decoded.sampleRate;
    // Network pace, the decoder's lag behind the stream on a busy machine and the encoders'
    // frame padding allow some slack, HLS segments more. A lost or doubled second still shows.
    EXPECT_NEAR(seconds, recorded, c.hls ? 1.5 : 1.0);
    sound.free();
    fs::remove_all(dir);
}

const RecordCase recordCases[] = {
    {"MP3", false, "mp3", 44100, "\"%Elame\" --quiet -r -s 44100 -b 128 --cbr - -o %F", 44100},
    // The station's rate differs from the stream's: lame gets what its line declares.
    {"OPUS", false, "mp3", 44100, "\"%Elame\" --quiet -r -s 44100 -b 128 --cbr - -o %F", 44100},
    {"OGG", false, "ogg", 44100, "\"%Eoggenc2\" --quiet --ignorelength -r -R %R -b 128 - -o %F", 0},
    {"OPUS", false, "opus", 48000, "\"%Eopusenc\" --quiet --hard-cbr --bitrate 96 --raw --raw-rate %R - %F",
     0},
    {"AAC", false, "m4a", 44100,
     "\"%Efdkaac\" -m 0 -b 128 --moov-before-mdat --ignorelength -R --raw-rate %R - -o %F", 0},
    {"HLS", true, "mp3", 44100, "\"%Elame\" --quiet -r -s 44100 -b 128 --cbr - -o %F", 44100},
    {"ICY", false, "ogg", 44100, "\"%Eoggenc2\" --quiet --ignorelength -r -R %R -b 96 - -o %F", 0},
};

INSTANTIATE_TEST_SUITE_P(Loopback, RecordKinds, ::testing::ValuesIn(recordCases), [](const auto& info) {
    return std::string(info.param.address) + "_" + info.param.extension;
});

std::vector<std::int16_t> readRaw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The source is a pure tone: its second difference is tiny everywhere, and a missing or
// doubled sample at the join shows as a spike.
TEST(RecordAcrossFiles, ConsecutiveFilesJoinWithoutGap) {
    const fixture::LoopbackFixture servers;
    ASSERT_TRUE(servers.available());
    audio::SoundSystem sound;
    ASSERT_TRUE(sound.init({.forceSilentOutput = true}));
    const audio::Handle channel = sound.openUrl(servers.url("MP3"), {}, {});
    ASSERT_NE(channel, 0u) << audio::lastError();
    const fs::path dir = scratchDir("join");
    const std::string first = (dir / "first.raw").string();
    const std::string second = (dir / "second.raw").string();
    const std::string copier = std::string("\"") + AUDIO_TEST_ENCODER + "\" copy ";
    ASSERT_TRUE(sound.startEncoder(channel, copier + "\"" + first + "\"", 0)) << audio::lastError();
    ASSERT_TRUE(sound.play(channel));
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(sound.stopEncoder(channel));
    std::this_thread::sleep_for(300ms); // sound decoded meanwhile is held for the next file
    ASSERT_TRUE(sound.startEncoder(channel, copier + "\"" + second + "\"", 0)) << audio::lastError();
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(sound.stopEncoder(channel));
    sound.free();

    const auto a = readRaw(first);
    const auto b = readRaw(second);
    ASSERT_GT(a.size(), 44100u * 2);
    ASSERT_GT(b.size(), 44100u / 2 * 2);
    std::vector<double> left;
    for (std::size_t i = 0; i < a.size(); i += 2) {
        left.push_back(a[i]);
    }
    const std::size_t join = left.size();
    for (std::size_t i = 0; i < b.size(); i += 2) {
        left.push_back(b[i]);
    }
    auto curvature = [&](std::size_t i) {
        return std::abs(left[i + 1] - 2 * left[i] + left[i - 1]);
    };
    double elsewhere = 0;
    for (std::size_t i = 22050; i + 1 < left.size(); ++i) {
        if (i + 8 < join || i > join + 8) {
            elsewhere = std::max(elsewhere, curvature(i));
        }
    }
    double atJoin = 0;
    for (std::size_t i = join - 8; i <= join + 8; ++i) {
        atJoin = std::max(atJoin, curvature(i));
    }
    EXPECT_GT(elsewhere, 0.0);
    EXPECT_LE(atJoin, elsewhere * 1.5) << "a sample missing or doubled where the files meet";
    fs::remove_all(dir);
}

// A played channel decodes the server's burst of past sound at once, before the engine starts
// the first encoder: with keepForFirstEncoder that file begins with it, and with everything
// decoded since the channel began to play; without, it begins at the encoder's start.
TEST(RecordAcrossFiles, FirstFileKeepsWhatWasDecodedBeforeItsEncoder) {
    const fixture::LoopbackFixture servers;
    ASSERT_TRUE(servers.available());
    const fs::path dir = scratchDir("first-file");
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "not kept");
        audio::SoundSystem sound;
        ASSERT_TRUE(sound.init({.forceSilentOutput = true}));
        audio::StreamOptions options;
        options.keepForFirstEncoder = keep;
        const audio::Handle channel = sound.openUrl(servers.url("MP3"), options, {});
        ASSERT_NE(channel, 0u) << audio::lastError();
        ASSERT_GE(bufferWait(sound, channel, 15s), 0.0);
        ASSERT_TRUE(sound.setVolume(channel, 0.0f));
        const auto played = std::chrono::steady_clock::now();
        ASSERT_TRUE(sound.play(channel));
        std::this_thread::sleep_for(1500ms);
        const std::string file = (dir / (keep ? "kept.raw" : "dropped.raw")).string();
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(sound.startEncoder(
            channel, std::string("\"") + AUDIO_TEST_ENCODER + "\" copy \"" + file + "\"", 0))
            << audio::lastError();
        std::this_thread::sleep_for(1s);
        const auto stopped = std::chrono::steady_clock::now();
        ASSERT_TRUE(sound.stopEncoder(channel));
        const int rate = sound.info(channel)->sampleRate;
        sound.free();

        const double seconds = static_cast<double>(readRaw(file).size()) / 2 / rate;
        const double sincePlay = std::chrono::duration<double>(stopped - played).count();
        const double sinceStart = std::chrono::duration<double>(stopped - started).count();
        if (keep) {
            EXPECT_GE(seconds, sincePlay - 0.5);
        } else {
            EXPECT_LT(seconds, sinceStart + 1.0);
        }
    }
    fs::remove_all(dir);
}

TEST(RecordAcrossFiles, EndingChannelClosesItsFile) {
    const fixture::LoopbackFixture servers;
    ASSERT_TRUE(servers.available());
    const std::string url = servers.startSource("streams_drop_record", "aac");
    ASSERT_FALSE(url.empty());
    // Declared before the sound system: its free callback uses them until it is gone.
    std::atomic<int> frees{0};
    std::atomic<bool> fileDoneAtFree{false};
    const fs::path dir = scratchDir("drop-record");
    const std::string file = (dir / "take.mp3").string();
    audio::SoundSystem sound;
    ASSERT_TRUE(sound.init({.forceSilentOutput = true}));
    const audio::Handle channel = sound.openUrl(url, {}, {});
    ASSERT_NE(channel, 0u) << audio::lastError();
    ASSERT_TRUE(sound.setFreeCallback(channel, [&](audio::Handle) {
        fileDoneAtFree = decodeFile(file).frames > 0;
        ++frees;
    }));
    ASSERT_TRUE(sound.startEncoder(
        channel, "\"" + encoders() + "lame\" --quiet -r -s 44100 -b 128 - -o \"" + file + "\"", 44100));
    ASSERT_TRUE(sound.play(channel));
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(servers.stopSource("streams_drop_record"));
    ASSERT_TRUE(waitFor([&] { return frees > 0; }, 20s));
    EXPECT_TRUE(fileDoneAtFree.load()) << "the file was not finished when the free call came";
    EXPECT_GT(decodeFile(file).frames, 44100);
    sound.free();
    fs::remove_all(dir);
}

// Frames dropped on a channel stay in the layer's statistics once the channel is freed: the
// count is read after the channel is finished, when its encoder feed is gone. Drops come here
// from the hold between two files: more than its 10 s between one encoder and the next.
TEST(RecordAcrossFiles, FreedChannelKeepsItsDropsInTheStatistics) {
    const fixture::LoopbackFixture servers;
    ASSERT_TRUE(servers.available());
    std::atomic<int> frees{0}; // before the sound system: its free callback uses it
    const fs::path dir = scratchDir("freed-drops");
    audio::SoundSystem sound;
    ASSERT_TRUE(sound.init({.forceSilentOutput = true}));
    const audio::Handle channel = sound.openUrl(servers.url("MP3"), {}, {});
    ASSERT_NE(channel, 0u) << audio::lastError();
    ASSERT_TRUE(sound.setFreeCallback(channel, [&](audio::Handle) { ++frees; }));
    ASSERT_TRUE(sound.setVolume(channel, 0.0f));
    ASSERT_TRUE(sound.play(channel));
    const std::string copier = std::string("\"") + AUDIO_TEST_ENCODER + "\" null ";
    // Each pause between two encoders lasts longer than the hold; a busy machine may decode
    // less than that in it, so a few are allowed until the next encoder's start counts a drop.
    for (int file = 0; file < 4 && sound.droppedEncoderFrames(channel) == 0; ++file) {
        ASSERT_TRUE(
            sound.startEncoder(channel, copier + "\"" + (dir / std::to_string(file)).string() + "\"", 0))
            << audio::lastError();
        ASSERT_TRUE(sound.stopEncoder(channel));
        std::this_thread::sleep_for(12s);
    }
    ASSERT_TRUE(sound.startEncoder(channel, copier + "\"" + (dir / "last").string() + "\"", 0))
        << audio::lastError();
    ASSERT_TRUE(sound.stopEncoder(channel));
    const std::uint64_t dropped = sound.droppedEncoderFrames(channel);
    ASSERT_GT(dropped, 0u);
    EXPECT_EQ(sound.statistics().droppedEncoderFrames, dropped);

    ASSERT_TRUE(sound.freeChannel(channel));
    ASSERT_TRUE(waitFor([&] { return frees > 0; }, 20s));
    EXPECT_EQ(sound.statistics().openChannels, 0);
    EXPECT_EQ(sound.statistics().droppedEncoderFrames, dropped);
    sound.free();
    fs::remove_all(dir);
}

} // namespace
