// The station editor's playlist readers: what a downloaded M3U, WMX or ASX file gives as the
// station's new stream address. Input: the whole downloaded file.
//
// Properties: lines hold no line breaks; every entry a reader gives comes from one line (the
// M3U candidates are lines, the ASX entry a piece of one); WMX and ASX give at most one entry;
// an entry taken as the stream address is at most the address width, has no spaces or control
// characters and is an http, https or mms address; ClassificaEndereco gives at most three
// upper-case characters.

#include "FuzzCheck.h"

#include "config/PlaylistReaders.h"
#include "config/Station.h"
#include "config/StreamAddressKind.h"

#include <QByteArray>
#include <QUrl>

namespace {

bool fromSomeLine(const QString& entry, const QStringList& lines) {
    for (const QString& line : lines) {
        if (line.contains(entry))
            return true;
    }
    return false;
}

void checkAddress(const QString& entry) {
    const QString address = entry.trimmed();
    if (!config::isStreamAddress(address))
        return;
    FUZZ_CHECK(address.size() <= config::Station::LarguraCaminho);
    for (const QChar c : address)
        FUZZ_CHECK(!c.isSpace() && c.category() != QChar::Other_Control);
    const QString scheme = QUrl(address).scheme();
    FUZZ_CHECK(scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
               scheme.startsWith(QLatin1String("mms")));
    const QString kind = config::ClassificaEndereco(address);
    FUZZ_CHECK(kind.size() <= 3 && kind == kind.toUpper());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = config::playlistLines(bytes);
    for (const QString& line : lines)
        FUZZ_CHECK(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')));

    const QStringList m3u = config::LeListaM3U(lines);
    for (const QString& entry : m3u)
        FUZZ_CHECK(lines.contains(entry));
    const QStringList wmx = config::LeListaWMX(lines);
    const QStringList asx = config::LeListaASX(lines);
    FUZZ_CHECK(wmx.size() <= 1 && asx.size() <= 1);
    for (const QString& entry : wmx + asx)
        FUZZ_CHECK(fromSomeLine(entry, lines));
    for (const QString& entry : m3u + wmx + asx)
        checkAddress(entry);
    return 0;
}
