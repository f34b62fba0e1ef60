// Copying a stream instead of encoding it: what the layer says the stream is; files that hold
// the stream's own frames with the encoder's tags; consecutive files of one channel that hold
// every frame exactly once across their cuts; codecs it does not copy refused.

#include "LoopbackFixture.h"
#include "StreamTestSupport.h"
#include "audio/SoundSystem.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace streamtest;
namespace fs = std::filesystem;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Another listener of the same mount: every MP3 frame the server sends it, in order.
class Listener {
public:
    Listener(const std::string& url, const char* demuxer) {
        thread_ = std::thread([this, url, demuxer] {
            AVFormatContext* format = nullptr;
            AVDictionary* options = nullptr;
            av_dict_set(&options, "icy", "0", 0);
            if (avformat_open_input(&format, url.c_str(), av_find_input_format(demuxer), &options) < 0) {
                av_dict_free(&options);
                failed_ = true;
                return;
            }
            av_dict_free(&options);
            AVPacket* packet = av_packet_alloc();
            while (!stop_ && av_read_frame(format, packet) >= 0) {
                {
                    std::lock_guard lock(mutex_);
                    packets_.emplace_back(reinterpret_cast<const char*>(packet->data), packet->size);
                }
                av_packet_unref(packet);
            }
            av_packet_free(&packet);
            avformat_close_input(&format);
        });
    }
    ~Listener() {
        stop_ = true;
        thread_.join();
    }
    std::vector<std::string> packets() const {
        std::lock_guard lock(mutex_);
        return packets_;
    }
    bool failed() const { return failed_; }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> packets_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    std::thread thread_;
};

TEST(StreamCopy, TheLayerSaysWhatEachStreamIs) {
    const fixture::LoopbackFixture servers;
    ASSERT_TRUE(servers.available());
    audio::SoundSystem sound;
    ASSERT_TRUE(sound.init({.forceSilentOutput = true}));
    const struct {
        const char* address;
        const char* codec;
        int sampleRate;
        int bitrate; // -1: not checked (the container does not declare one)
    } cases[] = {
        {"MP3", "mp3", 44100, 128}, {"OGG", "vorbis", 44100, 128}, {"OPUS", "opus", 48000, -1},
        {"AAC", "aac", 44100, -1},  {"ICY_BR", "mp3", 44100, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const audio::Handle channel = openLikeTheRecorder(sound, servers.url(c.address));
        ASSERT_NE(channel, 0u) << audio::lastError();
        const auto format = sound.streamFormat(channel);
        ASSERT_TRUE(format.has_value());
        EXPECT_EQ(format->codec, c.codec);
        EXPECT_EQ(format->sampleRate, c.sampleRate);
        if (c.bitrate >= 0) {
            EXPECT_EQ(format->bitrate, c.bitrate);
        }
        sound.freeChannel(channel);
    }
    EXPECT_FALSE(sound.streamFormat(12345).has_value());
}

struct CopyCase {
    const char* kind; // the test's own mount: white noise, no two frames alike
    const char* demuxer;
    const char* extension;
    const char* codec;
    int sampleRate;
    std::string tagStart; // what the file begins with, at tagAt
    std::size_t tagAt = 0;
    bool adts = false; // the stream's frames carry ADTS headers, the file's do not
};

class CopyKinds : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyKinds, ThreeCutsHoldEveryFrameOnceWithTheEncodersTags) {
    const CopyCase c = GetParam();
    const std::string mount = std::string("copy_") + c.extension;
    const fixture::LoopbackFixture servers;
    ASSERT_TRUE(servers.available());
    const std::string url = servers.startSource(mount, c.kind);
    ASSERT_FALSE(url.empty());
    // The reference listener comes first: the server's burst to the channel lies within what it
    // receives.
    Listener reference(url, c.demuxer);
    ASSERT_TRUE(waitFor([&] { return reference.failed() || reference.packets().size() > 20; }, 15s));
    ASSERT_FALSE(reference.failed());

    audio::SoundSystem sound;
    ASSERT_TRUE(sound.init({.forceSilentOutput = true}));
    const audio::Handle channel = openLikeTheRecorder(sound, url);
    ASSERT_NE(channel, 0u) << audio::lastError();

