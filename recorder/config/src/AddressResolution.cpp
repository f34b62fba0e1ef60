#include "config/AddressResolution.h"

#include "config/PlaylistReaders.h"
#include "config/StreamAddressKind.h"

#include <QDir>
#include <QFile>

namespace config {

namespace {

QStringList readEntries(const QString& upperExtension, const QStringList& lines) {
    if (upperExtension == QLatin1String("M3U"))
        return LeListaM3U(lines);
    if (upperExtension == QLatin1String("WMX"))
        return LeListaWMX(lines);
    return LeListaASX(lines);
}

Resolution failed(const QString& Caminho, const QString& error, const ResolutionOptions& options) {
    if (options.errorLog) {
        options.errorLog->GravaLogErro(QStringLiteral("Audivane"), QString(), error,
                                       QStringLiteral("ResolveEnderecoStreaming"), QString());
    }
    return {Resolution::Outcome::Failed, Caminho, error};
}

} // namespace

bool needsResolution(const QString& Caminho) {
    if (!Caminho.startsWith(QLatin1String("http://")))
        return false;
    const QString extension = playlistExtension(Caminho).toUpper();
    return extension == QLatin1String("M3U") || extension == QLatin1String("WMX") ||
           extension == QLatin1String("ASX");
}

namespace {

Resolution resolve(const QString& Caminho, const ResolutionOptions& options, const CancelFlag& cancel) {
    if (!needsResolution(Caminho))
        return {Resolution::Outcome::Unchanged, Caminho, {}};
    // The extension is three letters here (in the case typed), so the file name is safe.
    const QString extension = playlistExtension(Caminho);
    const QString temporaryFile =
        QDir(options.programFolder).filePath(QStringLiteral("ListaTemporaria.") + extension);
    // A file left by an earlier failure must never be read in place of this download.
    QFile::remove(temporaryFile);

    const DownloadResult download = downloadPlaylist(Caminho, options.limits, cancel);
    if (download.cancelled)
        return {Resolution::Outcome::Cancelled, Caminho, download.error};
    if (!download.ok)
        return failed(Caminho, download.error, options);
    // The playlist is kept under its usual name while it is read; reading goes on from memory
    // when the folder cannot be written.
    {
        QFile file(temporaryFile);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(download.body);
    }
    const QStringList entries = readEntries(extension.toUpper(), playlistLines(download.body));
    QFile::remove(temporaryFile);

    // MMS entries are left for an http or https one: the recorder cannot record them.
    bool onlyMms = false;
    for (const QString& entry : entries) {
        const QString address = entry.trimmed();
        if (!isStreamAddress(address))
            continue;
        if (!isMmsAddress(address))
            return {Resolution::Outcome::Resolved, address, {}};
        onlyMms = true;
    }
    if (onlyMms)
        return failed(
            Caminho,
            QStringLiteral("A lista de reprodução só tem endereços MMS, que não podem ser gravados: ") +
                Caminho,
            options);
    const QString first = entries.isEmpty() ? QString() : entries.first().left(200);
    return failed(Caminho,
                  entries.isEmpty()
                      ? QStringLiteral("A lista de reprodução não tem endereço: ") + Caminho
                      : QStringLiteral("A lista de reprodução não tem endereço de streaming: ") + Caminho +
                            QStringLiteral(" (primeira entrada: \"") + first + QStringLiteral("\")"),
                  options);
}

} // namespace

Resolution ResolveEnderecoStreaming(const QString& Caminho, const ResolutionOptions& options,
                                    const CancelFlag& cancel) {
    // It runs on a worker of its own: nothing may escape it.
    try {
        return resolve(Caminho, options, cancel);
    } catch (const std::exception& e) {
        return failed(Caminho, QString::fromLocal8Bit(e.what()), options);
    } catch (...) {
        return failed(Caminho, QStringLiteral("Falha inesperada ao resolver ") + Caminho, options);
    }
}

} // namespace config
