#pragma once

// Copy mode (setting "sCopiaDireta" = "S"): a file is the stream's own frames, not a second
// encoding, when the stream already is what its station asks for: the codec of its format
// ("MP3" → mp3, "OGG" → vorbis, "OPUS" → opus, "AAC" → aac), its sample rate, and its bit rate
// (MP3: the frames' rate, constant; Vorbis: the nominal rate of its headers, else "icy-br";
// Opus and AAC: "icy-br"). Made at
// every file start, so a station whose stream changes is encoded from its next file, and copied
// again once it matches. Formats not listed by CodecCopiado are always encoded.

#include "audio/SoundSystem.h"

#include <QString>

#include <optional>

namespace engine {

// The codec a file of this format is copied from ("MP3" → "mp3", "OGG" → "vorbis", "OPUS" →
// "opus", "AAC" → "aac"); empty for any other format, which is always encoded.
QString CodecCopiado(const QString& formato);

struct DecisaoCopia {
    bool copia = false;
    QString descricao; // what the stream is, or why it is not copied, for the log
};

// Whether the file of a station (format, bit rate and sample rate as stored) is copied from a
// stream that is `stream` (nullopt: not known).
DecisaoCopia DecideCopia(const QString& formato, const QString& bitrate, const QString& samplerate,
                         const std::optional<audio::StreamFormat>& stream);

} // namespace engine
