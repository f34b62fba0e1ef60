#pragma once

// AAC copies (from ADTS, also inside HLS) into ".m4a", on libavformat's MP4 muxer: the
// stream's raw frames without their ADTS headers, the audio configuration made from those
// headers, title and artist. The index comes before the data in the form that survives a crash:
// a fragmented MP4 whose "moov" opens the file and whose every frame goes out as a fragment of
// its own ("moof" index, then "mdat"), so that a file left by a crash plays up to its last whole
// frame.

#include "CopyFile.h"

#include <memory>
#include <string>

namespace audio::detail {

std::unique_ptr<CopyFile> createM4aCopyFile(const CopiedStream& stream, const std::string& path,
                                            const CopyTags& tags, std::string& why);

} // namespace audio::detail
