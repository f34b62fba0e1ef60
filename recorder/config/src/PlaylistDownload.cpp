/*
 * Fetches a playlist over http or https into memory with libcurl, bounded by size, time and
 * redirect limits and stoppable through a CancelFlag. downloadPlaylist sets up one easy handle and
 * shares a Transfer with two callbacks: onData collects bytes up to the byte limit, and onProgress
 * polls the flag. It then turns the curl code into success, cancellation or a readable error.
 * BaixaArquivo runs the same download and writes the body to a file.
 */
#include "config/PlaylistDownload.h"

#include <QFile>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace config {

namespace {

// curl_global_init must precede any easy handle and is not thread-safe; call_once runs it a single
// time even when several workers download at once.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State of one transfer, reached by both callbacks through their user pointer; tooLarge records
// that onData itself stopped the transfer.
struct Transfer {
    QByteArray body;
    qint64 maxBytes = 0;
    bool tooLarge = false;
    CancelFlag cancel;
};

std::size_t onData(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // Checked before appending: with maxBytes 1000 and 900 held, a 200-byte chunk is refused and
    // none of it is kept.
    if (t->body.size() + qint64(n) > t->maxBytes) {
        t->tooLarge = true;
        return 0; // ends the transfer with CURLE_WRITE_ERROR
    }
    t->body.append(data, qsizetype(n));
    return n;
}

// A nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK. Progress reporting is
// switched on below, so curl calls this even while no data arrives.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return isCancelled(static_cast<Transfer*>(user)->cancel) ? 1 : 0;
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

} // namespace

DownloadResult downloadPlaylist(const QString& url, const DownloadLimits& limits, const CancelFlag& cancel) {
    DownloadResult result;
    initCurlOnce();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        result.error = QStringLiteral("curl_easy_init falhou");
        return result;
    }
    Transfer t;
    t.maxBytes = limits.maxBytes;
    t.cancel = cancel;
    // Curl writes its detailed message here; it is zeroed so that an empty message can be told
    // apart.
    char errorText[CURL_ERROR_SIZE] = {};
    const QByteArray address = url.toUtf8();
    const long timeLimit = long(limits.timeLimit.count());
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, address.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are held to the same two protocols, so a server cannot move the request to another
    // scheme.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, limits.maxRedirects);
    // The same limit bounds both the whole transfer and the connect phase alone.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeLimit);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, timeLimit);
    // Keeps curl from using signals for its timeouts, which matters when downloads run on worker
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // An HTTP status of 400 or above becomes a failure instead of an error page returned as the
    // body.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    // Rejects early only when the server announces a size; onData still guards bodies sent without
    // a length.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.maxBytes));
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Audivane");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);

    const CURLcode code = curl_easy_perform(c);
    if (code == CURLE_OK) {
        result.ok = true;
        result.body = std::move(t.body);
        return result;
    }
    // Both checks are needed: an abort while the flag is clear is reported as an ordinary failure.
    if (code == CURLE_ABORTED_BY_CALLBACK && isCancelled(cancel)) {
        result.cancelled = true;
        result.error = QStringLiteral("Download cancelado: ") + url;
        return result;
    }
    QString why;
    // tooLarge covers a body without an announced size that onData cut off, which curl reports
    // only as a write error.
    if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        why = QStringLiteral("mais de %1 bytes").arg(limits.maxBytes);
    else if (code == CURLE_OPERATION_TIMEDOUT)
        why = QStringLiteral("sem resposta completa em %1 ms").arg(limits.timeLimit.count());
    else
        why = QString::fromUtf8(errorText[0] != '\0' ? errorText : curl_easy_strerror(code));
    result.error = QStringLiteral("Não foi possível baixar ") + url + QStringLiteral(": ") + why;
    return result;
}

bool BaixaArquivo(const QString& url, const QString& path, const DownloadLimits& limits,
                  const CancelFlag& cancel, QString* error) {
    const DownloadResult r = downloadPlaylist(url, limits, cancel);
    QString why = r.error;
    if (r.ok) {
        QFile file(path);
        // Success needs the open, a write of every byte and the flush; if any step fails, the
        // file's error text is reported.
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(r.body) == r.body.size() &&
            file.flush()) {
            return true;
        }
        why = QStringLiteral("Não foi possível gravar ") + path + QStringLiteral(": ") + file.errorString();
    }
    // When the download itself failed, why still holds the download's own message.
    if (error)
        *error = why;
    return false;
}

} // namespace config
