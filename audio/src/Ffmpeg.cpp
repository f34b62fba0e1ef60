#include "Ffmpeg.h"

#include "audio/Errors.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <mutex>

namespace audio::detail {

namespace {

thread_local std::vector<std::string>* responseLines = nullptr;

void logHook(void* context, int level, const char* format, va_list args) {
    if (level >= AV_LOG_TRACE) {
        // The HTTP client traces every response line as header='...'.
        if (responseLines && format && std::strcmp(format, "header='%s'\n") == 0) {
            va_list copy;
            va_copy(copy, args);
            const char* line = va_arg(copy, const char*);
            va_end(copy);
            if (line && *line) {
                if (std::strncmp(line, "HTTP/", 5) == 0 || std::strncmp(line, "ICY ", 4) == 0) {
                    responseLines->clear(); // a new response (after a redirect)
                }
                responseLines->emplace_back(line);
            }
        }
        return;
    }
    av_log_default_callback(context, level, format, args);
}

} // namespace

void initFfmpeg() {
    static std::once_flag once;
    std::call_once(once, [] {
        avformat_network_init();
        av_log_set_level(AV_LOG_FATAL);
        av_log_set_callback(logHook);
    });
}

ResponseLineCapture::ResponseLineCapture(std::vector<std::string>& lines) : previous_(responseLines) {
    responseLines = &lines;
}

ResponseLineCapture::~ResponseLineCapture() {
    responseLines = previous_;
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
