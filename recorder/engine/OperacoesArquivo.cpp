#include "engine/OperacoesArquivo.h"

#include "engine/ArquivoGravacao.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace engine {

ResultadoRenomeia RenomeiaSemSubstituir(const QString& de, const QString& para) {
    const QByteArray a = QFile::encodeName(de);
    const QByteArray b = QFile::encodeName(para);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return ResultadoRenomeia::Ok;
    if (errno == EEXIST)
        return ResultadoRenomeia::Existe;
    if (errno != EINVAL && errno != ENOSYS)
        return ResultadoRenomeia::Falhou;
    // A file system without the no-replace flag: a hard link fails on an existing name too.
    if (::link(a.constData(), b.constData()) != 0)
        return errno == EEXIST ? ResultadoRenomeia::Existe : ResultadoRenomeia::Falhou;
    ::unlink(a.constData());
    return ResultadoRenomeia::Ok;
}

ResultadoRenomeia RenomeiaParaNomeFinal(const QString& de, const QString& final, QString& dado) {
    const qsizetype ponto = final.lastIndexOf(QLatin1Char('.'));
    const bool temExtensao = ponto > final.lastIndexOf(QLatin1Char('/'));
    const QString base = temExtensao ? final.left(ponto) : final;
    const QString extensao = temExtensao ? final.mid(ponto) : QString();
    // Enough tries for any real burst of collisions; the loop ends on a file system that refuses.
    for (int n = 1; n <= 1000; ++n) {
        const QString nome = n == 1 ? final : base + QLatin1Char('-') + QString::number(n) + extensao;
        const auto r = RenomeiaSemSubstituir(de, nome);
        if (r == ResultadoRenomeia::Ok)
            dado = nome;
        if (r != ResultadoRenomeia::Existe)
            return r;
    }
    return ResultadoRenomeia::Existe;
}

ResultadoRenomeia CopiaParaBackup(const QString& arquivo, const QString& pastaBackup) {
    const QString nome = QFileInfo(arquivo).fileName();
    const QString destino = PastaSemSeparador(pastaBackup) + QLatin1Char('/') + nome;
    if (QFileInfo::exists(destino))
        return ResultadoRenomeia::Existe;
    const QString temporario =
        PastaSemSeparador(pastaBackup) + QStringLiteral("/.") + nome + QStringLiteral(".copia");
    QFile::remove(temporario); // a leftover of an interrupted copy
    if (!QFile::copy(arquivo, temporario))
        return ResultadoRenomeia::Falhou;
    const auto r = RenomeiaSemSubstituir(temporario, destino);
    if (r != ResultadoRenomeia::Ok)
        QFile::remove(temporario);
    return r;
}

QList<ArquivoProvisorio> ProcuraProvisorios(const QString& pasta) {
    QList<ArquivoProvisorio> r;
    const QDir dir(pasta.trimmed());
    if (pasta.trimmed().isEmpty() || !dir.exists())
        return r;
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString inicio = StampProvisorio(info.fileName());
        if (inicio.isEmpty())
            continue;
        r.append({QDir::cleanPath(info.absoluteFilePath()), inicio, info.lastModified()});
    }
    return r;
}

} // namespace engine
