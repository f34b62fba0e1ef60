#pragma once

// File operations that never replace or truncate a recording.

#include <QDateTime>
#include <QString>
#include <QStringList>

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

// Copies `arquivo` into `pastaBackup` under the same name: written under a temporary hidden name
// and renamed when complete, so that a half-copied file never carries a final name. An existing
// file of that name is kept (Existe).
ResultadoRenomeia CopiaParaBackup(const QString& arquivo, const QString& pastaBackup);

// A file left with its provisional name by an abrupt end, found at start-up.
struct ArquivoProvisorio {
    QString caminho; // full path
    QString inicio;  // its start stamp
    QDateTime modificado;
};

// Provisional files directly in `pasta` (hidden names left out).
QList<ArquivoProvisorio> ProcuraProvisorios(const QString& pasta);

} // namespace engine
