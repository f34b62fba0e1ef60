#include "storage/EspacoDisco.h"

#include <QStorageInfo>

#include <cfenv>
#include <cmath>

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
    const QStorageInfo info(p);
    if (!info.isValid() || !info.isReady())
        return std::nullopt;
    return CalculaDisco(info.bytesAvailable(), info.bytesTotal());
}

} // namespace storage