    const fs::path dir = scratchDir("copy-cuts-" + std::string(c.extension));
    const audio::CopyTags tags{"Rádio Cópia", "Rádio Cópia"};
    std::vector<std::string> files;
    for (int i = 0; i < 4; ++i) {
        files.push_back((dir / ("take" + std::to_string(i) + "." + c.extension)).string());
        ASSERT_TRUE(sound.startCopy(channel, files.back(), tags)) << audio::lastError();
        EXPECT_TRUE(sound.encoderRunning(channel));
        // An existing file is never written over, and one copy runs at a time.
        EXPECT_FALSE(sound.startCopy(channel, files.back(), tags));
        // About a second of the stream in each.
        ASSERT_TRUE(waitFor([&] { return fs::file_size(files.back()) > 16000; }, 20s));
        if (i == 0) {
            // What a crash would leave: the file as it is while being written plays.
            const std::string crash = (dir / (std::string("crash.") + c.extension)).string();
            std::ofstream(crash, std::ios::binary) << readAll(files.back());
            EXPECT_GT(decodeFile(crash).frames, 40000) << "a second of sound";
            EXPECT_GT(demux(crash).packets.size(), 20u);
        }
        ASSERT_TRUE(sound.stopEncoder(channel));
        EXPECT_FALSE(sound.encoderRunning(channel));
        // A slow cut: the stream goes on for a while before the next file starts, and what it
        // sent meanwhile must begin that file.
        const std::size_t heardAtStop = reference.packets().size();
        ASSERT_TRUE(waitFor([&] { return reference.packets().size() > heardAtStop + 10; }, 15s));
    }
    sound.freeChannel(channel);

    std::vector<std::string> copied;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        EXPECT_EQ(readAll(file).substr(c.tagAt, c.tagStart.size()), c.tagStart);
        const Demuxed d = demux(file);
        EXPECT_EQ(d.codec, c.codec);
        EXPECT_EQ(d.sampleRate, c.sampleRate);
        EXPECT_EQ(d.title, "Rádio Cópia");
        EXPECT_EQ(d.artist, "Rádio Cópia");
        EXPECT_GT(d.packets.size(), 20u);
        EXPECT_GT(decodeFile(file).frames, 0);
        copied.insert(copied.end(), d.packets.begin(), d.packets.end());
    }
    ASSERT_FALSE(copied.empty());
    // The files, joined, are a run of the stream's own frames: nothing missing, doubled or
    // changed at the three cuts.
    // The stream's frames as the listener heard them so far (ADTS frames without their
    // headers, as an .m4a holds them).
    const auto heardFrames = [&] {
        std::vector<std::string> frames = reference.packets();
        if (c.adts) {
            for (std::string& frame : frames) {
                frame.erase(0, (frame[1] & 0x01) != 0 ? 7 : 9);
            }
        }
        return frames;
    };
    std::vector<std::string> heard;
    ASSERT_TRUE(waitFor(
        [&] {
            heard = heardFrames();
            return std::find(heard.begin(), heard.end(), copied.back()) != heard.end();
        },
        20s));
    const auto first = std::find(heard.begin(), heard.end(), copied.front());
    ASSERT_NE(first, heard.end()) << "the first copied frame is not one of the stream's";
    const auto at = static_cast<std::size_t>(first - heard.begin());
    ASSERT_LE(at + copied.size(), heard.size());
    std::size_t same = 0;
    while (same < copied.size() && copied[same] == heard[at + same]) {
        ++same;
    }
    EXPECT_EQ(same, copied.size()) << "frame " << same << " of " << copied.size() << " differs";
    servers.stopSource(mount);
}

INSTANTIATE_TEST_SUITE_P(
    StreamCopy, CopyKinds,
    ::testing::Values(CopyCase{"noise", "mp3", "mp3", "mp3", 44100, std::string("ID3\x03", 4)},
                      CopyCase{"noise-ogg", "ogg", "ogg", "vorbis", 44100, "OggS"},
                      CopyCase{"noise-opus", "ogg", "opus", "opus", 48000, "OggS"},
                      CopyCase{"noise-aac", "aac", "m4a", "aac", 44100, "ftyp", 4, true}),
    [](const ::testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.extension); });

