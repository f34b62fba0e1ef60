#include "StreamConnection.h"

#include "AsciiText.h"
#include "Playlist.h"
#include "ResponseLineCapture.h"
#include "StreamHost.h"
#include "StreamLimits.h"
#include "audio/Errors.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace audio::detail {

StreamConnection::StreamConnection(StreamHost& host, Setup setup) : host_(host), setup_(std::move(setup)) {}

void StreamConnection::setTlsVerification(AVDictionary** options) const {
    // A recording of an HTTPS station comes only from the server its address names.
    av_dict_set(options, "tls_verify", "1", 0);
    if (!setup_.tlsCaFile.empty()) {
        av_dict_set(options, "ca_file", setup_.tlsCaFile.c_str(), 0);
    }
}

void StreamConnection::addHlsRequestOptions(AVDictionary** options) const {
    av_dict_set(options, "user_agent", "Audivane", 0);
    // Segments and keys over the network only, never local files named by a playlist.
    av_dict_set(options, "protocol_whitelist", "http,https,tls,tcp,crypto", 0);
    av_dict_set(options, "reconnect", "0", 0);
    setTlsVerification(options);
}

int StreamConnection::open(const std::string& url, StreamResponse& response) const {
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "http,https,tls,tcp", 0);
    // Nothing reads the titles a server sends within the stream: without them the body is the
    // stream alone (the "icy-" header lines come all the same).
    av_dict_set(&options, "icy", "0", 0);
    av_dict_set(&options, "user_agent", "Audivane", 0);
    av_dict_set(&options, "reconnect", "0", 0);
    setTlsVerification(&options);
    std::vector<std::string> lines;
    AVIOContext* raw = nullptr;
    int rc = 0;
    std::string tlsFailure;
    {
        // A redirect from https to http stops the open before the plain request is sent.
        StreamLimits& limits = *setup_.limits;
        ResponseLineCapture capture(
            lines, [&limits](const std::string& cause) { limits.fail(ErrorFileForm, cause); },
            [this, &limits](const std::string& location) {
                if (!keepsHttps(setup_.station, location)) {
                    limits.fail(ErrorFileOpen, "https station redirected to plain http: " + location);
                }
            });
        rc = avio_open2(&raw, url.c_str(), AVIO_FLAG_READ, &setup_.interrupt, &options);
        tlsFailure = capture.tlsFailure();
    }
    av_dict_free(&options);
    if (rc < 0) {
        if (host_.closing()) {
            return ErrorUnknown;
        }
        if (const int failure = host_.limitFailure("Stream " + url + " cannot be opened"); failure != Ok) {
            return failure;
        }
        if (!tlsFailure.empty()) {
            // The server answered, but not in TLS (or not acceptably): no network fault.
            host_.log("Stream " + url + " cannot be opened: TLS connection failed: " + tlsFailure);
            return ErrorFileOpen;
        }
        host_.log("Stream " + url + " cannot be opened: " + avErrorText(rc));
        return rc == AVERROR_EXIT ? ErrorTimeout : errorFromAv(rc);
    }
    response.io.reset(raw);
    const std::string location = optionText(raw, "location");
    if (!keepsHttps(setup_.station, location)) {
        host_.log("Stream " + setup_.station + ": https station redirected to plain http: " + location);
        return ErrorFileOpen;
    }
    response.shortReadDrains = schemeOf(location.empty() ? url : location) != "https";
    for (const std::string& line : lines) {
        const std::string l = lowerAscii(line);
        if (l.rfind("icy-metaint:", 0) == 0 ||
            (l.rfind("transfer-encoding:", 0) == 0 && l.find("chunked") != std::string::npos)) {
            response.shortReadDrains = false;
        }
    }
    response.headerLines = std::move(lines);
    response.mime = lowerAscii(optionText(raw, "mime_type"));
    return Ok;
}

} // namespace audio::detail
