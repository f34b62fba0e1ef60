/*
 * Tests the connectivity probes. LinuxConnectivityProbe is given a temporary proc folder holding
 * IPv4 and IPv6 route tables and a sys folder holding flags and operstate for eth0 and lo. Each
 * case checks that only an up, non-loopback interface carrying an up default route counts as
 * connected. ManualConnectivityProbe starts out reporting true and then reports whatever was last
 * set.
 */
#include "common/LinuxConnectivityProbe.h"
#include "common/ManualConnectivityProbe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace common;

namespace {
// Creates the parent folders first. A failed open fails the test through ASSERT, which only
// returns from put itself.
void put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

const QByteArray routeHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
// Kernel IPv4 route table columns in hex. Destination and mask 00000000 make this a default route.
// Flags 0003 include the up bit 0001, which the "route not up" case clears.
const QByteArray defaultViaEth0 = "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
// A subnet route with flags 0001, which is not a default route.
const QByteArray subnetOnly = "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
// An IPv6 ::/0 route through eth0 with flags 00000003.
const QByteArray v6Default = "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
                             "fd000000000000000000000000000001 "
                             "00000400 00000002 00000000 00000003     eth0\n";
// The kernel's reject entry for ::/0 on lo. Alone it must not count as a default route.
const QByteArray v6LoopbackReject = "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
                                    "00000000000000000000000000000000 "
                                    "ffffffff 00000001 00000000 00200200       lo\n";
} // namespace

TEST(LinuxConnectivityProbe, NeedsAnUpInterfaceWithADefaultRoute) {
    const struct {
        const char* name;
        QByteArray route;
        QByteArray ipv6;
        QByteArray flags;
        QByteArray operstate;
        bool connected;
    } cases[] = {
        {"IPv4 default route", routeHeader + subnetOnly + defaultViaEth0, "", "0x1003", "up", true},
        {"operstate unknown (tun)", routeHeader + defaultViaEth0, "", "0x1003", "unknown", true},
        {"no default route", routeHeader + subnetOnly, "", "0x1003", "up", false},
        {"interface down", routeHeader + defaultViaEth0, "", "0x1002", "down", false},
        {"cable out", routeHeader + defaultViaEth0, "", "0x1003", "lowerlayerdown", false},
        {"loopback flag", routeHeader + defaultViaEth0, "", "0x9", "unknown", false},
        {"route not up", routeHeader + "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", "",
         "0x1003", "up", false},
        {"IPv6 default route", routeHeader, v6LoopbackReject + v6Default, "0x1003", "up", true},
        {"IPv6 reject route on lo only", routeHeader, v6LoopbackReject, "0x1003", "up", false},
        {"no tables at all", "", "", "0x1003", "up", false},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh folder so earlier files don't carry over. Route files are written
        // only when non-empty, so the last case has no tables at all.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        if (!c.route.isEmpty())
            put(dir.filePath(QStringLiteral("proc/route")), c.route);
        if (!c.ipv6.isEmpty())
            put(dir.filePath(QStringLiteral("proc/ipv6_route")), c.ipv6);
        // 0x1003 sets the interface up bit 0x1 and 0x1002 clears it. 0x9 adds the loopback bit
        // 0x8.
        put(dir.filePath(QStringLiteral("sys/eth0/flags")), c.flags + "\n");
        put(dir.filePath(QStringLiteral("sys/eth0/operstate")), c.operstate + "\n");
        // lo always exists with loopback flags, so its IPv6 reject route points at a real
        // interface.
        put(dir.filePath(QStringLiteral("sys/lo/flags")), "0x9\n");
        put(dir.filePath(QStringLiteral("sys/lo/operstate")), "unknown\n");
        const LinuxConnectivityProbe probe(dir.filePath(QStringLiteral("proc")),
                                           dir.filePath(QStringLiteral("sys")));
        // c.name in the failure message tells which case failed.
        EXPECT_EQ(probe.ConectadoInternet(), c.connected) << c.name;
    }
}

TEST(ManualConnectivityProbe, SaysWhatItIsTold) {
    ManualConnectivityProbe probe;
    EXPECT_TRUE(probe.ConectadoInternet());
    probe.setConectado(false);
    EXPECT_FALSE(probe.ConectadoInternet());
}
