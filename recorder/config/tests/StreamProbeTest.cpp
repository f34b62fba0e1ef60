// The stream quality probe through the real sound layer on the loopback servers: what each
// kind of stream reports, streams that cannot be opened, the time limit and the cancel.

#include "config/StreamProbe.h"

#include "audio/SoundSystem.h"
#include "config/CodecBitrate.h"
#include "config/WorkerTask.h"

#include "LoopbackFixture.h"
#include "MuteServer.h"
#include "QtPrinters.h"
#include "WaitFor.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>

using namespace config;
using namespace std::chrono_literals;
using Outcome = ProbeResult::Outcome;

namespace {

class StreamProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(servers_.available());
        ASSERT_TRUE(sound_.init({.forceSilentOutput = true}));
    }
    void TearDown() override {
        // Every probe freed what it opened.
        EXPECT_EQ(sound_.statistics().openChannels, 0);
        sound_.free();
    }
    QString url(const char* name) const { return QString::fromStdString(servers_.url(name)); }

    const fixture::LoopbackFixture servers_;
    audio::SoundSystem sound_;
};

TEST_F(StreamProbeTest, StreamsThatOpen) {
    struct Row {
        const char* name;
        QString bitrate;   // sRetornoBitrate as sent
        QString frequency; // sRetornoFrequencia
        QString stationBitrate;
        QString stationSamplerate;
    };
    const Row rows[] = {
        {"ICY_BR", QStringLiteral("128"), QStringLiteral("44100"), QStringLiteral("128"),
         QStringLiteral("44100")},
        {"ICY", QStringLiteral("128"), QStringLiteral("44100"), QStringLiteral("128"),
         QStringLiteral("44100")},
        // "icy-br: 128", with a space: still a number for AjustaBitrate.
        {"CHUNKED", QStringLiteral(" 128"), QStringLiteral("44100"), QStringLiteral("128"),
         QStringLiteral("44100")},
        // No icy-br: 32 kbit/s, the sample rate from the decoder.
        {"MP3", QString(), QStringLiteral("44100"), QStringLiteral("32"), QStringLiteral("44100")},
        {"OGG", QString(), QStringLiteral("44100"), QStringLiteral("32"), QStringLiteral("44100")},
        {"OPUS", QString(), QStringLiteral("48000"), QStringLiteral("32"), QStringLiteral("48000")},
        {"AAC", QString(), QStringLiteral("44100"), QStringLiteral("32"), QStringLiteral("44100")},
        // An HLS playlist opens through the second way.
        {"HLS", QString(), QStringLiteral("44100"), QStringLiteral("32"), QStringLiteral("44100")},
    };
    for (const Row& row : rows) {
        const ProbeResult r = VerificaStreaming(sound_, url(row.name));
        ASSERT_EQ(r.outcome, Outcome::Opened) << row.name;
        EXPECT_EQ(r.sRetornoBitrate, row.bitrate) << row.name;
        EXPECT_EQ(r.sRetornoFrequencia, row.frequency) << row.name;
        const ProbedQuality q = probedQuality(r);
        EXPECT_EQ(q.Bitrate, row.stationBitrate) << row.name;
        EXPECT_EQ(q.Samplerate, row.stationSamplerate) << row.name;
    }
}

TEST_F(StreamProbeTest, AnAacFileAddressGivesOnlyTheBitrate) {
    // Read by FFmpeg: no icy-br is needed, the codec's own bit rate (the source sends 128k).
    const std::string mount = servers_.startSource("probe.aac", "aac");
    ASSERT_FALSE(mount.empty());
    const ProbeResult r = VerificaStreaming(sound_, QString::fromStdString(mount));
    servers_.stopSource("probe.aac");
    EXPECT_EQ(r.kind, QStringLiteral("AAC"));
    ASSERT_EQ(r.outcome, Outcome::Opened);
    bool number = false;
    const int kbps = r.sRetornoBitrate.toInt(&number);
    EXPECT_TRUE(number) << r.sRetornoBitrate.toStdString();
    EXPECT_GE(kbps, 100);
    EXPECT_LE(kbps, 160);
    EXPECT_EQ(r.sRetornoFrequencia, QString()) << "the station keeps its sample rate";
    EXPECT_EQ(probedQuality(r).Samplerate, QString());
}

