#pragma once

// Ogg Vorbis and Ogg Opus copies, on libavformat's Ogg muxer: a fresh stream serial, the
// stream's own identification and setup headers, its comments with the station's title and
// artist, granule positions counted from 0. Every packet goes out in a page of its own, so
// that a file left by a crash holds every whole packet written before it.

#include "CopyFile.h"

#include <memory>
#include <string>

namespace audio::detail {

std::unique_ptr<CopyFile> createOggCopyFile(const CopiedStream& stream, const std::string& path,
                                            const CopyTags& tags, std::string& why);

} // namespace audio::detail
