#pragma once

#include "config/CancelFlag.h"

#include <QString>

#include <optional>

namespace config {

// The bit rate of a stream as FFmpeg's demuxer and parser see it (the container's or the
// codec's), for the addresses the quality probe does not take through the sound layer: MMS
// addresses (tried as mmsh, then mmst, as a media player rolls over) and addresses of AAC
// files. Reads at most a few hundred kilobytes; ends as soon as cancel is set. Any thread but
// the window's.
struct CodecBitrateResult {
    bool opened = false;
    std::optional<qint64> bitsPerSecond; // none when the stream opened but tells no bit rate
};
CodecBitrateResult codecBitrate(const QString& url, const CancelFlag& cancel);

// The addresses codecBitrate tries for one station address, in order.
QStringList codecBitrateAddresses(const QString& url);

} // namespace config
