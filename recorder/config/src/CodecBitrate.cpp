/*
 * Opens a network stream with the FFmpeg demuxer to learn its audio bit rate. codecBitrate sets up
 * FFmpeg networking once per process, then tries each address that codecBitrateAddresses gives, in
 * order, and returns the first probe whose input opened. probe passes the caller's CancelFlag into
 * the demuxer's interrupt callback, so a cancel also ends blocking network reads. It reports the
 * audio stream's own bit rate when known, and otherwise the container's.
 */
#include "config/CodecBitrate.h"

#include <QStringList>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <memory>
#include <mutex>

namespace config {

namespace {

// What the demuxer may read to learn the stream's parameters.
constexpr const char* kProbeBytes = "262144";
constexpr const char* kAnalyzeMicroseconds = "5000000";

struct FormatInputDeleter {
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
using FormatInputPtr = std::unique_ptr<AVFormatContext, FormatInputDeleter>;

struct DictionaryDeleter {
    void operator()(AVDictionary* p) const { av_dict_free(&p); }
};

// Interrupt callback for the demuxer: a nonzero return makes a blocked FFmpeg call give up. opaque
// is the CancelFlag that probe installs.
int interrupted(void* opaque) {
    return isCancelled(*static_cast<const CancelFlag*>(opaque)) ? 1 : 0;
}

CodecBitrateResult probe(const QString& url, const CancelFlag& cancel) {
    CodecBitrateResult result;
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        return result;
    // The callback slot takes a non-const pointer; interrupted only reads the flag back as const.
    raw->interrupt_callback = {&interrupted, const_cast<CancelFlag*>(&cancel)};
    AVDictionary* options = nullptr;
    // The network only, never a local file or another protocol a server might name.
    av_dict_set(&options, "protocol_whitelist", "http,https,tls,tcp,mmsh,mmst", 0);
    av_dict_set(&options, "user_agent", "Audivane", 0);
    av_dict_set(&options, "reconnect", "0", 0);
    av_dict_set(&options, "tls_verify", "1", 0);
    av_dict_set(&options, "probesize", kProbeBytes, 0);
    av_dict_set(&options, "analyzeduration", kAnalyzeMicroseconds, 0);
    const QByteArray address = url.toUtf8();
    const int rc = avformat_open_input(&raw, address.constData(), nullptr, &options);
    // On success the dictionary keeps the options the demuxer did not take; this frees them on
    // every path.
    std::unique_ptr<AVDictionary, DictionaryDeleter> left(options);
    if (rc < 0)
        return result; // avformat_open_input frees the context on failure
    FormatInputPtr format(raw);
    // A cancel during stream analysis leaves opened false, so the caller stops rather than using a
    // partial probe.
    if (avformat_find_stream_info(format.get(), nullptr) < 0 || isCancelled(cancel))
        return result;
    result.opened = true;
    const int audio = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // The stream's rate comes first. For example, a stream with no rate in a container of 128000
    // gives 128000. When neither is known the result is 0 while opened stays true.
    if (audio >= 0 && format->streams[audio]->codecpar->bit_rate > 0)
        result.bitsPerSecond = format->streams[audio]->codecpar->bit_rate;
    else if (format->bit_rate > 0)
        result.bitsPerSecond = format->bit_rate;
    return result;
}

} // namespace

QStringList codecBitrateAddresses(const QString& url) {
    const qsizetype colon = url.indexOf(QStringLiteral("://"));
    if (colon >= 0 && url.left(colon).compare(QLatin1String("mms"), Qt::CaseInsensitive) == 0) {
        const QString rest = url.mid(colon);
        return {QStringLiteral("mmsh") + rest, QStringLiteral("mmst") + rest};
    }
    return {url};
}

CodecBitrateResult codecBitrate(const QString& url, const CancelFlag& cancel) {
    static std::once_flag network;
    // Network setup must come before any network open; call_once keeps it to a single run across
    // concurrent workers.
    std::call_once(network, [] { avformat_network_init(); });
    for (const QString& address : codecBitrateAddresses(url)) {
        if (isCancelled(cancel))
            break;
        const CodecBitrateResult r = probe(address, cancel);
        // A source that opened without a known rate still ends the loop. Later addresses are tried
        // only when opening failed.
        if (r.opened)
            return r;
    }
    return {};
}

} // namespace config
