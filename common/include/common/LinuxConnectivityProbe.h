#pragma once

#include "common/ConnectivityProbe.h"

#include <QString>

namespace common {

// Connected when a non-loopback interface is up and carries a default route (IPv4 from
// <procNet>/route or IPv6 from <procNet>/ipv6_route). Reads the kernel's tables only.
class LinuxConnectivityProbe : public ConnectivityProbe {
public:
    explicit LinuxConnectivityProbe(QString procNetDir = QStringLiteral("/proc/net"),
                                    QString sysClassNetDir = QStringLiteral("/sys/class/net"));

    bool ConectadoInternet() const override;

private:
    bool interfaceUp(const QString& name) const;

    QString m_procNetDir;
    QString m_sysClassNetDir;
};

} // namespace common
