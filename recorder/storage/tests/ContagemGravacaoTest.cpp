#include "storage/ContagemGravacao.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using storage::ContagemGravacao;

namespace {
QDateTime em(int dia, int h, int m, int s) {
    return QDateTime(QDate(2026, 1, dia), QTime(h, m, s));
}
} // namespace

TEST(ContagemGravacao, CountsAcrossMidnightAndRotations) {
    ContagemGravacao c;
    c.inicia(QTime(22, 0, 0));
    EXPECT_EQ(c.tick(em(1, 23, 0, 0), true).tempo, "01:00:00");
    // A rotation at 23:30 does not disturb the count.
    EXPECT_EQ(c.tick(em(1, 23, 30, 0), true).tempo, "01:30:00");
    c.rotaciona(QTime(23, 30, 0));
    EXPECT_EQ(c.tick(em(2, 0, 0, 0), true).tempo, "02:00:00");
    EXPECT_EQ(c.tick(em(2, 0, 0, 0), true).dias, "00");
}

TEST(ContagemGravacao, DayAfterTwentyFourHoursAndTwoDigitDays) {
    ContagemGravacao c;
    c.inicia(QTime(10, 0, 0));
    auto r = c.tick(em(2, 9, 59, 59), true);
    EXPECT_EQ(r.tempo, "23:59:59");
    r = c.tick(em(2, 10, 0, 0), true);
    EXPECT_EQ(r.dias, "01");
    EXPECT_EQ(r.tempo, "00:00:01");

    // Each tick one second short of a day after the last rollover adds one more day: 100 days
    // show their first two digits.
    QTime t(9, 59, 59);
    for (int d = 1; d < 100; ++d) {
        t = t.addSecs(-1);
        r = c.tick(QDateTime(QDate(2026, 1, 2), t), true);
    }
    EXPECT_EQ(c.diasGravando(), 100);
    EXPECT_EQ(r.dias, "10");
    EXPECT_EQ(ContagemGravacao::TextoDias(7), "07");
}

TEST(ContagemGravacao, StopResetsAndRolloverFollowsTheWallClockOnce) {
    ContagemGravacao c;
    c.inicia(QTime(12, 0, 0));
    EXPECT_FALSE(c.tick(em(1, 23, 59, 58), true).executarVirada);
    EXPECT_TRUE(c.tick(em(1, 23, 59, 59), true).executarVirada);
    // A second tick within the same second while the pass runs: no second pass.
    EXPECT_FALSE(c.tick(em(1, 23, 59, 59), true).executarVirada);
    c.viradaTerminada();
    EXPECT_TRUE(c.tick(em(1, 23, 59, 59), true).executarVirada);
    c.viradaTerminada();

    c.para();
    const auto r = c.tick(em(2, 1, 0, 0), false);
    EXPECT_EQ(r.tempo, "00:00:00");
    EXPECT_EQ(r.dias, "00");
    EXPECT_FALSE(c.tick(em(2, 23, 59, 59), false).executarVirada); // only while recording
    c.inicia(QTime(3, 0, 0));
    EXPECT_EQ(c.tick(em(2, 3, 0, 5), true).tempo, "00:00:05");
}
