/*
 * Each line becomes a local time stamp with milliseconds, the escaped text and a newline, written
 * by one fwrite and flushed; Qt messages pass through the same writer.
 */
#include "RecorderLog.h"

#include "common/Text.h"

#include <QDateTime>

#include <cstdio>

namespace recorder {

namespace {

void qtMessage(QtMsgType, const QMessageLogContext& ctx, const QString& msg) {
    const QString categoria = QString::fromUtf8(ctx.category ? ctx.category : "");
    // A default or empty category gives the bare text; any other is prefixed as "category: ".
    writeLog(categoria == QLatin1String("default") || categoria.isEmpty()
                 ? msg
                 : categoria + QStringLiteral(": ") + msg);
}

} // namespace

void writeLog(const QString& line) {
    const QByteArray l = (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")) +
                          common::escapeControlCharacters(line) + QLatin1Char('\n'))
                             .toUtf8();
    std::fwrite(l.constData(), 1, static_cast<std::size_t>(l.size()), stderr);
    std::fflush(stderr);
}

void logQtMessages() {
    qInstallMessageHandler(qtMessage);
}

} // namespace recorder
