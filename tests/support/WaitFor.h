#pragma once

// Waiting in a test for something another thread (or this thread's event loop) brings about.

#include <chrono>
#include <functional>

namespace testsupport {

// Polls until `done` holds or `limit` passes; true when it holds. On the thread of the Qt
// application, when there is one, pending events are processed between the polls, so that
// queued calls and timers of that thread go on meanwhile.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit);

} // namespace testsupport
