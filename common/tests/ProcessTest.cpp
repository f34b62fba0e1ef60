#include "common/Process.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstddef>
#include <memory>

using namespace common;

TEST(Process, StartParameterAndRestartArguments) {
    const struct {
        QStringList arguments;
        const char* parameter;
        QStringList restart;
    } cases[] = {
        {{"S"}, "S", {"S"}},
        {{"s"}, "N", {"s", "S"}},
        {{"S", "S"}, "N", {"S", "S"}},
        {{}, "N", {"S"}},
        {{"--headless", "--ini", "/x/A.ini"}, "N", {"--headless", "--ini", "/x/A.ini", "S"}},
        {{"--headless", "S"}, "N", {"--headless", "S"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(ParametroInicial(c.arguments), QLatin1String(c.parameter));
        EXPECT_EQ(restartArguments(c.arguments), c.restart);
    }
    // A recorder started with nothing and restarted by the watchdog resumes recording.
    EXPECT_EQ(ParametroInicial(restartArguments({})), QLatin1String("S"));
}

TEST(Process, ResidentMemoryFollowsWhatIsTouched) {
    const auto before = residentMemoryKiB();
    ASSERT_TRUE(before.has_value());
    EXPECT_GT(*before, 100);
    // 64 MiB written page by page is resident while it lives (volatile: the writes happen).
    constexpr std::size_t size = 64 * 1024 * 1024;
    auto block = std::make_unique<char[]>(size);
    volatile char* pages = block.get();
    for (std::size_t i = 0; i < size; i += 4096) {
        pages[i] = 1;
    }
    const auto touched = residentMemoryKiB();
    ASSERT_TRUE(touched.has_value());
    EXPECT_GE(*touched - *before, 48 * 1024) << "before " << *before << " KiB, after " << *touched << " KiB";
}

// A recorder started with the usual soft limit of open files may open as many as its hard limit.
TEST(Process, OpenFileLimitRaisedToTheHardLimit) {
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
    if (original.rlim_max <= 64) {
        GTEST_SKIP() << "a hard limit of " << original.rlim_max;
    }
    rlimit low = original;
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const auto raised = raiseOpenFileLimit();
    rlimit after{};
    getrlimit(RLIMIT_NOFILE, &after);
    setrlimit(RLIMIT_NOFILE, &original);
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->before, 64u);
    EXPECT_EQ(raised->now, original.rlim_max);
    EXPECT_EQ(after.rlim_cur, original.rlim_max);
}
