#pragma once

// Owners for FFmpeg objects and the text of an FFmpeg error code.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

#include <memory>
#include <string>

namespace audio::detail {

struct FormatInputDeleter {
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwrDeleter {
    void operator()(SwrContext* p) const { swr_free(&p); }
};
// A custom or opened I/O context; its buffer is FFmpeg's and freed with it.
struct IoContextDeleter {
    void operator()(AVIOContext* p) const {
        if (p) {
            av_freep(&p->buffer);
        }
        avio_context_free(&p);
    }
};
struct OpenedIoDeleter {
    void operator()(AVIOContext* p) const { avio_closep(&p); }
};
struct DictionaryDeleter {
    void operator()(AVDictionary* p) const { av_dict_free(&p); }
};

using FormatInputPtr = std::unique_ptr<AVFormatContext, FormatInputDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;
using IoContextPtr = std::unique_ptr<AVIOContext, IoContextDeleter>;
using OpenedIoPtr = std::unique_ptr<AVIOContext, OpenedIoDeleter>;

// av_err2str does not compile in C++ (address of a temporary array).
std::string avErrorText(int error);

// A string option of an FFmpeg object or its children ("mime_type", "location"), "" when none.
std::string optionText(void* object, const char* name);

// The sound layer's error code for an FFmpeg error while opening a stream.
int errorFromAv(int error);

// Once per process: network start-up and a log hook that feeds ResponseLineCapture. Only fatal
// messages of FFmpeg reach stderr: damaged frames at every stream join would flood it; failures
// are our log lines.
void initFfmpeg();

} // namespace audio::detail
