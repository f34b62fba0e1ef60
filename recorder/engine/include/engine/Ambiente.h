#pragma once

// The recorder's process: its start-up checks, its memory use and the arguments of a restart.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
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

// Resident memory of this process in KiB (the working set), empty when it cannot be read.
std::optional<std::int64_t> MemoriaResidenteKiB();

// The allocator set up for a process that runs for weeks while threads come and go (each file's
// encoder feed, each reopened station): few arenas, and large buffers given back when freed
// rather than kept. Without it the freed memory stays spread over up to 8 arenas per core and
// the resident memory creeps up for days. Call first thing in main(), before any thread starts.
void PreparaAlocador();

// Returns the free pages of the process's heap to the system (after each rotation of all
// stations: the files' cut frees sound buffers of many sizes).
void DevolveMemoriaLivre();

// The arguments of the restart after the memory watchdog: the same ones plus "S" (once).
QStringList ArgumentosReinicio(const QStringList& argumentos);

// "S" only when the arguments (without the program) are exactly the single "S"; "N" otherwise.
QString ParametroInicial(const QStringList& argumentos);

} // namespace engine
