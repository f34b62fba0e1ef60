// Copying a chained Ogg stream (a new logical stream, with headers of its own, at each song):
// each file holds the packets of logical streams that decode under its headers only, every file
// decodes whole, and the files joined are the stream's packets, none missing or doubled.

#include "LoopbackFixture.h"
#include "StreamTestSupport.h"
#include "audio/SoundSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace streamtest;
namespace fs = std::filesystem;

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

// The samples (48 kHz) an Opus packet holds, from its table-of-contents byte (RFC 6716, 3.1).
std::int64_t opusSamples(const std::string& packet) {
    if (packet.empty()) {
        return 0;
    }
    const auto toc = static_cast<unsigned char>(packet[0]);
    const int config = toc >> 3;
    static const int silk[] = {480, 960, 1920, 2880};
    static const int celt[] = {120, 240, 480, 960};
    const int frame = config < 12   ? silk[config % 4]
                      : config < 16 ? (config % 2 ? 960 : 480)
                                    : celt[config % 4];
    const int code = toc & 3;
    const int frames = code == 0 ? 1 : code < 3 ? 2 : (packet.size() > 1 ? packet[1] & 0x3F : 0);
    return static_cast<std::int64_t>(frame) * frames;
}

// The Ogg Opus file's pages whose granule position is not its pre-skip plus the samples of every
// packet completed up to that page (the headers' pages aside): -1 when the file cannot be read.
int opusGranulesAmiss(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string d{std::istreambuf_iterator<char>(in), {}};
    int amiss = 0;
    int page = 0;
    std::int64_t samples = 0;
    std::int64_t preSkip = -1;
    std::string packet;
    for (std::size_t at = 0; at + 27 <= d.size(); ++page) {
        if (d.compare(at, 4, "OggS") != 0) {
            return -1;
        }
        const auto* h = reinterpret_cast<const unsigned char*>(d.data() + at);
        std::int64_t granule = 0;
        for (int i = 7; i >= 0; --i) {
            granule = granule << 8 | h[6 + i];
        }
        const std::size_t segments = h[26];
        std::size_t body = at + 27 + segments;
        for (std::size_t i = 0; i < segments && body <= d.size(); ++i) {
            packet.append(d, body, h[27 + i]);
            body += h[27 + i];
            if (h[27 + i] < 255) {
                if (page == 0 && packet.size() >= 12) {
                    preSkip = static_cast<unsigned char>(packet[10]) | static_cast<unsigned char>(packet[11])
                                                                           << 8;
                } else if (page >= 2) {
                    samples += opusSamples(packet);
                }
                packet.clear();
            }
        }
        if (page >= 2 && granule != -1 && granule != preSkip + samples) {
            ++amiss;
        }
        at = body;
    }
    return preSkip < 0 ? -1 : amiss;
}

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
    if (format->nb_streams > 0) {
        r.headers = ChainListener::decodingHeaders(format->streams[0]->codecpar);
    }
    avformat_close_input(&format);
    const DecodedFile d = decodeFile(path);
    r.sampleRate = d.sampleRate;
    r.channels = d.channels;
    r.frames = d.frames;
    r.errors = d.codec.empty() ? -1 : d.errors;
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
        if (d.headers.size() >= 12 && d.headers.compare(0, 8, "OpusHead") == 0) {
            // Every packet's sound but the pre-skip of its headers: none cut off the file's end
            // where a logical stream ended inside it.
            std::int64_t samples = 0;
            for (const std::string& packet : copied[f]) {
                samples += opusSamples(packet);
            }
            const auto* head = reinterpret_cast<const unsigned char*>(d.headers.data());
            EXPECT_EQ(d.frames, samples - (head[10] | head[11] << 8));
            // The granules count them all, also where a logical stream's end was trimmed.
            EXPECT_EQ(opusGranulesAmiss(files[f]), 0);
        }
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

} // namespace
