#pragma once

// An overloaded machine said plainly: the sound that encoders too slow to keep up dropped,
// summed per minute over every station, and the number of stations this machine's encoders
// hold, measured from their speed.

#include "engine/ComandoEncoder.h"

#include "audio/SoundSystem.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace engine {

class DropSummary {
public:
    struct Station {
        audio::Handle channel = 0;
        std::uint64_t droppedFrames = 0; // the channel's running count
        int rate = 0;                    // of its decoded sound, Hz
    };
    struct Period {
        int stationsBehind = 0;    // stations that dropped sound in the period
        double secondsDropped = 0; // summed over them
    };

    // What the stations dropped since the previous call (a channel not seen before: since it
    // opened). Channels not given are forgotten.
    Period update(const std::vector<Station>& stations);

private:
    std::map<audio::Handle, std::uint64_t> seen_;
};

// CPU seconds the encoder of one station spends on one second of sound, measured by running its
// command line (as the station's recording would) on `seconds` of a generated tone at
// `inputRate`; empty when it cannot be run. Writes one scratch file in `scratchFolder`.
std::optional<double> MeasureEncoderCost(const QString& formato, const QString& bitrate,
                                         const QString& samplerate, const CaminhosEncoder& caminhos,
                                         const QString& scratchFolder, double seconds = 10.0);

// Stations whose encoders cost `encoderCost` each that `cores` hold, leaving a tenth spare. A
// station costs about twice its encoder (receiving, decoding and feeding it take as much again:
// bench/engine_bench measures both).
int StationsThatHold(double encoderCost, int cores);

} // namespace engine
