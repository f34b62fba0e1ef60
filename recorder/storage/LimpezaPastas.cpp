#include "storage/LimpezaPastas.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace storage {

namespace {

// Modification times are compared at the two-second steps that recording disks used to keep.
QDateTime aDoisSegundos(const QDateTime& t) {
    const qint64 ms = t.toMSecsSinceEpoch();
    return QDateTime::fromMSecsSinceEpoch(ms - (((ms % 2000) + 2000) % 2000));
}

} // namespace

ResultadoLimpeza LimpaPastasGravacao(const QStringList& pastas, bool apenasPequenos, int diasGravar,
                                     const QDateTime& agora, const QSet<QString>& emUso) {
    ResultadoLimpeza r;
    const QDateTime limite = agora.addMSecs(-static_cast<qint64>(diasGravar) * 86'400'000);
    for (const QString& bruto : pastas) {
        const QString pasta = bruto.trimmed();
        if (pasta.isEmpty())
            continue;
        const QDir dir(pasta);
        // No QDir::Hidden and no QDir::System: hidden names and dangling links stay out.
        const QFileInfoList arquivos = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& info : arquivos) {
            const QString caminho = QDir::cleanPath(dir.absoluteFilePath(info.fileName()));
            if (emUso.contains(caminho))
                continue;
            QFileInfo atual(caminho);
            atual.setCaching(false);
            if (!atual.exists()) {
                r.ilegiveis << caminho;
                continue;
            }
            bool apagar = false;
            if (apenasPequenos) {
                apagar = atual.size() <= TamanhoArquivoPequeno;
            } else {
                const QDateTime modificado = atual.lastModified();
                if (!modificado.isValid()) {
                    r.ilegiveis << caminho;
                    continue;
                }
                apagar = limite >= aDoisSegundos(modificado);
            }
            if (!apagar)
                continue;
            if (QFile::remove(caminho))
                r.apagados << caminho;
            else
                r.naoApagados << caminho;
        }
    }
    return r;
}

ResultadoLimpeza ExcluiTodosArquivos(const QStringList& pastas, const QSet<QString>& emUso) {
    ResultadoLimpeza r;
    for (const QString& bruto : pastas) {
        const QString pasta = bruto.trimmed();
        if (pasta.isEmpty())
            continue;
        const QDir dir(pasta);
        for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString caminho = QDir::cleanPath(dir.absoluteFilePath(info.fileName()));
            if (emUso.contains(caminho))
                continue;
            (QFile::remove(caminho) ? r.apagados : r.naoApagados) << caminho;
        }
    }
    return r;
}

} // namespace storage
