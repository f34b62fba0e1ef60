/*
 * A fixed-size ring buffer between one writer and one reader. Positions are 64-bit byte totals,
 * and the storage index is the position modulo the capacity. One mutex guards all state. A single
 * condition variable wakes both sides after any write, read, finish or close. close() ends both
 * sides, while finish() ends only the writing side.
 */
#include "DownloadBuffer.h"

#include <algorithm>
#include <cstring>

namespace audio::detail {

DownloadBuffer::DownloadBuffer(std::size_t capacity) : data_(capacity) {}

std::uint64_t DownloadBuffer::written() const {
    std::lock_guard lock(mutex_);
    return written_;
}

std::uint64_t DownloadBuffer::read() const {
    std::lock_guard lock(mutex_);
    return read_;
}

std::size_t DownloadBuffer::waitForSpace() {
    std::unique_lock lock(mutex_);
    // Blocks while the buffer is full. A close also releases the wait, and 0 then tells the writer
    // to stop.
    changed_.wait(lock, [this] { return closed_ || written_ - read_ < data_.size(); });
    return closed_ ? 0 : data_.size() - static_cast<std::size_t>(written_ - read_);
}

void DownloadBuffer::write(const char* data, std::size_t length) {
    {
        std::lock_guard lock(mutex_);
        // Bytes beyond the free space are not stored, so unread data is never overwritten.
        length = std::min(length, data_.size() - static_cast<std::size_t>(written_ - read_));
        for (std::size_t done = 0; done < length;) {
            const std::size_t at = static_cast<std::size_t>((written_ + done) % data_.size());
            // Copies in at most two pieces around the wrap. With capacity 8, written_ 6 and length
            // 4, it copies 2 bytes at 6, then 2 at 0.
            const std::size_t n = std::min(length - done, data_.size() - at);
            std::memcpy(data_.data() + at, data + done, n);
            done += n;
        }
        written_ += length;
    }
    changed_.notify_all(); // after the unlock: the reader woken does not wait for the mutex
}

void DownloadBuffer::finish() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

std::size_t DownloadBuffer::readSome(char* out, std::size_t length) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return closed_ || finished_ || written_ > read_; });
    if (closed_) {
        return 0;
    }
    // After finish() with nothing left, this clamps to 0, which signals the end of the stream.
    length = std::min(length, static_cast<std::size_t>(written_ - read_));
    for (std::size_t done = 0; done < length;) {
        const std::size_t at = static_cast<std::size_t>((read_ + done) % data_.size());
        const std::size_t n = std::min(length - done, data_.size() - at);
        std::memcpy(out + done, data_.data() + at, n);
        done += n;
    }
    read_ += length;
    lock.unlock();
    // Wakes a writer waiting in waitForSpace for the room just freed.
    changed_.notify_all();
    return length;
}

bool DownloadBuffer::hasData() const {
    std::lock_guard lock(mutex_);
    return written_ > read_;
}

void DownloadBuffer::waitForData() const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return closed_ || finished_ || written_ > read_; });
}

void DownloadBuffer::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

bool DownloadBuffer::finished() const {
    std::lock_guard lock(mutex_);
    // A closed buffer also counts as finished.
    return finished_ || closed_;
}

} // namespace audio::detail
