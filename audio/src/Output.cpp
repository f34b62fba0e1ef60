#include "audio/Output.h"

#include "PortAudioOutput.h"
#include "SilentOutput.h"

namespace audio {

// Opens a PortAudio device unless forceSilent is set, and otherwise falls back to a silent output,
// so open never returns null.
std::unique_ptr<Output> Output::open(bool forceSilent, const LogCallback& log) {
    if (!forceSilent) {
        if (auto device = detail::PortAudioOutput::open(log)) {
            return device;
        }
        if (log) {
            log("No sound device: channels play into a silent output");
        }
    }
    return std::make_unique<detail::SilentOutput>();
}

} // namespace audio
