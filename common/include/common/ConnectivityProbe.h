#pragma once

namespace common {

// The host's own view of whether it is connected to the internet. Sends no traffic.
// Implementations may be called from any thread.
class ConnectivityProbe {
public:
    virtual ~ConnectivityProbe() = default;
    virtual bool ConectadoInternet() const = 0;
};

} // namespace common
