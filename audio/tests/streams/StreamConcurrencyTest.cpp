// Ten channels opened, played, recorded and freed at once from many threads, while others
// poll them: the layer must neither race (ThreadSanitizer build) nor lose a free call.

#include "LoopbackFixture.h"
#include "StreamTestSupport.h"
#include "audio/SoundSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <unistd.h>
#include <vector>

namespace {

using namespace streamtest;
namespace fs = std::filesystem;

TEST(StreamConcurrency, TenChannelsAtOnce) {
    const fixture::LoopbackFixture servers;
    ASSERT_TRUE(servers.available());
    audio::SoundSystem sound;
    ASSERT_TRUE(sound.init({.forceSilentOutput = true}));
    // The process id in the name keeps concurrent test runs apart, and remove_all clears anything
    // a run with the same id left behind.
    const fs::path dir = fs::temp_directory_path() / ("audivane-ten-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);

    const char* addresses[] = {"MP3", "OGG",     "OPUS",     "AAC", "ICY_BR",
                               "ICY", "CHUNKED", "REDIRECT", "HLS", "MP3"};
    std::mutex mutex;
    std::set<audio::Handle> handles;
    std::atomic<int> frees{0};
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> bytes{0};

    // Pollers: what the engine's timers and the spectrum do meanwhile.
    std::vector<std::thread> pollers;
    for (int p = 0; p < 2; ++p) {
        // Each poller copies the handle set under the mutex and then queries without it. Handles
        // are never erased, so pollers keep querying channels that workers have already freed
        // until done is set.
        pollers.emplace_back([&] {
            float magnitudes[512];
            while (!done) {
                std::vector<audio::Handle> copy;
                {
                    std::lock_guard lock(mutex);
                    copy.assign(handles.begin(), handles.end());
                }
                for (const audio::Handle h : copy) {
                    sound.activity(h);
                    sound.filePosition(h, audio::FilePosition::Download);
                    sound.fft(h, magnitudes);
                    sound.info(h);
                    sound.icyHeaders(h);
                    sound.encoderRunning(h);
                }
                sound.statistics();
                std::this_thread::sleep_for(5ms);
            }
        });
    }

    std::vector<std::thread> workers;
    std::atomic<int> opened{0};
    std::atomic<int> recorded{0};
    for (int i = 0; i < 10; ++i) {
        workers.emplace_back([&, i] {
            const std::string url = servers.url(addresses[i]);
            const bool hls = std::string(addresses[i]) == "HLS";
            // This callback adds into the shared atomic, so it may run on any of the layer's
            // threads.
            auto onDownload = [&](const char*, std::size_t length) {
                bytes += length;
            };
            const audio::Handle h =
                hls ? sound.openHlsUrl(url, {}, onDownload) : sound.openUrl(url, {}, onDownload);
            if (h == 0) {
                return;
            }
            ++opened;
            {
                std::lock_guard lock(mutex);
                handles.insert(h);
            }
            sound.setFreeCallback(h, [&](audio::Handle) { ++frees; });
            // Only channel 0 is audible, at half volume, and each later setVolume call hits a
            // channel whose encoder is running.
            sound.setVolume(h, i == 0 ? 0.5f : 0.0f);
            sound.play(h);
            const std::string file = (dir / ("take" + std::to_string(i) + ".raw")).string();
            if (sound.startEncoder(h, std::string("\"") + AUDIO_TEST_ENCODER + "\" copy \"" + file + "\"",
                                   0)) {
                std::this_thread::sleep_for(1500ms);
                sound.setVolume(h, 0.3f);
                if (sound.stopEncoder(h) && fs::file_size(file) > 0) {
                    ++recorded;
                }
            }
            // The channel is stopped and then played again, so freeChannel meets a channel that
            // has just restarted.
            sound.stop(h);
            sound.play(h);
            EXPECT_TRUE(sound.freeChannel(h));
        });
    }
    for (auto& w : workers) {
        w.join();
    }
    EXPECT_EQ(opened.load(), 10);
    EXPECT_EQ(recorded.load(), 10);
    // Free callbacks may come later than freeChannel returns, so this waits up to 10 s rather than
    // checking at once.
    EXPECT_TRUE(waitFor([&] { return frees == opened; }, 10s));
    // Pollers stop only after every free has been counted, so they keep querying throughout the
    // frees.
    done = true;
    for (auto& p : pollers) {
        p.join();
    }
    EXPECT_EQ(handles.size(), 10u); // ten distinct handles
    EXPECT_GT(bytes.load(), 0u);
    // This is checked before sound.free(), so freeChannel alone must have released every channel.
    EXPECT_EQ(sound.statistics().openChannels, 0);
    sound.free();
    // sound.free() must not call the callback again for channels already freed.
    EXPECT_EQ(frees.load(), 10);
    fs::remove_all(dir);
}

// free() while another thread keeps opening channels: every channel that opened is freed and
// stopped, later opens are refused with ErrorInit, and no channel outlives the output it plays
// into (the sanitizer builds see a use after free otherwise).
TEST(StreamConcurrency, FreeWhileChannelsOpen) {
    const fixture::LoopbackFixture servers;
    ASSERT_TRUE(servers.available());
    const std::string url = servers.url("MP3");
    // Each delay lands free() at a different point in the opener's loop; with 0 ms it may come
    // before any open succeeds.
    for (const auto delay : {0ms, 40ms, 150ms, 400ms}) {
        SCOPED_TRACE(delay.count());
        audio::SoundSystem sound;
        ASSERT_TRUE(sound.init({.forceSilentOutput = true}));
        std::vector<audio::Handle> opened;
        std::atomic<int> refusal{audio::Ok};
        std::thread opener([&] {
            for (;;) {
                const audio::Handle h = sound.openUrl(url, {}, {});
                // Any refusal other than ErrorInit is retried, so the thread ends only once free()
                // has taken effect.
                if (h == 0) {
                    refusal = audio::lastError();
                    if (refusal == audio::ErrorInit) {
                        return;
                    }
                    continue;
                }
                // Only the opener writes this vector, and the main thread reads it after join, so
                // it needs no lock.
                opened.push_back(h);
                sound.play(h);
            }
        });
        std::this_thread::sleep_for(delay);
        sound.free();
        opener.join();
        EXPECT_EQ(refusal.load(), audio::ErrorInit);
        EXPECT_EQ(sound.statistics().openChannels, 0);
        for (const audio::Handle h : opened) {
            // Querying a handle that free() has released must still answer, and the answer must be
            // Stopped.
            EXPECT_EQ(sound.activity(h), audio::Activity::Stopped);
        }
    }
}

} // namespace
