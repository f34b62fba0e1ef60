#pragma once

#include "common/ErrorLog.h"
#include "config/CancelFlag.h"
#include "config/PlaylistDownload.h"

#include <QString>

#include <optional>

namespace config {

// The last step of a station's post: a playlist address (http://…, extension M3U, WMX or ASX
// in any letter case) is replaced by the first stream address the playlist lists.

struct ResolutionOptions {
    // Where the downloaded playlist is kept while it is read, as "ListaTemporaria." + the
    // extension as typed: the recorder's own folder.
    QString programFolder;
    DownloadLimits limits{};
    // Failures are written here (screen "Audivane"), as the program's exception handler would.
    std::optional<common::ErrorLog> errorLog{};
};

struct Resolution {
    enum class Outcome {
        Unchanged, // not a playlist address: store Caminho as it is
        Resolved,  // store Caminho (a new station is then probed again with it)
        Failed,    // abandon the post silently; error says why and is in the error log
        Cancelled, // the caller cancelled; nothing logged
    };
    Outcome outcome = Outcome::Unchanged;
    QString Caminho; // the address to store (Unchanged: the one given)
    QString error;
};

// Blocking: downloads and reads the playlist. Any thread but the window's (it may take up to
// options.limits.timeLimit). What the playlist lists is not trusted: the first entry the
// reader gives that is a stream address (isStreamAddress) and not an MMS one is taken; when
// none is, the resolution fails (also when the playlist lists only MMS addresses).
Resolution ResolveEnderecoStreaming(const QString& Caminho, const ResolutionOptions& options,
                                    const CancelFlag& cancel = {});

// True when ResolveEnderecoStreaming would download something for this address (so the caller
// knows whether to show its busy display at all).
bool needsResolution(const QString& Caminho);

} // namespace config