// The disk refuses a write in the middle of a file (here: the process may write no bigger file):
// that file ends with its last whole frame, and the frames it did not get start the next file.
TEST(StreamCopy, RefusedWriteEndsTheFileOnAWholeFrameAndTheNextFileGoesOn) {
    const fixture::LoopbackFixture servers;
    ASSERT_TRUE(servers.available());
    const std::string url = servers.startSource("copy_refused", "noise");
    ASSERT_FALSE(url.empty());
    Listener reference(url, "mp3");
    ASSERT_TRUE(waitFor([&] { return reference.failed() || reference.packets().size() > 20; }, 15s));
    audio::SoundSystem sound;
    ASSERT_TRUE(sound.init({.forceSilentOutput = true}));
    const audio::Handle channel = openLikeTheRecorder(sound, url);
    ASSERT_NE(channel, 0u) << audio::lastError();
    const fs::path dir = scratchDir("copy-refused-write");
    const std::string first = (dir / "first.mp3").string();
    const std::string second = (dir / "second.mp3").string();

    constexpr rlim_t kLargestFile = 40000; // about two seconds
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
    rlimit limited = before;
    limited.rlim_cur = kLargestFile;
    ASSERT_TRUE(sound.startCopy(channel, first, {"t", "a"}));
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool refused = waitFor([&] { return !sound.encoderRunning(channel); }, 30s);
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(refused) << "the copy went on past the largest file";
    EXPECT_FALSE(sound.stopEncoder(channel)) << "a copy the disk refused reports its failure";

    ASSERT_TRUE(sound.startCopy(channel, second, {"t", "a"})) << audio::lastError();
    ASSERT_TRUE(waitFor([&] { return fs::file_size(second) > 16000; }, 20s));
    ASSERT_TRUE(sound.stopEncoder(channel));
    sound.freeChannel(channel);

    // The first file is its tag and whole frames only.
    const Demuxed a = demux(first);
    std::size_t frameBytes = 0;
    for (const std::string& p : a.packets) {
        frameBytes += p.size();
    }
    EXPECT_GT(a.packets.size(), 20u);
    EXPECT_LE(fs::file_size(first), kLargestFile);
    const std::string head = readAll(first).substr(0, 10);
    ASSERT_EQ(head.substr(0, 3), "ID3");
    std::size_t tagSize = 10;
    for (int i = 6; i < 10; ++i) {
        tagSize += static_cast<std::size_t>(head[i] & 0x7F) << (7 * (9 - i)); // synchsafe
    }
    EXPECT_EQ(fs::file_size(first), tagSize + frameBytes);
    // Both files, joined, are an unbroken run of the stream's frames.
    std::vector<std::string> copied = a.packets;
    const Demuxed b = demux(second);
    copied.insert(copied.end(), b.packets.begin(), b.packets.end());
    std::vector<std::string> heard;
    ASSERT_TRUE(waitFor(
        [&] {
            heard = reference.packets();
            return std::find(heard.begin(), heard.end(), copied.back()) != heard.end();
        },
        20s));
    const auto at = std::find(heard.begin(), heard.end(), copied.front());
    ASSERT_NE(at, heard.end());
    ASSERT_LE(static_cast<std::size_t>(at - heard.begin()) + copied.size(), heard.size());
    EXPECT_TRUE(std::equal(copied.begin(), copied.end(), at))
        << "a frame is missing or doubled at the refusal";
    servers.stopSource("copy_refused");
}

TEST(StreamCopy, ChannelThatIsGoneCopiesNothingAndLeavesNoFile) {
    const fixture::LoopbackFixture servers;
    ASSERT_TRUE(servers.available());
    audio::SoundSystem sound;
    ASSERT_TRUE(sound.init({.forceSilentOutput = true}));
    const fs::path dir = scratchDir("copy-refused");
    const audio::Handle channel = openLikeTheRecorder(sound, servers.url("MP3"));
    ASSERT_NE(channel, 0u);
    ASSERT_TRUE(sound.freeChannel(channel));
    const std::string file = (dir / "gone.mp3").string();
    EXPECT_FALSE(sound.startCopy(channel, file, {}));
    EXPECT_EQ(audio::lastError(), audio::ErrorHandle);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(sound.encoderRunning(channel));
    EXPECT_FALSE(sound.streamFormat(channel).has_value());
}

} // namespace
