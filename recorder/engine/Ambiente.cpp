#include "engine/Ambiente.h"

#include "engine/ComandoEncoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef __GLIBC__
#include <malloc.h>
#endif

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

void PreparaAlocador() {
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 2);
    // Fixed thresholds: glibc otherwise raises them each time a large buffer is freed, after
    // which such buffers come from the arenas and their memory stays there.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
#endif
}

void DevolveMemoriaLivre() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

std::optional<std::int64_t> MemoriaResidenteKiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Files of /proc report no size: read them whole.
    for (const QByteArray& linha : f.readAll().split('\n')) {
        if (!linha.startsWith("VmRSS:"))
            continue;
        const QList<QByteArray> partes = linha.mid(6).simplified().split(' ');
        bool ok = false;
        const qint64 kib = partes.value(0).toLongLong(&ok);
        return ok ? std::optional<std::int64_t>(kib) : std::nullopt;
    }
    return std::nullopt;
}

QStringList ArgumentosReinicio(const QStringList& argumentos) {
    QStringList r = argumentos;
    if (!r.contains(QStringLiteral("S")))
        r << QStringLiteral("S");
    return r;
}

QString ParametroInicial(const QStringList& argumentos) {
    return argumentos.size() == 1 && argumentos.front() == QLatin1String("S") ? QStringLiteral("S")
                                                                              : QStringLiteral("N");
}

} // namespace engine
