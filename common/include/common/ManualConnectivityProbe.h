#pragma once

#include "common/ConnectivityProbe.h"

#include <atomic>

namespace common {

// A probe whose answer is set by hand: tests use it to say "the connection is gone".
class ManualConnectivityProbe : public ConnectivityProbe {
public:
    explicit ManualConnectivityProbe(bool connected = true) : m_connected(connected) {}

    bool ConectadoInternet() const override { return m_connected.load(); }
    void setConectado(bool connected) { m_connected.store(connected); }

private:
    std::atomic<bool> m_connected;
};

} // namespace common
