#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

namespace common {

// The error log "Erros.log": a text file of CR LF lines that is only ever appended to.
// Each call opens, writes and closes the file. Any thread may call GravaLogErro: the entries of
// every ErrorLog of the process are written one at a time, each with a single write, so that
// entries from different threads (or from two logs on one file) never interleave.
class ErrorLog {
public:
    using Clock = std::function<QDateTime()>;

    // One entry as written (the time stamp already as text).
    struct Entry {
        QString dataHora, tela, usuario, tipoErro, descricao, processo;
    };
    // Told of every entry, written or not, under the same lock as the write: a copy of the log
    // on another output (standard error) comes out in the same order, one entry at a time.
    using Echo = std::function<void(const Entry&)>;

    // logPath is the full path of the log file; applicationTitle goes into the banner the
    // first entry writes. The clock stamps each entry (local time) as dd/MM/yyyy HH:mm:ss,
    // whatever the locale: the log is read by people and tools that expect that form.
    ErrorLog(QString logPath, QString applicationTitle, Clock clock = {}, Echo echo = {});

    // "<folder>/Erros.log"
    static QString caminhoPadrao(const QString& programFolder);

    // Appends one entry; the texts are written unchanged. 0 on success, -1 on any error
    // (whatever was written before the error stays).
    int GravaLogErro(const QString& tela, const QString& usuario, const QString& descricao,
                     const QString& tipoErro, const QString& processo) const;

    const QString& path() const { return m_path; }

private:
    QString m_path;
    QString m_applicationTitle;
    Clock m_clock;
    Echo m_echo;
};

} // namespace common
