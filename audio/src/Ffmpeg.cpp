/*
 * Sets FFmpeg up once per process. It also turns FFmpeg results into text and into the sound
 * layer's error codes. Every FFmpeg log message passes through logHook: it goes to
 * ResponseLineCapture while a capture is active, and then to FFmpeg's default printer.
 */
#include "Ffmpeg.h"

#include "ResponseLineCapture.h"
#include "audio/Errors.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <cerrno>
#include <cstdarg>
#include <mutex>

namespace audio::detail {

namespace {

void logHook(void* context, int level, const char* format, va_list args) {
    if (ResponseLineCapture::active()) {
        // Capture gets its own copy because a va_list can be read only once, and the same
        // arguments still go to the default callback.
        va_list copy;
        va_copy(copy, args);
        ResponseLineCapture::collect(context, level, format, copy);
        va_end(copy);
    }
    // Trace messages are dropped before the default printer; the capture has already seen them.
    if (level >= AV_LOG_TRACE) {
        return;
    }
    av_log_default_callback(context, level, format, args);
}

} // namespace

void initFfmpeg() {
    static std::once_flag once;
    // call_once makes concurrent first calls run the set-up exactly once.
    std::call_once(once, [] {
        avformat_network_init();
        av_log_set_level(AV_LOG_FATAL);
        av_log_set_callback(logHook);
    });
}

std::string avErrorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // A negative result means FFmpeg has no text for the code, so the bare number is given
    // instead.
    if (av_strerror(error, text, sizeof text) < 0) {
        return "error " + std::to_string(error);
    }
    return text;
}

std::string optionText(void* object, const char* name) {
    uint8_t* value = nullptr;
    // Failure, or no value, gives an empty string; a value that is found is allocated by FFmpeg
    // and freed once copied.
    if (av_opt_get(object, name, AV_OPT_SEARCH_CHILDREN, &value) < 0 || !value) {
        return {};
    }
    std::string text(reinterpret_cast<char*>(value));
    av_free(value);
    return text;
}

int errorFromAv(int error) {
    switch (error) {
    case AVERROR(ETIMEDOUT):
    case AVERROR(EAGAIN):
        return ErrorTimeout;
    case AVERROR(ENETUNREACH):
    case AVERROR(ENETDOWN):
    case AVERROR(EHOSTUNREACH):
    case AVERROR(EIO): // FFmpeg's answer to a name that does not resolve
        return ErrorNoNet;
    case AVERROR_INVALIDDATA:
    case AVERROR_STREAM_NOT_FOUND:
    case AVERROR_DEMUXER_NOT_FOUND:
    case AVERROR_EOF:
        return ErrorFileForm;
    case AVERROR_DECODER_NOT_FOUND:
        return ErrorCodec;
    case AVERROR(ENOMEM):
        return ErrorMemory;
    default:
        // Any code not listed above ends up here.
        return ErrorFileOpen; // refused, HTTP errors, unknown protocol
    }
}

} // namespace audio::detail
