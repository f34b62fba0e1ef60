#pragma once

// The clean-up pass over the stations' recording folders: recordings past the retention, or tiny
// recordings left by a connection that failed right after its file was opened. Only the
// recorder's own recording names (common/RecordingName.h) are ever deleted, so that a folder
// shared with anything else loses nothing: other files are left alone and counted, symbolic
// links are left alone whatever their names (never followed), sub-folders are never entered,
// hidden files (names beginning with ".") are never looked at. Backup folders are never passed in.
//
// Each pass writes to the log (category "audivane.storage"): one line for the other files left
// in the folders, one line per symbolic link, one line per recording it could not read.

#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace storage {

constexpr qint64 TamanhoArquivoPequeno = 2048;

struct ResultadoLimpeza {
    QStringList apagados;          // full paths deleted
    QStringList naoApagados;       // deletions that failed (tried again at the next pass)
    QStringList ilegiveis;         // recordings whose age or size could not be read: skipped
    QStringList symlinks;          // symbolic links in the folders (full paths): left alone
    QMap<QString, int> otherFiles; // folder -> how many files not named as recordings were left

    int otherFileCount() const;
};

// Called after a folder has been listed and before its entries are read (tests stand for a file
// that vanishes meanwhile).
using AfterListing = std::function<void(const QString& pasta)>;

// apenasPequenos false: deletes every recording whose last modification (at two-second
// precision) is at least diasGravar whole days before agora. true: deletes every recording of at
// most 2048 bytes. Paths in emUso (files an encoder is writing) are never deleted: on this system
// a file being written can be unlinked, and its recording would be lost. A recording that cannot
// be read (gone since the listing, unreadable) is skipped; the pass goes on.
ResultadoLimpeza LimpaPastasGravacao(const QStringList& pastas, bool apenasPequenos, int diasGravar,
                                     const QDateTime& agora, const QSet<QString>& emUso = {},
                                     const AfterListing& afterListing = {});

// The developer's "delete every file" action: every recording of the folders, whatever its age or
// size, except the files in use; the other files, links and sub-folders stay, as in the pass.
ResultadoLimpeza ExcluiTodosArquivos(const QStringList& pastas, const QSet<QString>& emUso = {});

} // namespace storage
