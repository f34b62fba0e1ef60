#include "audio/Output.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Writes a constant level and counts the frames taken from it.
class ConstantSource : public audio::OutputSource {
public:
    explicit ConstantSource(float level, std::size_t limit = SIZE_MAX) : level_(level), left_(limit) {}
    std::size_t read(float* stereo, std::size_t frames) override {
        const std::size_t n = std::min(frames, left_.load());
        for (std::size_t i = 0; i < n * 2; ++i) {
            stereo[i] = level_;
        }
        left_ -= n;
        taken += n;
        return n;
    }
    std::atomic<std::uint64_t> taken{0};

private:
    float level_;
    std::atomic<std::size_t> left_;
};

TEST(Output, SilentOutputConsumesSourcesAtRealTimePace) {
    auto out = audio::Output::open(true, {});
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->silent());
    const int rate = out->sampleRate();
    auto a = std::make_shared<ConstantSource>(0.25f);
    auto b = std::make_shared<ConstantSource>(0.25f);
    const auto begin = std::chrono::steady_clock::now();
    out->add(a);
    out->add(b);
    out->add(a); // a source added twice is mixed once
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto since = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    };
    const double before = since();
    const double takenA = static_cast<double>(a->taken.load());
    const double takenB = static_cast<double>(b->taken.load());
    const double played = static_cast<double>(out->framesPlayed());
    const double after = since();
    // Never ahead of real time by more than one period; behind it at most by what a busy
    // machine may delay the output thread, which then catches up.
    for (const double frames : {takenA, takenB, played}) {
        EXPECT_LE(frames, after * rate + rate * 0.05);
        EXPECT_GE(frames, (before - 0.2) * rate);
    }
    EXPECT_NEAR(takenA, takenB, rate * 0.05); // read a period apart at most

    out->remove(a.get());
    const auto removedAt = a->taken.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(a->taken.load(), removedAt);
    EXPECT_GT(b->taken.load(), removedAt);
}

TEST(Output, ShortSourceEndsItsPeriodAndStaysIn) {
    auto out = audio::Output::open(true, {});
    ASSERT_TRUE(out);
    auto shortSource = std::make_shared<ConstantSource>(0.5f, 1000);
    out->add(shortSource);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(shortSource->taken.load(), 1000u);
}

TEST(Output, DefaultOutputFallsBackToSilenceWithoutDevice) {
    // On a machine without a sound card this must still give a running output.
    auto out = audio::Output::open(false, {});
    ASSERT_TRUE(out);
    auto source = std::make_shared<ConstantSource>(0.0f);
    out->add(source);
    // A real device (the test run's sound server) may take a while to start pulling on a busy
    // machine; the silent output starts at once.
    EXPECT_TRUE(testsupport::waitFor([&] { return source->taken.load() > 0; }, std::chrono::seconds(5)));
    EXPECT_GT(out->sampleRate(), 0);
}

} // namespace
