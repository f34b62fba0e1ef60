#pragma once

// The clean-up pass over the stations' recording folders: files past the retention, or tiny
// files left by a connection that failed right after its file was opened. Only the files of the
// folder itself are considered: sub-folders and hidden files (names beginning with ".") are
// never touched, and backup folders are never passed in.

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

namespace storage {

constexpr qint64 TamanhoArquivoPequeno = 2048;

struct ResultadoLimpeza {
    QStringList apagados;    // full paths deleted
    QStringList naoApagados; // deletions that failed (tried again at the next pass)
    QStringList ilegiveis;   // files whose age could not be read: skipped
};

// apenasPequenos false: deletes every file whose last modification (at two-second precision)
// is at least diasGravar whole days before agora. true: deletes every file of at most 2048
// bytes. Paths in emUso (files an encoder is writing) are never deleted: on this system a
// file being written can be unlinked, and its recording would be lost.
ResultadoLimpeza LimpaPastasGravacao(const QStringList& pastas, bool apenasPequenos, int diasGravar,
                                     const QDateTime& agora, const QSet<QString>& emUso = {});

// The developer's "delete every file" action: every file the clean-up would consider, whatever
// its age or size, except the files in use.
ResultadoLimpeza ExcluiTodosArquivos(const QStringList& pastas, const QSet<QString>& emUso = {});

} // namespace storage
