#pragma once

// The recorder's start-up checks. (The process helpers, memory and restart arguments, are
// common/Process.h.)

#include <QString>

#include <functional>
#include <vector>

namespace engine {

struct StartupProblem {
    QString message; // shown word for word
    bool exitAtOnce; // otherwise start-up completes and the program then ends
};

// What the sound layer must offer for the checks (the real one: SoundSystem's statics).
struct SoundSupport {
    std::function<bool()> versionsMatch;
    std::function<bool(const char*)> hasDecoder;
};

// The checks of start-up, in order: the encoder support (the "Encoders" folder), the FFmpeg
// libraries found at run time against those built with, the AAC, WMA and OPUS decoders, and the
// four encoder programs. The sound output's initialisation is checked by the caller.
std::vector<StartupProblem> checkEnvironment(const QString& programFolder, const SoundSupport& sound);

} // namespace engine
