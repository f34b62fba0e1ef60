/*
 * Makes the missing recording folders of stations from index first onward, resolving relative
 * names under programFolder, and returns the paths it could not make.
 */
#include "config/RecordingFolders.h"

#include <QDir>
#include <QFileInfo>

namespace config {

QStringList CriaPastasGravacao(const StationList& cdsListaUrl, qsizetype first,
                               const QString& programFolder) {
    QStringList failed;
    const QDir base(programFolder);
    for (qsizetype i = std::max<qsizetype>(first, 0); i < cdsListaUrl.count(); ++i) {
        const QString local = cdsListaUrl.at(i).Local.trimmed();
        if (local.isEmpty())
            continue;
        const QString path = QDir::cleanPath(base.absoluteFilePath(local));
        if (QFileInfo(path).isDir())
            continue;
        // mkpath also creates missing parents. Blank names, existing folders and a negative first
        // (taken as 0) add nothing to the result.
        if (!QDir().mkpath(path))
            failed.append(path);
    }
    return failed;
}

} // namespace config
