/*
 * Decides connectivity from the kernel's routing tables. It scans IPv4 and then IPv6 routes for a
 * default route that is up (all-zero destination, and a zero mask or zero prefix length). Such a
 * route counts only when interfaceUp finds its interface up, not loopback, and in an operational
 * state of "up" or "unknown". Both directories are constructor arguments, so the probe can be run
 * against prepared files.
 */
#include "common/LinuxConnectivityProbe.h"

#include <QFile>
#include <QStringList>

namespace common {

namespace {
constexpr unsigned RouteUp = 0x1;     // RTF_UP
constexpr unsigned InterfaceUp = 0x1; // IFF_UP
constexpr unsigned Loopback = 0x8;    // IFF_LOOPBACK

// A missing or unreadable file gives an empty array, which holds no routes; at most 1 MiB is read.
QByteArray readSmallFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(1 << 20);
}

// An empty field is not zero, so a truncated line never counts as a default route; "00000000"
// counts.
bool allZeros(const QByteArray& hex) {
    return !hex.isEmpty() && hex.count('0') == hex.size();
}
} // namespace

LinuxConnectivityProbe::LinuxConnectivityProbe(QString procNetDir, QString sysClassNetDir)
    : m_procNetDir(std::move(procNetDir)), m_sysClassNetDir(std::move(sysClassNetDir)) {}

bool LinuxConnectivityProbe::interfaceUp(const QString& name) const {
    // The name comes from the route table, and refusing '/' and ".." keeps the path inside the
    // interface directory.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".."))
        return false;
    bool ok = false;
    const unsigned flags =
        readSmallFile(m_sysClassNetDir + QLatin1Char('/') + name + QStringLiteral("/flags"))
            .trimmed()
            .toUInt(&ok, 16);
    // A flags text that does not parse counts as down; loopback is refused even when it is up.
    if (!ok || !(flags & InterfaceUp) || (flags & Loopback))
        return false;
    // "unknown" is what virtual links (tun, ppp) report while they carry traffic.
    const QByteArray state =
        readSmallFile(m_sysClassNetDir + QLatin1Char('/') + name + QStringLiteral("/operstate")).trimmed();
    return state == "up" || state == "unknown";
}

bool LinuxConnectivityProbe::ConectadoInternet() const {
    // IPv4: Iface Destination Gateway Flags RefCnt Use Metric Mask ...
    const QList<QByteArray> v4 = readSmallFile(m_procNetDir + QStringLiteral("/route")).split('\n');
    // Row 0 is the column header. Field 1 is the destination, 3 the flags and 7 the mask.
    for (qsizetype i = 1; i < v4.size(); ++i) {
        const QList<QByteArray> f = v4[i].simplified().split(' ');
        if (f.size() < 8)
            continue;
        bool ok = false;
        const unsigned flags = f[3].toUInt(&ok, 16);
        if (ok && (flags & RouteUp) && allZeros(f[1]) && allZeros(f[7]) &&
            interfaceUp(QString::fromLatin1(f[0])))
            return true;
    }
    // IPv6: dest prefixlen src srcprefixlen nexthop metric refcnt use flags iface
    const QList<QByteArray> v6 = readSmallFile(m_procNetDir + QStringLiteral("/ipv6_route")).split('\n');
    // This table has no header row. Field 0 is the destination (all zeros), field 1 the prefix
    // length in hexadecimal ("00"), field 8 the flags and field 9 the interface.
    for (const QByteArray& line : v6) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 10)
            continue;
        bool ok = false;
        const unsigned flags = f[8].toUInt(&ok, 16);
        if (ok && (flags & RouteUp) && allZeros(f[0]) && f[1] == "00" &&
            interfaceUp(QString::fromLatin1(f[9])))
            return true;
    }
    return false;
}

} // namespace common
