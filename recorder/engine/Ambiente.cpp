#include "engine/Ambiente.h"

#include "engine/ComandoEncoder.h"

#include <QDir>
#include <QFileInfo>

namespace engine {

std::vector<ProblemaInicio> VerificaAmbiente(const QString& pastaPrograma, const RecursosSom& som) {
    std::vector<ProblemaInicio> r;
    if (!QDir(pastaPrograma + QStringLiteral("/Encoders")).exists())
        r.push_back({QStringLiteral("Não é possível carregar a biblioteca bassenc.dll"), false});
    if (som.versoesConferem && !som.versoesConferem()) {
        r.push_back({QStringLiteral("Uma versão incorreta do BASS.DLL foi carregado"), true});
        return r;
    }
    const struct {
        const char* decodificador;
        const char* mensagem;
    } plugins[] = {
        {"aac", "Não é possível carregar o plug-in AAC, bass_aac.dll não está presente!"},
        {"wmav2", "Não é possível carregar o plug-in WMA, basswma.dll não está presente!"},
        {"opus", "Não é possível carregar o plug-in OPUS, bassopus.dll não está presente!"},
    };
    for (const auto& p : plugins)
        if (som.temDecodificador && !som.temDecodificador(p.decodificador))
            r.push_back({QString::fromUtf8(p.mensagem), false});
    const CaminhosEncoder c = CaminhosEncoder::NaPasta(pastaPrograma);
    const std::pair<QString, const char*> encoders[] = {
        {c.CaminhoLame, "Não é possível carregar o encoder lame.exe"},
        {c.CaminhoOggenc, "Não é possível carregar o encoder oggenc2.exe"},
        {c.CaminhoOpusenc, "Não é possível carregar o encoder opusenc.exe"},
        {c.CaminhoFdkaac, "Não é possível carregar o encoder fdkaac.exe"},
    };
    for (const auto& [caminho, mensagem] : encoders)
        if (!QFileInfo(caminho).isFile())
            r.push_back({QString::fromUtf8(mensagem), false});
    return r;
}

} // namespace engine
