#pragma once

// The recorder's start-up checks. (The process helpers, memory and restart arguments, are
// common/Process.h.)

#include <QString>

#include <functional>
#include <vector>

namespace engine {

struct ProblemaInicio {
    QString mensagem; // shown word for word
    bool sairJa;      // end at once; otherwise start-up completes and the program then ends
};

// What the sound layer must offer for the checks (the real one: SoundSystem's statics).
struct RecursosSom {
    std::function<bool()> versoesConferem;
    std::function<bool(const char*)> temDecodificador;
};

// The checks of start-up, in order: the encoder support (the "Encoders" folder), the FFmpeg
// libraries found at run time against those built with, the AAC, WMA and OPUS decoders, and the
// four encoder programs. The sound output's initialisation is checked by the caller.
std::vector<ProblemaInicio> VerificaAmbiente(const QString& pastaPrograma, const RecursosSom& som);

} // namespace engine
