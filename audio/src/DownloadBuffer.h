#pragma once

// The bytes a stream's download has received and its demuxer has not read yet: one writer
// (the download thread), one reader (the decode thread). Positions count bytes since the
// stream began: written() - read() is what is buffered, never more than capacity().

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace audio::detail {

class DownloadBuffer {
public:
    explicit DownloadBuffer(std::size_t capacity);

    std::size_t capacity() const { return data_.size(); }
    std::uint64_t written() const;
    std::uint64_t read() const;

    // Download thread: waits until there is room for at least one byte, or the buffer was
    // closed. Returns the free space (0 when closed).
    std::size_t waitForSpace();
    // Download thread: appends; never more than waitForSpace() returned.
    void write(const char* data, std::size_t length);
    // Download thread: no more data will come.
    void finish();

    // Decode thread: waits for data; returns the bytes copied, 0 at the end of the stream
    // (finished and drained, or closed).
    std::size_t readSome(char* out, std::size_t length);
    // Decode thread: whether readSome would return without waiting.
    bool hasData() const;
    // Decode thread: waits until data came or the stream ended.
    void waitForData() const;

    // Any thread: wakes and ends both sides at once (the channel is freed).
    void close();
    bool finished() const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<char> data_;
    std::uint64_t written_ = 0; // guarded by mutex_
    std::uint64_t read_ = 0;    // guarded by mutex_
    bool finished_ = false;     // guarded by mutex_
    bool closed_ = false;       // guarded by mutex_
};

} // namespace audio::detail
