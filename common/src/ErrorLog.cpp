#include "common/ErrorLog.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace common {

namespace {
bool writeLine(QFile& file, const QString& line) {
    const QByteArray bytes = line.toUtf8() + "\r\n";
    return file.write(bytes) == bytes.size();
}
} // namespace

ErrorLog::ErrorLog(QString logPath, QString applicationTitle, Clock clock, QLocale locale)
    : m_path(std::move(logPath)), m_applicationTitle(std::move(applicationTitle)), m_clock(std::move(clock)),
      m_locale(std::move(locale)) {
    if (!m_clock)
        m_clock = [] {
            return QDateTime::currentDateTime();
        };
}

QString ErrorLog::caminhoPadrao(const QString& programFolder) {
    return programFolder + QStringLiteral("/Erros.log");
}

QString ErrorLog::timestamp() const {
    const QDateTime now = m_clock();
    // The long time format without the time zone, as the regional settings show a clock.
    static const QRegularExpression zone(QStringLiteral("\\s*(?<![A-Za-z'])t+(?![A-Za-z'])"));
    QString timeFormat = m_locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(zone);
    return m_locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           m_locale.toString(now.time(), timeFormat.trimmed());
}

int ErrorLog::GravaLogErro(const QString& tela, const QString& usuario, const QString& descricao,
                           const QString& tipoErro, const QString& processo) const {
    try {
        const std::lock_guard lock(m_writing);
        const bool existed = QFileInfo::exists(m_path);
        QFile file(m_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return -1;
        bool ok = true;
        if (existed) {
            ok = writeLine(file, QString(62, QLatin1Char('-'))) && writeLine(file, QString());
        } else {
            ok = writeLine(file, QStringLiteral("Korvane Sistemas - ") + m_applicationTitle) &&
                 writeLine(file,
                           QStringLiteral("Fone: +55 (11) 0000-0000 - E-mail: suporte@korvane.example")) &&
                 writeLine(file, QStringLiteral("Rua das Antenas, 100 - Centro")) &&
                 writeLine(file, QStringLiteral("CEP 00000-000 - São Paulo - SP")) &&
                 writeLine(file, QString(62, QLatin1Char('='))) && writeLine(file, QString());
        }
        ok = ok && writeLine(file, QStringLiteral("Data/Hora............: ") + timestamp()) &&
             writeLine(file, QStringLiteral("Tela...........: ") + tela) &&
             writeLine(file, QStringLiteral("Usuario..........: ") + usuario) &&
             writeLine(file, QStringLiteral("Tipo de Erro...........: ") + tipoErro) &&
             writeLine(file, QStringLiteral("Descrição..........: ") + descricao) &&
             writeLine(file, QStringLiteral("Processo....: ") + processo) && writeLine(file, QString());
        file.close();
        return ok && file.error() == QFileDevice::NoError ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

} // namespace common