TEST(CodecBitrate, AddressesTried) {
    EXPECT_EQ(codecBitrateAddresses(QStringLiteral("mms://h/x")),
              (QStringList{QStringLiteral("mmsh://h/x"), QStringLiteral("mmst://h/x")}));
    EXPECT_EQ(codecBitrateAddresses(QStringLiteral("MMS://h/x")),
              (QStringList{QStringLiteral("mmsh://h/x"), QStringLiteral("mmst://h/x")}));
    EXPECT_EQ(codecBitrateAddresses(QStringLiteral("mmsh://h/x")), QStringList{QStringLiteral("mmsh://h/x")});
    EXPECT_EQ(codecBitrateAddresses(QStringLiteral("http://h/a.aac")),
              QStringList{QStringLiteral("http://h/a.aac")});
}

TEST_F(StreamProbeTest, StreamsThatDoNotOpen) {
    for (const char* name : {"REFUSED", "NOT_FOUND", "HTML", "LOCAL_PLS"}) {
        const ProbeResult r = VerificaStreaming(sound_, url(name));
        EXPECT_EQ(r.outcome, Outcome::NotOpened) << name;
        EXPECT_EQ(r.sRetornoBitrate, QString()) << name;
        EXPECT_EQ(r.sRetornoFrequencia, QString()) << name;
    }
    // MMS and AAC file addresses go through FFmpeg: refused there too.
    const QString refused = url("REFUSED");
    for (const QString& address :
         {QStringLiteral("mms://127.0.0.1:1/x"), refused + QStringLiteral(".aac"),
          url("NOT_FOUND") + QStringLiteral(".aac"), QStringLiteral("file:///etc/hostname"), QString()}) {
        EXPECT_EQ(VerificaStreaming(sound_, address).outcome, Outcome::NotOpened) << address.toStdString();
    }
    // The operator's "Yes" then saves the station at 32 kbit/s and 32000 Hz.
    EXPECT_EQ(fallbackQuality().Bitrate, QStringLiteral("32"));
    EXPECT_EQ(fallbackQuality().Samplerate, QStringLiteral("32000"));
}

TEST_F(StreamProbeTest, AServerThatNeverAnswersEndsAtTheTimeLimit) {
    const testsupport::MuteServer mute;
    ASSERT_FALSE(mute.url().empty());
    // Through the sound layer, and through FFmpeg for an AAC file address.
    const QString stream = QString::fromStdString(mute.url());
    for (const QString& address : {stream, stream + QStringLiteral("/x.aac")}) {
        const auto start = std::chrono::steady_clock::now();
        const ProbeResult r = VerificaStreaming(sound_, address, {.timeLimit = 1500ms});
        EXPECT_EQ(r.outcome, Outcome::NotOpened) << address.toStdString();
        // It ended by the time limit, not by some quicker failure.
        EXPECT_GE(std::chrono::steady_clock::now() - start, 1500ms) << address.toStdString();
    }
}

TEST_F(StreamProbeTest, ACancelEndsTheProbe) {
    const testsupport::MuteServer mute;
    ASSERT_FALSE(mute.url().empty());
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> done{false};
    ProbeResult r;
    std::thread worker([&] {
        r = VerificaStreaming(sound_, QString::fromStdString(mute.url()), {}, cancel);
        done = true;
    });
    cancel->store(true);
    // Well before the probe's own 20 s.
    const bool ended = testsupport::waitFor([&] { return done.load(); }, 15000ms);
    worker.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(r.outcome, Outcome::Cancelled);
}

TEST_F(StreamProbeTest, OnAWorkerWhileTheCallersLoopRuns) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    std::optional<ProbeResult> got;
    WorkerTask<ProbeResult> task(
        [this, address = url("ICY_BR")](const CancelFlag& c) {
            return VerificaStreaming(sound_, address, {}, c);
        },
        [&](ProbeResult r) { got = std::move(r); });
    ASSERT_TRUE(testsupport::waitFor([&] { return got.has_value(); }, 30000ms));
    EXPECT_TRUE(task.finished());
    EXPECT_EQ(got->outcome, Outcome::Opened);
    EXPECT_EQ(probedQuality(*got).Bitrate, QStringLiteral("128"));
}

} // namespace
