#pragma once

#include <atomic>
#include <memory>

namespace config {

// Set from any thread to end a long job (a download, a probe) early; the same type as the
// sound layer's audio::CancelFlag, so one flag serves both. An empty flag is never set.
using CancelFlag = std::shared_ptr<const std::atomic<bool>>;

inline bool isCancelled(const CancelFlag& cancel) {
    return cancel && cancel->load();
}

} // namespace config
