#include "ResponseLineCapture.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace audio::detail {

namespace {

thread_local ResponseLineCapture* capture = nullptr;

} // namespace

ResponseLineCapture::ResponseLineCapture(std::vector<std::string>& lines, Overflow onOverflow,
                                         Redirect onRedirect)
    : lines_(lines), onOverflow_(std::move(onOverflow)), onRedirect_(std::move(onRedirect)),
      previous_(capture) {
    capture = this;
}

ResponseLineCapture::~ResponseLineCapture() {
    capture = previous_;
}

bool ResponseLineCapture::active() {
    return capture != nullptr;
}

void ResponseLineCapture::addLine(const char* line) {
    if (*line == '\0') {
        betweenResponses_ = true; // the empty line that ends a response's header
        return;
    }
    // Only the first line of a response starts a new one: a status line sent among the
    // header lines must not reset the count.
    if (betweenResponses_ && (std::strncmp(line, "HTTP/", 5) == 0 || std::strncmp(line, "ICY ", 4) == 0)) {
        lines_.clear(); // a new response (after a redirect)
        bytes_ = 0;
    }
    betweenResponses_ = false;
    if (onRedirect_ && strncasecmp(line, "location:", 9) == 0) {
        const char* value = line + 9;
        while (*value == ' ' || *value == '\t') {
            ++value;
        }
        onRedirect_(value);
    }
    if (overflowed_) {
        return;
    }
    const std::size_t length = std::strlen(line);
    if (lines_.size() >= kMaxLines || bytes_ + length > kMaxBytes) {
        overflowed_ = true;
        if (onOverflow_) {
            onOverflow_("response header longer than " + std::to_string(kMaxLines) + " lines or " +
                        std::to_string(kMaxBytes / 1024) + " KiB");
        }
        return;
    }
    bytes_ += length;
    lines_.emplace_back(line, length);
}

void ResponseLineCapture::collect(void* context, int level, const char* format, va_list args) {
    if (!capture || !format) {
        return;
    }
    if (level >= AV_LOG_TRACE) {
        // The HTTP client traces every response line as header='...', the empty last one too.
        if (std::strcmp(format, "header='%s'\n") == 0) {
            const char* line = va_arg(args, const char*);
            if (line) {
                capture->addLine(line);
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

} // namespace audio::detail
