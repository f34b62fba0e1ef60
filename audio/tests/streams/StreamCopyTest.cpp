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
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace streamtest;
namespace fs = std::filesystem;

fs::path scratchDir(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("audivane-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct Demuxed {
    std::string codec;
    int sampleRate = 0;
    std::string title;
    std::string artist;
    std::vector<std::string> packets;
};

// The packets of a file, as FFmpeg's demuxer reads them.
Demuxed demux(const std::string& path) {
    Demuxed d;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        return d;
    }
    if (avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams > 0) {
        d.codec = avcodec_get_name(format->streams[0]->codecpar->codec_id);
        d.sampleRate = format->streams[0]->codecpar->sample_rate;
        // MP3 tags are the file's, Ogg comments its stream's.
        for (const AVDictionary* tags : {format->metadata, format->streams[0]->metadata}) {
            if (const AVDictionaryEntry* t = av_dict_get(tags, "title", nullptr, 0)) {
                d.title = t->value;
            }
            if (const AVDictionaryEntry* a = av_dict_get(tags, "artist", nullptr, 0)) {
                d.artist = a->value;
            }
        }
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(format, packet) >= 0) {
            d.packets.emplace_back(reinterpret_cast<const char*>(packet->data), packet->size);
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&format);
    return d;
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

// Opened as the recorder opens a station: buffered, played muted, sound kept for the first file.
audio::Handle openLikeTheRecorder(audio::SoundSystem& sound, const std::string& url) {
    audio::StreamOptions options;
    options.keepForFirstEncoder = true;
    const audio::Handle channel = sound.openUrl(url, options, {});
    if (channel == 0 || bufferWait(sound, channel, 15s) < 0 || !sound.setVolume(channel, 0.0f) ||
        !sound.play(channel)) {
        return 0;
    }
    return channel;
}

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

// A chained Ogg stream as a listener hears it: each packet of sound with the logical stream it
// belongs to, and each logical stream's headers for decoding (Vorbis: identification and setup;
// Opus: its OpusHead), its rate and channels.
class ChainListener {
public:
    struct Logical {
        std::string headers;
        int sampleRate = 0;
        int channels = 0;
    };
    explicit ChainListener(const std::string& url) {
        thread_ = std::thread([this, url] {
            AVFormatContext* format = nullptr;
            if (avformat_open_input(&format, url.c_str(), av_find_input_format("ogg"), nullptr) < 0) {
                failed_ = true;
                return;
            }
            AVStream* st = format->streams[0];
            st->event_flags &= ~AVSTREAM_EVENT_FLAG_METADATA_UPDATED;
            const AVCodecParameters* p = st->codecpar;
            std::string extradata(reinterpret_cast<const char*>(p->extradata), p->extradata_size);
            std::string ident;
            {
                std::lock_guard lock(mutex_);
                logical_.push_back({decodingHeaders(p), p->sample_rate, p->ch_layout.nb_channels});
            }
            AVPacket* packet = av_packet_alloc();
            while (!stop_ && av_read_frame(format, packet) >= 0) {
                const std::string data(reinterpret_cast<const char*>(packet->data), packet->size);
                std::lock_guard lock(mutex_);
                if (p->codec_id == AV_CODEC_ID_VORBIS && data.size() > 7 &&
                    data.compare(1, 6, "vorbis") == 0) {
                    // Headers of the next logical stream: identification, comments, setup.
                    if (data[0] == 1) {
                        ident = data;
                    } else if (data[0] == 5) {
                        const auto* id = reinterpret_cast<const unsigned char*>(ident.data());
                        logical_.push_back({ident + data, id[12] | id[13] << 8 | id[14] << 16, id[11]});
                    }
                } else {
                    // Opus: the reader takes the new headers in, and their comments.
                    const bool comments = (st->event_flags & AVSTREAM_EVENT_FLAG_METADATA_UPDATED) != 0;
                    st->event_flags &= ~AVSTREAM_EVENT_FLAG_METADATA_UPDATED;
                    if (p->codec_id == AV_CODEC_ID_OPUS &&
                        (comments || extradata != std::string(reinterpret_cast<const char*>(p->extradata),
                                                              p->extradata_size))) {
                        extradata.assign(reinterpret_cast<const char*>(p->extradata), p->extradata_size);
                        logical_.push_back({extradata, 48000, p->ch_layout.nb_channels});
                    }
                    packets_.push_back({data, logical_.size() - 1});
                }
                av_packet_unref(packet);
            }
            av_packet_free(&packet);
            avformat_close_input(&format);
        });
    }
    ~ChainListener() {
        stop_ = true;
        thread_.join();
    }
    // Vorbis: identification and setup from FFmpeg's extradata (a count, two Xiph-laced sizes,
    // the three headers); Opus: the OpusHead as it is.
    static std::string decodingHeaders(const AVCodecParameters* p) {
        const std::string all(reinterpret_cast<const char*>(p->extradata), p->extradata_size);
        if (p->codec_id != AV_CODEC_ID_VORBIS) {
            return all;
        }
        std::size_t pos = 1;
        std::size_t length[2] = {0, 0};
        for (std::size_t& l : length) {
            while (pos < all.size() && static_cast<unsigned char>(all[pos]) == 255) {
                l += 255;
                ++pos;
            }
            l += pos < all.size() ? static_cast<unsigned char>(all[pos++]) : 0;
        }
        if (pos + length[0] + length[1] > all.size()) {
            return {};
        }
        return all.substr(pos, length[0]) + all.substr(pos + length[0] + length[1]);
    }
    struct Packet {
        std::string data;
        std::size_t logical = 0;
    };
    std::vector<Packet> packets() const {
        std::lock_guard lock(mutex_);
        return packets_;
    }
    std::vector<Logical> logical() const {
        std::lock_guard lock(mutex_);
        return logical_;
    }
    bool failed() const { return failed_; }

private:
    mutable std::mutex mutex_;
    std::vector<Packet> packets_;
    std::vector<Logical> logical_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    std::thread thread_;
};

// A file decoded whole: its headers for decoding, rate, channels, sound and decoding errors.
struct FullDecode {
    std::string headers;
    int sampleRate = 0;
    int channels = 0;
    std::int64_t frames = 0;
    int errors = -1;
};

FullDecode decodeWhole(const std::string& path) {
    FullDecode r;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        return r;
    }
    const AVCodecParameters* p = format->nb_streams > 0 ? format->streams[0]->codecpar : nullptr;
    const AVCodec* codec = p ? avcodec_find_decoder(p->codec_id) : nullptr;
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (context && avcodec_parameters_to_context(context, p) >= 0 &&
        avcodec_open2(context, codec, nullptr) >= 0) {
        r.headers = ChainListener::decodingHeaders(p);
        r.errors = 0;
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        const auto drain = [&] {
            int rc = 0;
            while ((rc = avcodec_receive_frame(context, frame)) >= 0) {
                r.sampleRate = frame->sample_rate;
                r.channels = frame->ch_layout.nb_channels;
                r.frames += frame->nb_samples;
            }
            r.errors += rc != AVERROR(EAGAIN) && rc != AVERROR_EOF ? 1 : 0;
        };
        while (av_read_frame(format, packet) >= 0) {
            r.errors += avcodec_send_packet(context, packet) < 0 ? 1 : 0;
            drain();
            av_packet_unref(packet);
        }
        avcodec_send_packet(context, nullptr);
        drain();
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return r;
}

struct ChainCase {
    const char* kind; // the fixture's chained source, songs of 6 s
    const char* name;
    int rate;      // the rate the stream declares in the first two songs and the fourth
    int otherRate; // and in the third, whose headers differ (as do the fourth's from it)
};

class ChainedOgg : public ::testing::TestWithParam<ChainCase> {};

// Songs of 6 s, each a logical stream of its own; the first two decode alike (one file holds
// both), the third and the fourth have other headers: the file being written ends where each
// begins, cleanly, and the next file, started at once, begins with them and has their headers.
TEST_P(ChainedOgg, EachFileHoldsOneSetOfHeadersAndTheFilesJoinedAreTheStream) {
    const ChainCase c = GetParam();
    const std::string mount = std::string("copy_chain_") + c.name;
    const fixture::LoopbackFixture servers;
    ASSERT_TRUE(servers.available());
    const std::string url = servers.startSource(mount, c.kind);
    ASSERT_FALSE(url.empty());
    ChainListener reference(url);
    ASSERT_TRUE(waitFor([&] { return reference.failed() || reference.packets().size() > 20; }, 15s));
    ASSERT_FALSE(reference.failed());
    audio::SoundSystem sound;
    ASSERT_TRUE(sound.init({.forceSilentOutput = true}));
    const audio::Handle channel = openLikeTheRecorder(sound, url);
    ASSERT_NE(channel, 0u) << audio::lastError();

    const fs::path dir = scratchDir(mount);
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        files.push_back((dir / ("part" + std::to_string(i) + ".ogg")).string());
        ASSERT_TRUE(sound.startCopy(channel, files.back(), {"Chain", "Chain"})) << audio::lastError();
        EXPECT_FALSE(sound.copyStreamChanged(channel));
        if (i < 2) {
            // Ends by itself where the headers change (the third song, then the fourth).
            ASSERT_TRUE(waitFor([&] { return !sound.encoderRunning(channel); }, 30s)) << files.back();
            EXPECT_TRUE(sound.copyStreamChanged(channel));
            const auto format = sound.streamFormat(channel);
            ASSERT_TRUE(format.has_value());
            EXPECT_EQ(format->sampleRate, i == 0 ? c.otherRate : c.rate);
        } else {
            ASSERT_TRUE(waitFor([&] { return fs::file_size(files.back()) > 16000; }, 20s));
        }
        EXPECT_TRUE(sound.stopEncoder(channel)) << "a file ended by new headers is no failure";
        EXPECT_FALSE(sound.copyStreamChanged(channel));
        // A slow cut: the stream goes on for a while before the next file starts.
        const std::size_t heardAtStop = reference.packets().size();
        ASSERT_TRUE(waitFor([&] { return reference.packets().size() > heardAtStop + 10; }, 15s));
    }
    sound.freeChannel(channel);

    std::vector<ChainListener::Packet> heard;
    std::vector<std::vector<std::string>> copied;
    for (const std::string& file : files) {
        copied.push_back(demux(file).packets);
        ASSERT_FALSE(copied.back().empty()) << file;
    }
    ASSERT_TRUE(waitFor(
        [&] {
            heard = reference.packets();
            return std::any_of(heard.begin(), heard.end(), [&](const ChainListener::Packet& p) {
                return p.data == copied.back().back();
            });
        },
        20s));
    const std::vector<ChainListener::Logical> logical = reference.logical();
    ASSERT_GE(logical.size(), 3u);
    auto at = std::find_if(heard.begin(), heard.end(),
                           [&](const ChainListener::Packet& p) { return p.data == copied.front().front(); });
    ASSERT_NE(at, heard.end()) << "the first copied packet is not one of the stream's";
    for (std::size_t f = 0; f < files.size(); ++f) {
        SCOPED_TRACE(files[f]);
        const FullDecode d = decodeWhole(files[f]);
        EXPECT_EQ(d.errors, 0);
        EXPECT_GT(d.frames, 0);
        std::set<std::size_t> streams;
        // Consecutive packets of the stream, nothing missing or doubled at the cuts, each of a
        // logical stream whose headers are the file's.
        for (std::size_t i = 0; i < copied[f].size(); ++i, ++at) {
            ASSERT_NE(at, heard.end()) << "packet " << i << " goes past what was heard";
            ASSERT_EQ(copied[f][i], at->data) << "packet " << i << " of " << copied[f].size() << " differs";
            const ChainListener::Logical& own = logical.at(at->logical);
            streams.insert(at->logical);
            EXPECT_EQ(d.headers, own.headers) << "packet " << i << " of logical stream " << at->logical;
            EXPECT_EQ(d.channels, own.channels);
            EXPECT_EQ(d.sampleRate, own.sampleRate);
        }
        // The first file goes on through the second song, whose headers decode alike.
        if (f == 0) {
            EXPECT_GE(streams.size(), 2u);
        }
    }
    servers.stopSource(mount);
}

INSTANTIATE_TEST_SUITE_P(StreamCopy, ChainedOgg,
                         ::testing::Values(ChainCase{"chain-ogg:6", "vorbis", 44100, 22050},
                                           ChainCase{"chain-opus:6", "opus", 48000, 48000}),
                         [](const ::testing::TestParamInfo<ChainCase>& info) {
                             return std::string(info.param.name);
                         });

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
