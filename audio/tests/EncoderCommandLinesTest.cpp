// The recorder's four encoder command lines, written as the engine writes them, run by the
// encoder feed on the real encoders of the "Encoders" folder: each file decodes at the right
// rate, to the right length and pitch, with the station's name as its title.

#include "EncoderFeed.h"
#include "EncoderTestSupport.h"
#include "Tones.h"
#include "audio/CommandLine.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <fstream>
#include <memory>

namespace {

using audio::detail::EncoderFeed;
using audio::test::Log;
using audio::test::ScratchFolder;

// Folder of the encoder programs, given at build time; each line's program is run from it.
const std::string kEncoders = AUDIVANE_ENCODERS_DIR;
// Holds a quote and a backslash: it must arrive whole as the title and change nothing else.
const std::string kStation = "Radio \"Teste\" \\ FM";
// Three seconds of a 440 Hz tone are pushed. The decoded length must land within 0.03 s of this,
// and the pitch within 3 Hz of kTone.
constexpr double kSeconds = 3.0;
constexpr double kTone = 440.0;

// Holds what decode() found. An empty error means the file opened and decoded. Frequency holds the
// count of rising zero crossings in one second, so it reads directly as Hz.
struct Decoded {
    int rate = 0;
    std::int64_t frames = 0;
    double frequency = 0;
    std::string title;
    std::string error;
};

// Deleters for unique_ptr: both libav calls take the address of the pointer, so each is given the
// address of its local copy.
struct FormatCloser {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};

// Decodes the whole file with libavformat/libavcodec; the pitch comes from the rising zero
// crossings of the first channel in the middle second.
Decoded decode(const std::string& path) {
    // Only errors from libav reach the test output.
    av_log_set_level(AV_LOG_ERROR);
    Decoded result;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
        result.error = "cannot open";
        return result;
    }
    std::unique_ptr<AVFormatContext, FormatCloser> format(raw);
    // Reads ahead in the file so the stream's codec parameters are filled in before a stream is
    // chosen.
    avformat_find_stream_info(format.get(), nullptr);
    const AVCodec* codec = nullptr;
    // Returns the index of the chosen audio stream and sets codec to a decoder for it; a negative
    // index means there is none.
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (index < 0 || codec == nullptr) {
        result.error = "no audio stream";
        return result;
    }
    // Container tags are read first and stream tags second, so a title on the stream replaces one
    // on the container.
    for (AVDictionary* tags : {format->metadata, format->streams[index]->metadata}) {
        if (const AVDictionaryEntry* title = av_dict_get(tags, "title", nullptr, 0); title != nullptr) {
            result.title = title->value;
        }
    }
    std::unique_ptr<AVCodecContext, CodecDeleter> decoder(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(decoder.get(), format->streams[index]->codecpar);
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) {
        result.error = "cannot open the decoder";
        return result;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    float previous = 0;
    int rising = 0;
    std::int64_t from = 0;
    std::int64_t to = 0;
    // Drains every frame the decoder has ready. It is called after each packet and once more after
    // the flush.
    const auto take = [&] {
        while (avcodec_receive_frame(decoder.get(), frame) >= 0) {
            result.rate = frame->sample_rate;
            // The counting window runs from one to two seconds into the file: at 48000 Hz, frames
            // 48001 to 96000.
            from = static_cast<std::int64_t>(frame->sample_rate * 1.0);
            to = static_cast<std::int64_t>(frame->sample_rate * 2.0);
            for (int i = 0; i < frame->nb_samples; ++i) {
                float v = 0;
                switch (frame->format) {
                // Only the first channel is read. In planar formats data[0] holds that channel
                // alone; in interleaved ones, every nb_channels-th sample belongs to it.
                case AV_SAMPLE_FMT_FLTP:
                    v = reinterpret_cast<const float*>(frame->data[0])[i];
                    break;
                case AV_SAMPLE_FMT_FLT:
                    v = reinterpret_cast<const float*>(frame->data[0])[i * frame->ch_layout.nb_channels];
                    break;
                case AV_SAMPLE_FMT_S16P:
                    // Scaling to about -1..1 keeps the sign, which is all the crossing count uses.
                    v = reinterpret_cast<const std::int16_t*>(frame->data[0])[i] / 32768.0f;
                    break;
                case AV_SAMPLE_FMT_S16:
                    v = reinterpret_cast<const std::int16_t*>(
                            frame->data[0])[i * frame->ch_layout.nb_channels] /
                        32768.0f;
                    break;
                // Any other format leaves v at 0 and sets the error, which the test asserts is
                // empty.
                default:
                    result.error = "unexpected sample format";
                }
                // Index of this sample in the whole stream, since frames counts only the earlier
                // frames.
                const std::int64_t n = result.frames + i;
                // A rising crossing goes from below zero to zero or above. Previous carries over
                // frame boundaries, so a crossing that straddles two frames still counts.
                if (n > from && n <= to && previous < 0 && v >= 0) {
                    ++rising;
                }
                previous = v;
            }
            result.frames += frame->nb_samples;
        }
    };
    while (av_read_frame(format.get(), packet) >= 0) {
        if (packet->stream_index == index) {
            avcodec_send_packet(decoder.get(), packet);
            take();
        }
        av_packet_unref(packet);
    }
    // A null packet tells the decoder the input has ended, so take() can drain the frames it still
    // holds.
    avcodec_send_packet(decoder.get(), nullptr);
    take();
    av_frame_free(&frame);
    av_packet_free(&packet);
    // The window is exactly one second, so the count is the pitch: a 440 Hz tone gives about 440.
    result.frequency = rising;
    return result;
}

// One recorder encoder: its command line, the rate pushed to it, the rate declared to it and the
// rate the decoder should report.
struct Line {
    const char* format;
    const char* extension;
    int channelRate;
    int outputRate; // what the command line declares to the encoder; 0: the channel's rate
    int decodedRate;
    std::string (*build)(const std::string& program, const std::string& name, const std::string& file,
                         int rate);
    const char* program;
};

// Plain quotes keep a program path with spaces as one word; unlike quoteArgument, nothing inside
// is escaped.
std::string quoteProgram(const std::string& program) {
    return "\"" + program + "\"";
}

// The fragments are the recorder's, joined with nothing between them.
const Line kLines[] = {
    {"MP3", ".mp3", 48000, 44100, 44100,
     [](const std::string& p, const std::string& n, const std::string& f, int sr) {
         // MP3 is the one line whose declared rate, 44100, differs from the channel's 48000, so
         // the feed resamples before lame.
         return quoteProgram(p) + " --priority 0 --alt-preset standard " + " -r -s " + std::to_string(sr) +
                " -b " + "128" + " --cbr --tt " + n + " --ta " + n + " - -o " + f;
     },
     "lame"},
    {"OGG", ".ogg", 44100, 0, 44100,
     [](const std::string& p, const std::string& n, const std::string& f, int freq) {
         return quoteProgram(p) + " --ignorelength -r -R " + std::to_string(freq) + " -b " + "128" + " -t " +
                n + " -a " + n + " - -o " + f;
     },
     "oggenc2"},
    {"OPUS", ".opus", 44100, 0, 48000, // Opus always decodes at 48 kHz
     [](const std::string& p, const std::string& n, const std::string& f, int freq) {
         return quoteProgram(p) + " --hard-cbr --bitrate " + "128" + " --title " + n + " --artist " + n +
                " --raw --raw-rate " + std::to_string(freq) + " - " + f;
     },
     "opusenc"},
    {"AAC", ".m4a", 48000, 0, 48000,
     [](const std::string& p, const std::string& n, const std::string& f, int freq) {
         return quoteProgram(p) + " -m 0 -b " + "128" + " --title " + n + " --artist " + n +
                " --moov-before-mdat --ignorelength -R --raw-rate " + std::to_string(freq) + " - -o " + f;
     },
     "fdkaac"},
};

// Runs the one test below once for each entry of kLines.
class EncoderCommandLine : public testing::TestWithParam<Line> {};

TEST_P(EncoderCommandLine, WritesAFileThatDecodesAtTheRightRateLengthAndPitch) {
    const Line& line = GetParam();
    ScratchFolder folder;
    Log log;
    const std::string file = folder.file(std::string("2608161856") + line.extension);
    // The rate written into the command line: 44100 for MP3, and the channel's own rate for the
    // others, whose outputRate is 0.
    const int declared = line.outputRate > 0 ? line.outputRate : line.channelRate;
    // The station name goes through quoteArgument, so its quote and backslash must come through
    // intact to the title tag.
    const std::string commandLine = line.build(kEncoders + "/" + line.program, audio::quoteArgument(kStation),
                                               audio::quoteArgument(file), declared);
    EncoderFeed feed([&](const std::string& text) { log.add(text); });
    // outputRate is passed as is: 0 tells the feed not to resample. On failure, the command line
    // and everything logged are printed.
    ASSERT_TRUE(feed.start(commandLine, line.outputRate, line.channelRate)) << commandLine << "\n"
                                                                            << log.all();

    // Frames in three seconds: 144000 at 48000 Hz, 132300 at 44100 Hz.
    const auto total = static_cast<std::size_t>(kSeconds * line.channelRate);
    const testsupport::Tone tone{kTone, line.channelRate, 16384.0, 2};
    const std::size_t chunk = 1152;
    // Blocks of 1152 frames, with the last taking the rest. For example, 132300 frames give 114
    // full blocks and one of 972, while 144000 divides into exactly 125.
    for (std::size_t at = 0; at < total; at += chunk) {
        const std::size_t frames = std::min(chunk, total - at);
        // The block's first frame number is passed so each block continues the tone where the
        // previous one ended.
        const std::vector<std::int16_t> block = tone.s16(frames, static_cast<std::int64_t>(at));
        feed.push(block.data(), frames, line.channelRate);
    }
    // stop() must report success before the file is read back.
    ASSERT_TRUE(feed.stop()) << commandLine << "\n" << log.all();

    const Decoded decoded = decode(file);
    ASSERT_EQ(decoded.error, "") << file;
    EXPECT_EQ(decoded.rate, line.decodedRate);
    // Within one codec frame: AAC and MP3 round the end up to a whole frame.
    EXPECT_NEAR(static_cast<double>(decoded.frames) / decoded.rate, kSeconds, 0.03) << decoded.frames;
    EXPECT_NEAR(decoded.frequency, kTone, 3.0);
    EXPECT_EQ(decoded.title, kStation);
    // No frame may be dropped between push() and the encoder.
    EXPECT_EQ(feed.droppedFrames(), 0u);
}

// Each test is named after its line's format, such as MP3 or OPUS.
INSTANTIATE_TEST_SUITE_P(RecorderLines, EncoderCommandLine, testing::ValuesIn(kLines),
                         [](const testing::TestParamInfo<Line>& info) {
                             return std::string(info.param.format);
                         });

// Our AAC encoder puts the index before the data, so a file can be played while it is read.
TEST(AacEncoder, WritesTheIndexBeforeTheData) {
    ScratchFolder folder;
    const std::string file = folder.file("index.m4a");
    EncoderFeed feed(nullptr);
    const std::string commandLine = quoteProgram(AUDIO_OWN_AAC_ENCODER) + " -m 0 -b 96 --title " +
                                    audio::quoteArgument("T") + " --artist " + audio::quoteArgument("A") +
                                    " --moov-before-mdat --ignorelength -R --raw-rate 44100 - -o " +
                                    audio::quoteArgument(file);
    // An output rate of 0 means the encoder takes the sound at 44100 Hz as pushed.
    ASSERT_TRUE(feed.start(commandLine, 0, 44100));
    // Stereo silence of 4410 frames is 0.1 s at 44100 Hz. Ten pushes make one second, which the
    // decoded length must match within one 1024-frame AAC frame.
    std::vector<std::int16_t> silence(2 * 4410, 0);
    for (int i = 0; i < 10; ++i) {
        feed.push(silence.data(), 4410, 44100);
    }
    ASSERT_TRUE(feed.stop());
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The first occurrence of each box name in the raw bytes marks where that box sits.
    const std::size_t moov = bytes.find("moov");
    const std::size_t mdat = bytes.find("mdat");
    ASSERT_NE(moov, std::string::npos);
    ASSERT_NE(mdat, std::string::npos);
    EXPECT_LT(moov, mdat);
    EXPECT_NEAR(static_cast<double>(decode(file).frames), 44100.0, 1024.0);
}

// Command lines our AAC encoder refuses, with a reason on its error output.
TEST(AacEncoder, RefusesWhatItCannotDo) {
    ScratchFolder folder;
    // Each line either lacks something or asks for something else: VBR mode, no -R, no -o before
    // the file, an unknown option, or an odd raw rate.
    const std::vector<std::string> refused = {
        "-m 3 -b 128 -R --raw-rate 44100 - -o " + audio::quoteArgument(folder.file("vbr.m4a")),
        "-m 0 -b 128 --raw-rate 44100 - -o " + audio::quoteArgument(folder.file("notraw.m4a")),
        "-m 0 -b 128 -R --raw-rate 44100 - " + audio::quoteArgument(folder.file("noflag.m4a")),
        "-m 0 -b 128 -R --raw-rate 44100 --bogus - -o " + audio::quoteArgument(folder.file("bogus.m4a")),
        "-m 0 -b 128 -R --raw-rate 12345 - -o " + audio::quoteArgument(folder.file("rate.m4a")),
    };
    for (const std::string& arguments : refused) {
        Log log;
        EncoderFeed feed([&](const std::string& text) { log.add(text); });
        // start() succeeds because the process launches; the refusal shows only when stop()
        // reports that the encoder failed.
        ASSERT_TRUE(feed.start(quoteProgram(AUDIO_OWN_AAC_ENCODER) + " " + arguments, 0, 44100)) << arguments;
        std::vector<std::int16_t> silence(2 * 1024, 0);
        feed.push(silence.data(), 1024, 44100);
        EXPECT_FALSE(feed.stop()) << arguments;
        // The encoder's error output reaches the log, prefixed with its name.
        EXPECT_TRUE(log.contains("fdkaac: ")) << arguments << "\n" << log.all();
    }
}

} // namespace
