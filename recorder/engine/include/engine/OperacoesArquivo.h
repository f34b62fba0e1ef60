#pragma once

// File operations that never replace or truncate a recording.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace engine {

enum class ResultadoRenomeia { Ok, Existe, Falhou };

// Renames without ever replacing an existing file (Linux's plain rename silently replaces).
ResultadoRenomeia RenomeiaSemSubstituir(const QString& de, const QString& para);

// Gives a closed recording its final name. When a file of that name exists already (a station
// that dropped, came back and was closed again within the same minute; the repeated hour when
// clocks go back) both files stay: the newer one takes the first free name of
// "<start>a<end>-2.ext", "<start>a<end>-3.ext", ..., which the player finds by the same stamps.
// `dado` receives the name given (Ok), which differs from `final` after a collision.
ResultadoRenomeia RenomeiaParaNomeFinal(const QString& de, const QString& final, QString& dado);

// What became of one backup copy.
struct BackupResult {
    enum class Outcome {
        Copied,       // `copy` now holds the same bytes as the file
        AlreadyThere, // `copy` held the same bytes already
        Failed,       // nothing copied (`cause`); worth trying again later
        Refused,      // the file is a symbolic link or not a plain file: never copied
        SourceGone,   // the file no longer exists
    };
    Outcome outcome = Outcome::Failed;
    QString copy;          // full path of the copy (Copied, AlreadyThere)
    bool numbered = false; // another file had the name: the copy took a numbered one
    QString cause;         // why it failed or was refused, in words
    QString error;         // the system error's name ("EACCES"), or empty
};

// Copies `arquivo` into `pastaBackup` under the same name. The copy is written under a temporary
// hidden name, flushed, read back from the disk and compared with the file, and only then renamed,
// so that a final name in the backup folder always holds a whole, verified copy. The file is
// opened without following a symbolic link. An existing copy of that name with the same bytes
// counts as done; one that is a beginning of the file (an interrupted copy) is replaced; any
// other file of that name is kept and the copy takes the first free numbered name
// ("<start>a<end>-2.ext", ...), as a closed recording does in its own folder. The backup folder
// is never created. `interrompe`, when given, is asked between blocks: true abandons the copy.
BackupResult CopiaParaBackup(const QString& arquivo, const QString& pastaBackup,
                             const std::function<bool()>& interrompe = {});

// A file left with its provisional name by an abrupt end, found at start-up.
struct ArquivoProvisorio {
    QString caminho; // full path
    QString inicio;  // its start stamp
    QDateTime modificado;
};

// Provisional files directly in `pasta`: plain files with one of the recorder's provisional names
// (hidden names left out). A symbolic link of such a name is logged and left out.
QList<ArquivoProvisorio> ProcuraProvisorios(const QString& pasta);

} // namespace engine
