/*
 * Classifies stream addresses by text: a short kind taken from the scheme or extension, the raw
 * playlist extension, whether a text can be taken as a stream address at all, and whether it uses
 * one of the MMS schemes. Each function is a pure check on the string. No network access is made,
 * apart from the URL parsing done by QUrl.
 */
#include "config/StreamAddressKind.h"

#include "config/Station.h"

#include <QUrl>

namespace config {

QString ClassificaEndereco(const QString& endereco) {
    const QString mms = QStringLiteral("MMS");
    if (endereco.left(3).toUpper() == mms)
        return mms;
    const qsizetype dot = endereco.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    const QString extension = endereco.mid(dot + 1);
    if (extension.contains(QLatin1Char('\\')) || extension.contains(QLatin1Char(':')))
        return {};
    // Upper-cased before the cut: a letter such as "ß" grows when upper-cased.
    return extension.toUpper().left(3);
}

// Keeps the case and anything after the extension: "list.m3u?x=1" gives "m3u?x=1". Without a dot,
// lastIndexOf gives -1, so the whole text comes back.
QString playlistExtension(const QString& endereco) {
    return endereco.mid(endereco.lastIndexOf(QLatin1Char('.')) + 1);
}

bool isStreamAddress(const QString& text) {
    // The length is bounded by the width of the station's address field.
    if (text.isEmpty() || text.size() > Station::LarguraCaminho)
        return false;
    for (const QChar c : text) {
        // Whitespace, control and format characters are rejected, such as NUL, ESC or a
        // right-to-left override, which could hide part of the address.
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mms") || scheme == QLatin1String("mmsh") ||
           scheme == QLatin1String("mmst");
}

bool isMmsAddress(const QString& endereco) {
    const QString a = endereco.trimmed();
    for (const QLatin1String scheme :
         {QLatin1String("mms://"), QLatin1String("mmsh://"), QLatin1String("mmst://")}) {
        if (a.startsWith(scheme, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace config
