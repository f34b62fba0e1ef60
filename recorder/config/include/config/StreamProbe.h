#pragma once

#include "config/CancelFlag.h"

#include <QString>

#include <chrono>

namespace audio {
class SoundSystem;
}

namespace config {

// The quality probe of a station's stream: connects once through the sound layer to learn the
// stream's bitrate (its "icy-br:" header) and sample rate (the decoder's), so that a new
// station records at the stream's own quality. The window runs it on a WorkerTask behind its
// busy display ("Verificando Streaming...") and asks the operator what to do when nothing
// opened.

struct ProbeOptions {
    // The whole probe, both ways of opening included; then it counts as not opened.
    std::chrono::milliseconds timeLimit{20000};
};

struct ProbeResult {
    enum class Outcome {
        Opened,    // the stream opened: sRetornoBitrate and sRetornoFrequencia as found
        NotOpened, // nothing opened (refused, not a stream, the time limit): ask the operator
        Cancelled, // the caller cancelled
    };
    Outcome outcome = Outcome::NotOpened;
    QString sRetornoBitrate;    // the text after "icy-br:", as sent; empty when none
    QString sRetornoFrequencia; // the decoder's rate in Hz; empty when none or not taken
    QString kind;               // ClassificaEndereco of the address
};

// Blocking; any thread but the window's. Opens the address as an internet stream, and when
// that fails through the HLS reader; takes the first header line (response headers, else ICY
// headers) whose first seven characters are exactly "icy-br:", and the decoded sample rate;
// frees the stream. Addresses the probe treats apart (ClassificaEndereco "MMS" or "AAC") are
// read by FFmpeg instead (codecBitrate), and only their bit rate is taken, in kbit/s:
// sRetornoFrequencia stays empty and the station keeps its sample rate.
ProbeResult VerificaStreaming(audio::SoundSystem& som, const QString& url, const ProbeOptions& options = {},
                              const CancelFlag& cancel = {});

// What the station's fields take from a probe (Bitrate from AjustaBitrate, Samplerate from
// samplerateChoice; an empty Samplerate leaves the field as it was).
struct ProbedQuality {
    QString Bitrate;
    QString Samplerate;
};
// For Opened.
ProbedQuality probedQuality(const ProbeResult& result);
// For NotOpened when the operator answers Yes to saving anyway: "32" and "32000".
ProbedQuality fallbackQuality();

} // namespace config
