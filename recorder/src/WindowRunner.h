#pragma once

// The recorder with its window: start-up as without one, then the window on the settings
// (station list, configuration area, listening switch, volume, spectrum colours), joined to the
// engine and the sound layer. Closing is refused while recording. The end of the desktop
// session (the session manager's commit request, SIGTERM or SIGINT) shows its message, stops
// recording as the stop button does, so that every file gets its final name and backup copy,
// saves the settings and ends.

namespace recorder {

int runWindow(int argc, char* argv[]);

} // namespace recorder
