/*
 * Reads the recorder's settings file from the program's folder. Each station's folder is rewritten
 * for a program started from a network share, and a relative folder is then anchored at the
 * settings file's folder.
 */
#include "PlayerSettings.h"

#include "common/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

namespace player {

namespace {
Q_LOGGING_CATEGORY(lcPlayer, "audivane.player")
}

QString networkFolder(const QString& folder, const QString& programPath) {
    // A double backslash anywhere in the program path counts as a share path. An empty folder
    // returns early, which also keeps folder.at(0) below from running on an empty string.
    if (folder.isEmpty() || !programPath.contains(QStringLiteral("\\\\"))) {
        return folder;
    }
    const QString rest = programPath.mid(2);
    const qsizetype slash = rest.indexOf(u'\\');
    // The server keeps its trailing backslash: rest "srv\share\p.exe" gives "srv\". With no
    // backslash, the whole rest is taken and no separator is added.
    const QString server = slash < 0 ? rest : rest.left(slash + 1);
    const QChar drive = folder.at(0);
    QString result = folder;
    // Every occurrence of the first character followed by ":\" is replaced, so a folder that does
    // not begin with a drive letter and a colon comes back unchanged.
    result.replace(QString(drive) + QStringLiteral(":\\"),
                   QStringLiteral("\\\\") + server + drive + QStringLiteral("\\"));
    return result;
}

PlayerSettings readSettings(const QString& programPath) {
    PlayerSettings settings;
    const QString path = QFileInfo(programPath).absoluteDir().filePath(QStringLiteral("Audivane.ini"));
    if (!QFileInfo(path).isFile()) {
        return settings;
    }
    const common::IniFile ini(path);
    settings.IdiomaConfig = ini.readInteger(QStringLiteral("System"), QStringLiteral("iIdioma"), -1);
    int count = ini.readInteger(QStringLiteral("URL"), QStringLiteral("noStreaming"), 0);
    // Larger counts are capped here, which bounds the loop below.
    if (count > MaxEstacoes) {
        qCWarning(lcPlayer).noquote() << "noStreaming" << count << "in" << path
                                      << "is not a station count; reading" << MaxEstacoes << "stations";
        count = MaxEstacoes;
    }
    for (int i = 0; i < count; ++i) {
        const QString folder =
            ini.readString(QStringLiteral("URL"), QStringLiteral("sLocal") + QString::number(i));
        // A relative folder lies under the settings file's folder, as for the recorder (not
        // under whatever folder the player was started from).
        QString resolved = networkFolder(folder, programPath);
        if (!resolved.isEmpty() && !QDir::isAbsolutePath(resolved))
            resolved = QDir::cleanPath(QFileInfo(path).absoluteDir().absoluteFilePath(resolved));
        settings.folders.append(resolved);
    }
    return settings;
}

} // namespace player
