/*
 * Walks each distinct recording folder once and sorts every entry by lstat into one of four
 * groups. Sub-folders are skipped; symbolic links and special files are left and reported;
 * unreadable recordings are skipped and reported; readable recordings are passed to a per-mode
 * predicate. LimpaPastasGravacao and ExcluiTodosArquivos differ only in that predicate and in
 * their log label. Files in emUso are spared before the predicate is asked. The result lists what
 * was deleted, what failed and what was left.
 */
#include "storage/LimpezaPastas.h"

#include "common/RecordingName.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <cerrno>
#include <sys/stat.h>

namespace storage {

namespace {

Q_LOGGING_CATEGORY(lcStorage, "audivane.storage")

// Modification times are compared at the two-second steps that recording disks used to keep.
QDateTime aDoisSegundos(const QDateTime& t) {
    const qint64 ms = t.toMSecsSinceEpoch();
    // The double modulo keeps the remainder positive before the epoch too, so times always move
    // down: 5300 ms becomes 4000 and -500 becomes -2000.
    return QDateTime::fromMSecsSinceEpoch(ms - (((ms % 2000) + 2000) % 2000));
}

// One entry of a folder as lstat sees it: the entry itself, never what a link points at.
struct Entry {
    enum class Kind { File, Link, Folder, Special, Unreadable };
    Kind kind = Kind::Unreadable;
    qint64 size = 0;
    QDateTime modified;
    int error = 0;
};

Entry inspect(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return Entry{Entry::Kind::Unreadable, 0, {}, errno};
    Entry e;
    e.size = st.st_size;
    e.modified = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(st.st_mtim.tv_sec) * 1000 +
                                                st.st_mtim.tv_nsec / 1'000'000);
    if (S_ISLNK(st.st_mode))
        e.kind = Entry::Kind::Link;
    else if (S_ISDIR(st.st_mode))
        e.kind = Entry::Kind::Folder;
    else if (S_ISREG(st.st_mode))
        e.kind = Entry::Kind::File;
    else
        e.kind = Entry::Kind::Special;
    return e;
}

// The walk shared by the clean-up modes: `apagar` decides for each readable recording not in use.
ResultadoLimpeza passa(const QString& what, const QStringList& pastas, const QSet<QString>& emUso,
                       const AfterListing& afterListing, const std::function<bool(const Entry&)>& apagar) {
    ResultadoLimpeza r;
    QSet<QString> vistas;
    for (const QString& bruto : pastas) {
        const QString pasta = bruto.trimmed();
        if (pasta.isEmpty())
            continue;
        const QDir dir(pasta);
        // Two stations sharing one folder: it is cleaned, and its other files counted, once.
        const QString chave = QDir::cleanPath(dir.absolutePath());
        if (vistas.contains(chave))
            continue;
        vistas.insert(chave);
        // Links, dangling ones too, and special files are listed so that they can be told apart;
        // no QDir::Hidden: names beginning with "." stay out.
        const QStringList nomes =
            dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        if (afterListing)
            afterListing(pasta);
        for (const QString& nome : nomes) {
            const QString caminho = QDir::cleanPath(dir.absoluteFilePath(nome));
            const Entry e = inspect(caminho);
            if (e.kind == Entry::Kind::Folder)
                continue;
            if (e.kind == Entry::Kind::Link) {
                r.symlinks << caminho;
                qCWarning(lcStorage).noquote() << what << "left the symbolic link" << caminho << "->"
                                               << QFile::symLinkTarget(caminho) << "alone";
                continue;
            }
            if (e.kind == Entry::Kind::Special || !common::isRecordingName(nome)) {
                // The link test runs before this one, so a link of any name goes to symlinks, not
                // here. A special file is counted here even when it has a recording's name. An
                // entry that could not be read is also counted here when its name is not a
                // recording's. The map key is the trimmed text of the first spelling of the
                // folder.
                ++r.otherFiles[pasta];
                continue;
            }
            if (e.kind == Entry::Kind::Unreadable) {
                r.ilegiveis << caminho;
                qCInfo(lcStorage).noquote()
                    << what << "skipped" << caminho + QStringLiteral(":") << qt_error_string(e.error);
                continue;
            }
            // emUso is matched against the cleaned absolute path, so its entries must be given in
            // that form. The predicate is never asked about a file in use.
            if (emUso.contains(caminho) || !apagar(e))
                continue;
            // A failed removal is only recorded, and the pass goes on with the next entry.
            if (QFile::remove(caminho))
                r.apagados << caminho;
            else
                r.naoApagados << caminho;
        }
    }
    if (!r.otherFiles.isEmpty()) {
        QStringList onde;
        // QMap iterates in key order, so the folders appear sorted in the single summary line.
        for (auto it = r.otherFiles.cbegin(); it != r.otherFiles.cend(); ++it)
            onde << it.key() + QStringLiteral(" (") + QString::number(it.value()) + QLatin1Char(')');
        qCInfo(lcStorage).noquote() << what << "left" << r.otherFileCount()
                                    << "files that are not recordings:" << onde.join(QStringLiteral(", "));
    }
    return r;
}

} // namespace

int ResultadoLimpeza::otherFileCount() const {
    int n = 0;
    for (const int c : otherFiles)
        n += c;
    return n;
}

ResultadoLimpeza LimpaPastasGravacao(const QStringList& pastas, bool apenasPequenos, int diasGravar,
                                     const QDateTime& agora, const QSet<QString>& emUso,
                                     const AfterListing& afterListing) {
    if (apenasPequenos)
        return passa(QStringLiteral("tiny-file pass"), pastas, emUso, afterListing,
                     [](const Entry& e) { return e.size <= TamanhoArquivoPequeno; });
    // For example, with diasGravar 30, a file modified exactly 30 days before agora is at or
    // before limite after rounding down to two seconds, so it is deleted. A file 29 days 23 hours
    // old stays.
    const QDateTime limite = agora.addMSecs(-static_cast<qint64>(diasGravar) * 86'400'000);
    return passa(QStringLiteral("retention pass"), pastas, emUso, afterListing,
                 [&limite](const Entry& e) { return limite >= aDoisSegundos(e.modified); });
}

ResultadoLimpeza ExcluiTodosArquivos(const QStringList& pastas, const QSet<QString>& emUso) {
    return passa(QStringLiteral("delete-all action"), pastas, emUso, {}, [](const Entry&) { return true; });
}

} // namespace storage
