#pragma once

// What the parts of a channel (StreamAddress, StreamConnection, StreamDecoder) ask of the
// channel they work for. Called on the thread the part runs on.

#include <string>

namespace audio::detail {

class StreamHost {
public:
    // The channel is being freed: a failure now is no fault of the stream and is not logged.
    virtual bool closing() const = 0;
    virtual void log(const std::string& line) const = 0;
    // The stream limits' failure, logged once with `what` before its cause; Ok when none.
    virtual int limitFailure(const std::string& what) = 0;

protected:
    ~StreamHost() = default;
};

} // namespace audio::detail
