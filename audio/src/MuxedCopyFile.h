#pragma once

// What the copies written through one of libavformat's muxers share (Ogg, MP4): the output
// made under a name that must not exist yet, one audio stream, every packet stamped from the
// file's own running time, put on disk at every flush, and the close.

#include "CopyFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace audio::detail {

class MuxedCopyFile : public CopyFile {
public:
    // Takes out, whose header has been written (startMuxerOutput).
    MuxedCopyFile(AVFormatContext* out, AVRational inputTimeBase, std::string path)
        : out_(out), inputTimeBase_(inputTimeBase), path_(std::move(path)) {}
    ~MuxedCopyFile() override { finish(); }
    MuxedCopyFile(const MuxedCopyFile&) = delete;
    MuxedCopyFile& operator=(const MuxedCopyFile&) = delete;

    bool flush() final;
    bool finish() final;
    std::uint64_t framesLeftOut() const final { return leftOut_; }

protected:
    bool isOpen() const { return out_ != nullptr; }
    // A packet that is no whole frame: left out, counted.
    void leaveOut() { ++leftOut_; }
    const AVStream& outputStream() const { return *out_->streams[0]; }
    AVRational inputTimeBase() const { return inputTimeBase_; }
    // Writes p (taken and freed) at the file's running time, lasting duration in the output
    // stream's time base, into the output's buffer. False on a write failure.
    bool writeStamped(AVPacket* p, std::int64_t duration);

private:
    AVFormatContext* out_;
    const AVRational inputTimeBase_;
    const std::string path_;
    std::int64_t next_ = 0;
    std::uint64_t written_ = 0;
    std::uint64_t leftOut_ = 0;
};

// Creates path (never over an existing file) and an output for the named muxer; nullptr, with
// the cause in why, lastError() set and nothing left on disk, when it cannot.
AVFormatContext* createMuxerOutput(const char* muxer, const std::string& muxerName, const std::string& path,
                                   std::string& why);

// Gives up an output made by createMuxerOutput: closed, freed, its file removed; the cause in why
// and lastError() set to ErrorCreate.
void abandonMuxerOutput(AVFormatContext* out, const std::string& path, const std::string& cause,
                        std::string& why);

// Opens the file of an output whose stream is set up and writes its header with one muxer
// option; on failure the output is abandoned (abandonMuxerOutput) and false returned.
bool startMuxerOutput(AVFormatContext* out, const std::string& path, const char* optionName,
                      const char* optionValue, const std::string& headerName, std::string& why);

} // namespace audio::detail
