#pragma once

// Helpers of the stream tests: the recorder's buffer wait and a decoder of finished files.

#include "WaitFor.h"
#include "audio/SoundSystem.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <chrono>
#include <cstdint>
#include <string>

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
    std::int64_t frames = 0;
    std::string codec;
};

// Decodes a whole file and counts its sample frames (container durations of raw streams
// are guesses).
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
            while (avcodec_receive_frame(context, frame) >= 0) {
                result.sampleRate = frame->sample_rate;
                result.frames += frame->nb_samples;
            }
        };
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == index && avcodec_send_packet(context, packet) >= 0) {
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

} // namespace streamtest
