#include "storage/EspacoDisco.h"

#include <QFile>

#include <cfenv>
#include <cmath>
#include <sys/statvfs.h>

namespace storage {

QString LeituraDisco::textoLivre() const {
    return QString::number(livreMB) + QStringLiteral(" MB");
}

QString LeituraDisco::textoOcupado() const {
    return QString::number(totalMB - livreMB) + QStringLiteral(" MB");
}

QString LeituraDisco::textoBarra(const QString& legenda) const {
    return legenda + QStringLiteral(": ") + QString::number(percentual) + QStringLiteral("%");
}

std::optional<LeituraDisco> CalculaDisco(qint64 livreBytes, qint64 totalBytes) {
    // Negative sizes (a drive that cannot be measured) count as 0 MB.
    const auto mb = [](qint64 b) {
        return static_cast<qint32>(b < 0 ? 0 : b / 1024 / 1024);
    };
    LeituraDisco r;
    r.livreMB = mb(livreBytes);
    r.totalMB = mb(totalBytes);
    if (r.totalMB <= 0)
        return std::nullopt;
    const double share = static_cast<double>(r.totalMB - r.livreMB) / r.totalMB * 100.0;
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST); // halves go to the even neighbour
    r.percentual = static_cast<int>(std::nearbyint(share));
    std::fesetround(mode);
    return r;
}

std::optional<LeituraDisco> LeDisco(const QString& pasta) {
    const QString p = pasta.trimmed();
    if (p.isEmpty())
        return std::nullopt;
    // The folder's own file system, asked directly: no mount table is read, so this also works
    // where the table does not show the root (a chroot, some containers).
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(p).constData(), &fs) != 0)
        return std::nullopt;
    const auto bytes = [&fs](fsblkcnt_t blocos) {
        return static_cast<qint64>(blocos) * static_cast<qint64>(fs.f_frsize);
    };
    // f_bavail: the blocks the recorder's user may use, as "free to the caller" means.
    return CalculaDisco(bytes(fs.f_bavail), bytes(fs.f_blocks));
}

} // namespace storage
