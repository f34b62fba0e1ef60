#pragma once

#include "config/CancelFlag.h"

#include <QByteArray>
#include <QString>

#include <chrono>

namespace config {

// Downloads of playlist files over HTTP(S) with libcurl, bounded in time and size: a playlist
// is a few lines of text, and whatever the address answers is not trusted. Any thread.

struct DownloadLimits {
    std::chrono::milliseconds timeLimit{15000}; // for the whole download, redirects included
    qint64 maxBytes = 1024 * 1024;              // more than this is no playlist
    long maxRedirects = 5;
};

struct DownloadResult {
    bool ok = false;
    bool cancelled = false;
    QByteArray body; // the whole body when ok
    QString error;   // why not, when not ok
};

// GET of an http or https address. Redirects are followed to http and https addresses only;
// an answer of 400 or more, a body larger than maxBytes, the time limit, or the cancel flag
// end it as a failure.
DownloadResult downloadPlaylist(const QString& url, const DownloadLimits& limits = {},
                                const CancelFlag& cancel = {});

// Downloads url into the file at path (written only when the whole body came). False with
// error set on any failure.
bool BaixaArquivo(const QString& url, const QString& path, const DownloadLimits& limits = {},
                  const CancelFlag& cancel = {}, QString* error = nullptr);

} // namespace config
