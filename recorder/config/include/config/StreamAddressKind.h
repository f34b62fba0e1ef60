#pragma once

#include <QString>

namespace config {

// What kind of address a station's stream address is. Pure functions: any thread.

// "MMS" when the address begins with m, m, s (any letter case, so also mmsh://); otherwise the
// first three characters, in upper case, of the text after the last "." (empty when there is
// no ".", or when a "\" or ":" follows the last one, as in a port number). The probe treats
// "MMS" and "AAC" apart.
QString ClassificaEndereco(const QString& endereco);

// The extension that decides whether an address names a playlist to resolve: the text after
// the last "." (the whole address without one), in the letter case typed.
QString playlistExtension(const QString& endereco);

// True when the text can be stored as a station's stream address taken from a playlist: an
// absolute http, https or mms (mms, mmsh, mmst) address with a host, no spaces or control
// characters, at most the station's address width. Letter case of the scheme is ignored.
bool isStreamAddress(const QString& text);

// True when the address (spaces around it ignored) is an MMS one: mms://, mmsh:// or mmst://,
// any letter case. The recorder cannot record these: its sound layer opens http and https.
bool isMmsAddress(const QString& endereco);

} // namespace config
