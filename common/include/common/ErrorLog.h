#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <functional>
#include <mutex>

namespace common {

// The error log "Erros.log": a text file of CR LF lines that is only ever appended to.
// Each call opens, writes and closes the file. Any thread may call GravaLogErro; calls on
// one ErrorLog are serialised so that entries from different threads never interleave.
class ErrorLog {
public:
    using Clock = std::function<QDateTime()>;

    // logPath is the full path of the log file; applicationTitle goes into the banner the
    // first entry writes. The clock and locale stamp each entry (local time, short date
    // and long time format).
    ErrorLog(QString logPath, QString applicationTitle, Clock clock = {}, QLocale locale = QLocale::system());

    // "<folder>/Erros.log"
    static QString caminhoPadrao(const QString& programFolder);

    // Appends one entry; the texts are written unchanged. 0 on success, -1 on any error
    // (whatever was written before the error stays).
    int GravaLogErro(const QString& tela, const QString& usuario, const QString& descricao,
                     const QString& tipoErro, const QString& processo) const;

    const QString& path() const { return m_path; }

private:
    QString timestamp() const;

    QString m_path;
    QString m_applicationTitle;
    Clock m_clock;
    QLocale m_locale;
    mutable std::mutex m_writing;
};

} // namespace common
