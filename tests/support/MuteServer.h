#pragma once

// A server on loopback that accepts connections (the system does, into its listening queue)
// and never answers: a firewall that drops, an overloaded host.

#include <string>

namespace testsupport {

class MuteServer {
public:
    MuteServer();
    ~MuteServer();
    MuteServer(const MuteServer&) = delete;
    MuteServer& operator=(const MuteServer&) = delete;

    // Its stream address; empty when the socket could not be set up.
    std::string url() const;

private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace testsupport
