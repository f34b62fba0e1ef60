#include "common/ErrorLog.h"

#include "common/Text.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace common {

namespace {

// One lock for every log of the process: two ErrorLog objects on one file stay apart too.
std::mutex& writing() {
    static std::mutex m;
    return m;
}

void addLine(QByteArray& out, const QString& line) {
    out += line.toUtf8();
    out += "\r\n";
}

// The whole entry in one write on a file opened for appending, so that no other writer's bytes
// land inside it; a short write (disk full) is carried on, and any failure is reported.
bool appendAll(const QString& path, const QByteArray& bytes) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += n;
    }
    return ::close(fd) == 0 && ok;
}

} // namespace

ErrorLog::ErrorLog(QString logPath, QString applicationTitle, Clock clock, Echo echo)
    : m_path(std::move(logPath)), m_applicationTitle(std::move(applicationTitle)), m_clock(std::move(clock)),
      m_echo(std::move(echo)) {
    if (!m_clock)
        m_clock = [] {
            return QDateTime::currentDateTime();
        };
}

QString ErrorLog::caminhoPadrao(const QString& programFolder) {
    return programFolder + QStringLiteral("/Erros.log");
}

int ErrorLog::GravaLogErro(const QString& tela, const QString& usuario, const QString& descricao,
                           const QString& tipoErro, const QString& processo) const {
    try {
        // A format string, never the locale: QDateTime::toString(format) writes Latin digits
        // and takes no separator or order from the regional settings.
        // The texts come from elsewhere (settings values, exception messages, servers): a line
        // break or control character of theirs must not break the entry's lines.
        const Entry e{m_clock().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")),
                      escapeControlCharacters(tela),
                      escapeControlCharacters(usuario),
                      escapeControlCharacters(tipoErro),
                      escapeControlCharacters(descricao),
                      escapeControlCharacters(processo)};
        const std::lock_guard lock(writing());
        QByteArray bytes;
        if (QFileInfo::exists(m_path)) {
            addLine(bytes, QString(62, QLatin1Char('-')));
            addLine(bytes, QString());
        } else {
            addLine(bytes, QStringLiteral("Korvane Sistemas - ") + m_applicationTitle);
            addLine(bytes, QStringLiteral("Fone: +55 (11) 0000-0000 - E-mail: suporte@korvane.example"));
            addLine(bytes, QStringLiteral("Rua das Antenas, 100 - Centro"));
            addLine(bytes, QStringLiteral("CEP 00000-000 - São Paulo - SP"));
            addLine(bytes, QString(62, QLatin1Char('=')));
            addLine(bytes, QString());
        }
        addLine(bytes, QStringLiteral("Data/Hora............: ") + e.dataHora);
        addLine(bytes, QStringLiteral("Tela...........: ") + e.tela);
        addLine(bytes, QStringLiteral("Usuario..........: ") + e.usuario);
        addLine(bytes, QStringLiteral("Tipo de Erro...........: ") + e.tipoErro);
        addLine(bytes, QStringLiteral("Descrição..........: ") + e.descricao);
        addLine(bytes, QStringLiteral("Processo....: ") + e.processo);
        addLine(bytes, QString());
        const bool ok = appendAll(m_path, bytes);
        if (m_echo)
            m_echo(e);
        return ok ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

} // namespace common
