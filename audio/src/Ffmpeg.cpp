#include "Ffmpeg.h"

#include "audio/Errors.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace audio::detail {

namespace {

thread_local ResponseLineCapture* capture = nullptr;

void logHook(void* context, int level, const char* format, va_list args) {
    if (capture) {
        va_list copy;
        va_copy(copy, args);
        ResponseLineCapture::collect(context, level, format, copy);
        va_end(copy);
    }
    if (level >= AV_LOG_TRACE) {
        return;
    }
    av_log_default_callback(context, level, format, args);
}

} // namespace

void ResponseLineCapture::collect(void* context, int level, const char* format, va_list args) {
    if (!format) {
        return;
    }
    if (level >= AV_LOG_TRACE) {
        // The HTTP client traces every response line as header='...'.
        if (std::strcmp(format, "header='%s'\n") == 0) {
            const char* line = va_arg(args, const char*);
            if (line && *line) {
                if (std::strncmp(line, "HTTP/", 5) == 0 || std::strncmp(line, "ICY ", 4) == 0) {
                    capture->lines_.clear(); // a new response (after a redirect)
                }
                capture->lines_.emplace_back(line);
            }
        }
        return;
    }
    const AVClass* avClass = context ? *static_cast<const AVClass* const*>(context) : nullptr;
    const char* name = avClass && avClass->item_name ? avClass->item_name(context) : nullptr;
    if (level <= AV_LOG_ERROR && capture->tlsFailure_.empty() && name && std::strcmp(name, "tls") == 0) {
        char text[256] = {};
        std::vsnprintf(text, sizeof text, format, args);
        capture->tlsFailure_ = text;
        while (!capture->tlsFailure_.empty() &&
               std::isspace(static_cast<unsigned char>(capture->tlsFailure_.back()))) {
            capture->tlsFailure_.pop_back();
        }
    }
}

void initFfmpeg() {
    static std::once_flag once;
    std::call_once(once, [] {
        avformat_network_init();
        av_log_set_level(AV_LOG_FATAL);
        av_log_set_callback(logHook);
    });
}

ResponseLineCapture::ResponseLineCapture(std::vector<std::string>& lines)
    : lines_(lines), previous_(capture) {
    capture = this;
}

ResponseLineCapture::~ResponseLineCapture() {
    capture = previous_;
}

std::string avErrorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(error, text, sizeof text) < 0) {
        return "error " + std::to_string(error);
    }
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
        return ErrorFileOpen; // refused, HTTP errors, unknown protocol
    }
}

} // namespace audio::detail
