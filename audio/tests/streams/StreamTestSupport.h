#pragma once

// Helpers of the stream tests: the recorder's buffer wait and opening, a decoder of finished
// files, their packets, and a scratch folder.

#include "WaitFor.h"
#include "audio/SoundSystem.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace streamtest {

using namespace std::chrono_literals;

using testsupport::waitFor;

// The recorder's wait: ends once end is -1 or 0, or more than 75 % of the buffer is filled.
// Returns the seconds it took, or -1 when it did not end within `limit`.
inline double bufferWait(audio::SoundSystem& sound, audio::Handle channel, std::chrono::milliseconds limit) {
    const auto start = std::chrono::steady_clock::now();
    const bool ended = waitFor(
        [&] {
            const auto end =
                static_cast<std::uint32_t>(sound.filePosition(channel, audio::FilePosition::End));
            if (end == 0xFFFFFFFFu || end == 0) {
                return true;
            }
            const std::int64_t buffered = sound.filePosition(channel, audio::FilePosition::Download) -
                                          sound.filePosition(channel, audio::FilePosition::Current);
            return static_cast<std::uint64_t>(buffered * 100 / end) > 75;
        },
        limit);
    return ended ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() : -1.0;
}

struct DecodedFile {
    int sampleRate = 0;
    int channels = 0;
    std::int64_t frames = 0;
    std::string codec; // empty when the file could not be opened for decoding
    int errors = 0;    // packets and frames the decoder refused
};

// Decodes a whole file and counts its sample frames (container durations of raw streams
// are guesses) and its decoding errors.
inline DecodedFile decodeFile(const std::string& path) {
    DecodedFile result;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        return result;
    }
    const AVCodec* codec = nullptr;
    const int index = avformat_find_stream_info(format, nullptr) < 0
                          ? -1
                          : av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    AVCodecContext* context = index >= 0 ? avcodec_alloc_context3(codec) : nullptr;
    if (context && avcodec_parameters_to_context(context, format->streams[index]->codecpar) >= 0 &&
        avcodec_open2(context, codec, nullptr) >= 0) {
        result.codec = codec->name;
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        auto drain = [&] {
            int rc = 0;
            while ((rc = avcodec_receive_frame(context, frame)) >= 0) {
                result.sampleRate = frame->sample_rate;
                result.channels = frame->ch_layout.nb_channels;
                result.frames += frame->nb_samples;
            }
            result.errors += rc != AVERROR(EAGAIN) && rc != AVERROR_EOF ? 1 : 0;
        };
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == index) {
                result.errors += avcodec_send_packet(context, packet) < 0 ? 1 : 0;
                drain();
            }
            av_packet_unref(packet);
        }
        avcodec_send_packet(context, nullptr);
        drain();
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return result;
}

// Opened as the recorder opens a station: buffered, played muted, sound kept for the first file.
inline audio::Handle openLikeTheRecorder(audio::SoundSystem& sound, const std::string& url) {
    audio::StreamOptions options;
    options.keepForFirstEncoder = true;
    const audio::Handle channel = sound.openUrl(url, options, {});
    if (channel == 0 || bufferWait(sound, channel, 15s) < 0 || !sound.setVolume(channel, 0.0f) ||
        !sound.play(channel)) {
        return 0;
    }
    return channel;
}

// A fresh folder of the test's own under the system's temporary one.
inline std::filesystem::path scratchDir(const std::string& name) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("audivane-" + name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

struct Demuxed {
    std::string codec;
    int sampleRate = 0;
    std::string title;
    std::string artist;
    std::vector<std::string> packets;
};

// The packets of a file, as FFmpeg's demuxer reads them.
inline Demuxed demux(const std::string& path) {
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

} // namespace streamtest
