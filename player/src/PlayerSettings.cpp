#include "PlayerSettings.h"

namespace player {

QString networkFolder(const QString& folder, const QString& programPath) {
    if (folder.isEmpty() || !programPath.contains(QStringLiteral("\\\\"))) {
        return folder;
    }
    const QString rest = programPath.mid(2);
    const qsizetype slash = rest.indexOf(u'\\');
    const QString server = slash < 0 ? rest : rest.left(slash + 1);
    const QChar drive = folder.at(0);
    QString result = folder;
    result.replace(QString(drive) + QStringLiteral(":\\"),
                   QStringLiteral("\\\\") + server + drive + QStringLiteral("\\"));
    return result;
}

} // namespace player
