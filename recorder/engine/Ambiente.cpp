/*
 * Collects the problems found at startup, each with a message and a flag that only the
 * wrong-library-version problem sets: a missing Encoders folder, a sound library whose versions do
 * not match, missing AAC, WMA or OPUS decoders, and missing encoder programs. The sound checks go
 * through optional callbacks, and a version mismatch returns at once without checking the plug-ins
 * or encoders.
 */
#include "engine/Ambiente.h"

#include "engine/ComandoEncoder.h"

#include <QDir>
#include <QFileInfo>

namespace engine {

std::vector<StartupProblem> checkEnvironment(const QString& programFolder, const SoundSupport& sound) {
    std::vector<StartupProblem> problems;
    // Only the Encoders folder's existence is checked here; each encoder program is checked below.
    if (!QDir(programFolder + QStringLiteral("/Encoders")).exists()) {
        problems.push_back({QStringLiteral("Não é possível carregar a biblioteca bassenc.dll"), false});
    }
    // An unset callback skips the check, so the versions are then taken as matching.
    if (sound.versionsMatch && !sound.versionsMatch()) {
        problems.push_back({QStringLiteral("Uma versão incorreta do BASS.DLL foi carregado"), true});
        // Only the Encoders problem, if found, comes back with this one.
        return problems;
    }
    const struct {
        const char* decoder;
        const char* message;
    } plugins[] = {
        {"aac", "Não é possível carregar o plug-in AAC, bass_aac.dll não está presente!"},
        {"wmav2", "Não é possível carregar o plug-in WMA, basswma.dll não está presente!"},
        {"opus", "Não é possível carregar o plug-in OPUS, bassopus.dll não está presente!"},
    };
    for (const auto& plugin : plugins) {
        // Without hasDecoder no decoder problem is ever reported.
        if (sound.hasDecoder && !sound.hasDecoder(plugin.decoder)) {
            problems.push_back({QString::fromUtf8(plugin.message), false});
        }
    }
    const CaminhosEncoder paths = CaminhosEncoder::NaPasta(programFolder);
    const std::pair<QString, const char*> encoders[] = {
        {paths.CaminhoLame, "Não é possível carregar o encoder lame.exe"},
        {paths.CaminhoOggenc, "Não é possível carregar o encoder oggenc2.exe"},
        {paths.CaminhoOpusenc, "Não é possível carregar o encoder opusenc.exe"},
        {paths.CaminhoFdkaac, "Não é possível carregar o encoder fdkaac.exe"},
    };
    for (const auto& [path, message] : encoders) {
        // isFile also fails for a folder at that path, so it is reported as a missing encoder.
        if (!QFileInfo(path).isFile()) {
            problems.push_back({QString::fromUtf8(message), false});
        }
    }
    return problems;
}

} // namespace engine
