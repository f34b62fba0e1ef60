/*
 * Holds a loopback TCP socket that listens but never accepts, on a system-chosen port that url()
 * reports; the destructor closes it.
 */
#include "MuteServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

MuteServer::MuteServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    // Port 0 in `a` lets bind pick a free port, which getsockname reads back into `a`; any failed
    // step leaves port_ at 0.
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 128) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) == 0) {
        port_ = ntohs(a.sin_port);
    }
}

MuteServer::~MuteServer() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::string MuteServer::url() const {
    return port_ != 0 ? "http://127.0.0.1:" + std::to_string(port_) + "/stream" : "";
}

} // namespace testsupport
