#pragma once

// While one lives, the HTTP client's response lines on this thread are collected (the lines of
// the latest response only, redirects replace them), and so is the TLS client's first
// complaint. FFmpeg reports either nowhere else: a failed handshake is a bare EIO.
//
// A response may carry at most kMaxLines lines or kMaxBytes bytes of them: past that the
// capture keeps nothing more and reports the overflow once, so that the open can be stopped (a
// server sending header lines forever would otherwise fill memory). Each Location line is
// reported as it arrives, before the client follows it.

#include <cstdarg>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace audio::detail {

class ResponseLineCapture {
public:
    static constexpr std::size_t kMaxLines = 100;
    static constexpr std::size_t kMaxBytes = 16 * 1024;

    // Called once, on the capturing thread, with the cause, when a response exceeds the limits.
    using Overflow = std::function<void(const std::string& cause)>;
    // Called on the capturing thread with the value of each Location header line.
    using Redirect = std::function<void(const std::string& location)>;

    explicit ResponseLineCapture(std::vector<std::string>& lines, Overflow onOverflow = {},
                                 Redirect onRedirect = {});
    ~ResponseLineCapture();
    ResponseLineCapture(const ResponseLineCapture&) = delete;
    ResponseLineCapture& operator=(const ResponseLineCapture&) = delete;

    // Why the TLS connection failed ("An unexpected TLS packet was received."), or "".
    const std::string& tlsFailure() const { return tlsFailure_; }

    // Whether a capture lives on this thread.
    static bool active();
    // FFmpeg's log hook hands each message to the capture of its thread.
    static void collect(void* context, int level, const char* format, va_list args);

private:
    void addLine(const char* line);

    std::vector<std::string>& lines_;
    Overflow onOverflow_;
    Redirect onRedirect_;
    std::string tlsFailure_;
    std::size_t bytes_ = 0;        // of the current response's lines
    bool betweenResponses_ = true; // the last response's empty line came (or none began yet)
    bool overflowed_ = false;
    ResponseLineCapture* previous_;
};

} // namespace audio::detail
