// The recorder's AAC encoder program, installed as "fdkaac" in the "Encoders" folder:
// reads raw interleaved signed 16-bit little-endian sound from its standard input and writes
// an .m4a file (AAC-LC in MP4, index before the data) with title and artist tags, on
// libavcodec's AAC encoder and libavformat's MP4 muxer. It accepts the command line the
// recorder writes:
//   fdkaac -m 0 -b N --title T --artist A --moov-before-mdat --ignorelength -R --raw-rate F - -o FILE
// plus --raw-channels 1|2 and --raw-format S16L. -b takes kbit/s (below 10000) or bit/s.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Options {
    int mode = 0;
    long bitrate = 128000;
    std::string title;
    std::string artist;
    bool moovBeforeMdat = false;
    bool raw = false;
    int rate = 44100;
    int channels = 2;
    std::string input;
    std::string output;
};

struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FormatDeleter {
    void operator()(AVFormatContext* f) const {
        if (f->pb != nullptr && (f->oformat->flags & AVFMT_NOFILE) == 0) {
            avio_closep(&f->pb);
        }
        avformat_free_context(f);
    }
};
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f != stdin) {
            std::fclose(f);
        }
    }
};

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

int usage(const char* why) {
    std::fprintf(stderr,
                 "fdkaac: %s\n"
                 "usage: fdkaac -m 0 -b N --title T --artist A --moov-before-mdat --ignorelength -R "
                 "--raw-rate F - -o FILE\n",
                 why);
    return 2;
}

bool parseInt(const std::string& text, long& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return end != nullptr && *end == '\0';
}

// Returns 0 when the command line is understood, else the exit status.
int parse(int argc, char** argv, Options& options) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool hasValue = false;
        // A "--name=value" argument is split at its first '=' into name and value, so
        // "--raw-rate=48000" is handled like "--raw-rate 48000". Short options such as "-b" always
        // take the following argument.
        if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            value = arg.substr(arg.find('=') + 1);
            arg = arg.substr(0, arg.find('='));
            hasValue = true;
        }
        // Yields the inline "=" value when there is one. Otherwise it consumes the next argument
        // by advancing i, so the loop skips it, and it fails when no argument is left.
        const auto next = [&](std::string& out) {
            if (hasValue) {
                out = value;
                return true;
            }
            if (i + 1 >= argc) {
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string text;
        long number = 0;
        if (arg == "-m" || arg == "--bitrate-mode") {
            if (!next(text) || !parseInt(text, number)) {
                return usage("-m needs a number");
            }
            options.mode = static_cast<int>(number);
        } else if (arg == "-b" || arg == "--bitrate") {
            if (!next(text) || !parseInt(text, number) || number <= 0) {
                return usage("-b needs a bit rate");
            }
            // Numbers below 10000 are read as kbit/s: "-b 128" gives 128000 bit/s, while "-b
            // 96000" stays 96000.
            options.bitrate = number < 10000 ? number * 1000 : number;
        } else if (arg == "--title") {
            if (!next(options.title)) {
                return usage("--title needs a text");
            }
        } else if (arg == "--artist") {
            if (!next(options.artist)) {
                return usage("--artist needs a text");
            }
        } else if (arg == "--moov-before-mdat") {
            options.moovBeforeMdat = true;
        } else if (arg == "--ignorelength" || arg == "-I") {
            // Raw input has no length to ignore.
        } else if (arg == "-R" || arg == "--raw") {
            options.raw = true;
        } else if (arg == "--raw-rate") {
            if (!next(text) || !parseInt(text, number) || number <= 0) {
                return usage("--raw-rate needs a sample rate");
            }
            options.rate = static_cast<int>(number);
        } else if (arg == "--raw-channels") {
            if (!next(text) || !parseInt(text, number) || number < 1 || number > 2) {
                return usage("--raw-channels must be 1 or 2");
            }
            options.channels = static_cast<int>(number);
        } else if (arg == "--raw-format") {
            // The format is only checked and nothing is stored, because encode always reads two
            // little-endian bytes per sample.
            if (!next(text) || (text != "S16L" && text != "s16l")) {
                return usage("only --raw-format S16L is supported");
            }
        } else if (arg == "-o" || arg == "--output") {
            if (!next(options.output)) {
                return usage("-o needs a file");
            }
        } else if (arg == "-h" || arg == "--help") {
            // Help prints the usage text and exits with status 0 at once, without checking the
            // other arguments.
            usage("an AAC encoder for raw sound");
            std::exit(0);
        } else if (arg == "-" || arg.empty() || arg[0] != '-') {
            positional.push_back(arg);
        } else {
            return usage(("unknown option " + arg).c_str());
        }
    }
    // These checks run after the loop, so the options may come in any order.
    if (options.mode != 0) {
        return usage("only -m 0 (constant bit rate) is supported");
    }
    if (!options.raw) {
        return usage("only raw input (-R) is supported");
    }
    if (positional.size() != 1) {
        return usage("one input (- for standard input) is needed");
    }
    options.input = positional.front();
    if (options.output.empty()) {
        return usage("an output file (-o FILE) is needed");
    }
    return 0;
}

class Encoder {
public:
    explicit Encoder(const Options& options) : options_(options) {}

    // Opens the input, sets up the encoder and muxer, then encodes the input block by block. It
    // then flushes the encoder, writes the trailer and closes the file, in that order. The trailer
    // must come after the flush so the last packets reach the file. With faststart, the muxer
    // moves the index before the data while writing the trailer.
    int run() {
        std::unique_ptr<std::FILE, FileCloser> in(
            options_.input == "-" ? stdin : std::fopen(options_.input.c_str(), "rb"));
        if (!in) {
            return fail("cannot open " + options_.input);
        }
        if (const int status = open(); status != 0) {
            return status;
        }
        // One block holds one encoder frame of samples, 1024 if the encoder reports none. Each
        // sample frame is channels × 2 bytes, so a stereo block is 1024 × 4 = 4096 bytes.
        const int frameSize = codec_->frame_size > 0 ? codec_->frame_size : 1024;
        const std::size_t frameBytes = static_cast<std::size_t>(options_.channels) * 2;
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(frameSize) * frameBytes);
        for (;;) {
            std::size_t filled = 0;
            // fread on a pipe may return less than asked, so reading repeats until the block is
            // full or fread returns 0 at end of input or on an error.
            while (filled < buffer.size()) {
                const std::size_t got =
                    std::fread(buffer.data() + filled, 1, buffer.size() - filled, in.get());
                if (got == 0) {
                    break;
                }
                filled += got;
            }
            // Only whole sample frames are encoded: in stereo, 10 leftover bytes give 2 frames,
            // and the 2 extra bytes are dropped.
            const int frames = static_cast<int>(filled / frameBytes);
            if (frames > 0) {
                if (const int status = encode(buffer.data(), frames); status != 0) {
                    return status;
                }
            }
            // A short block can only come from fread returning 0, so nothing more is read.
            if (filled < buffer.size()) {
                break; // end of input (a partial last frame is allowed)
            }
        }
        // ferror tells a read error apart from the end of input, since both stop the loop the same
        // way.
        if (std::ferror(in.get())) {
            return fail("error reading the input");
        }
        // A null frame puts the encoder into draining, and send keeps writing packets until the
        // encoder reports AVERROR_EOF.
        if (const int status = send(nullptr); status != 0) {
            return status;
        }
        const int written = av_write_trailer(format_.get());
        if (written < 0) {
            return fail("cannot finish " + options_.output + ": " + errorText(written));
        }
        // Closing here lets a failed final write be reported. It also leaves pb null, so
        // FormatDeleter does not close it again.
        if (const int closed = avio_closep(&format_->pb); closed < 0) {
            return fail("cannot close " + options_.output + ": " + errorText(closed));
        }
        return 0;
    }

private:
    int fail(const std::string& why) {
        std::fprintf(stderr, "fdkaac: %s\n", why.c_str());
        return 1;
    }

    // Order matters here. The encoder's settings are set before avcodec_open2. The stream's
    // parameters are copied after it, so they include the encoder's global header. Tags and the
    // output file are set before avformat_write_header.
    int open() {
        const AVCodec* aac = avcodec_find_encoder_by_name("aac");
        if (aac == nullptr) {
            return fail("libavcodec has no AAC encoder");
        }
        AVFormatContext* format = nullptr;
        // The muxer is first guessed from the output name's extension; if the name matches no
        // muxer, MP4 is forced.
        int result = avformat_alloc_output_context2(&format, nullptr, nullptr, options_.output.c_str());
        if (format == nullptr) {
            result = avformat_alloc_output_context2(&format, nullptr, "mp4", options_.output.c_str());
        }
        if (format == nullptr) {
            return fail("no MP4 muxer: " + errorText(result));
        }
        format_.reset(format);

        codec_.reset(avcodec_alloc_context3(aac));
        frame_.reset(av_frame_alloc());
        packet_.reset(av_packet_alloc());
        if (!codec_ || !frame_ || !packet_) {
            return fail("out of memory");
        }
        // Planar float is the sample format set for the "aac" encoder; encode converts the 16-bit
        // input into it.
        codec_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        codec_->sample_rate = options_.rate;
        av_channel_layout_default(&codec_->ch_layout, options_.channels);
        codec_->bit_rate = options_.bitrate;
        // A time base of 1/rate makes timestamps count samples.
        codec_->time_base = AVRational{1, options_.rate};
        // With this flag the encoder's setup goes once into the stream header instead of into each
        // packet, as MP4 needs.
        if ((format_->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
            codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        if ((result = avcodec_open2(codec_.get(), aac, nullptr)) < 0) {
            return fail("cannot open the AAC encoder at " + std::to_string(options_.rate) + " Hz, " +
                        std::to_string(options_.bitrate) + " bit/s: " + errorText(result));
        }

        stream_ = avformat_new_stream(format_.get(), nullptr);
        if (stream_ == nullptr) {
            return fail("out of memory");
        }
        stream_->time_base = codec_->time_base;
        if ((result = avcodec_parameters_from_context(stream_->codecpar, codec_.get())) < 0) {
            return fail("cannot set up the stream: " + errorText(result));
        }
        if (!options_.title.empty()) {
            av_dict_set(&format_->metadata, "title", options_.title.c_str(), 0);
        }
        if (!options_.artist.empty()) {
            av_dict_set(&format_->metadata, "artist", options_.artist.c_str(), 0);
        }
        if ((result = avio_open(&format_->pb, options_.output.c_str(), AVIO_FLAG_WRITE)) < 0) {
            return fail("cannot create " + options_.output + ": " + errorText(result));
        }
        AVDictionary* muxerOptions = nullptr;
        if (options_.moovBeforeMdat) {
            // "+faststart" asks the MP4 muxer to put the index (moov) before the data, which it
            // does when the trailer is written.
            av_dict_set(&muxerOptions, "movflags", "+faststart", 0);
        }
        result = avformat_write_header(format_.get(), &muxerOptions);
        // Frees whatever entries the muxer did not consume, and frees the dictionary on both
        // success and failure.
        av_dict_free(&muxerOptions);
        if (result < 0) {
            return fail("cannot write " + options_.output + ": " + errorText(result));
        }

        frame_->format = codec_->sample_fmt;
        frame_->sample_rate = codec_->sample_rate;
        av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout);
        // The buffer is sized for a full frame. encode lowers nb_samples for a short last block.
        frame_->nb_samples = codec_->frame_size > 0 ? codec_->frame_size : 1024;
        if ((result = av_frame_get_buffer(frame_.get(), 0)) < 0) {
            return fail("out of memory");
        }
        return 0;
    }

    int encode(const std::uint8_t* bytes, int frames) {
        // The encoder may still hold a reference to this frame's buffer. In that case a fresh
        // buffer is allocated, so the samples it holds are not overwritten.
        if (const int result = av_frame_make_writable(frame_.get()); result < 0) {
            return fail("out of memory");
        }
        frame_->nb_samples = frames;
        for (int ch = 0; ch < options_.channels; ++ch) {
            auto* plane = reinterpret_cast<float*>(frame_->data[ch]);
            for (int i = 0; i < frames; ++i) {
                // Sample i of channel ch starts at byte (i × channels + ch) × 2; in stereo, i = 3
                // and ch = 1 give byte 14.
                const std::size_t at = (static_cast<std::size_t>(i) * options_.channels + ch) * 2;
                // Low byte first; the cast to int16 restores the sign, so the bytes 0x00 0x80 give
                // −32768, which becomes −1.0 below. Dividing by 32768 maps the range to [−1, 1).
                const auto sample = static_cast<std::int16_t>(bytes[at] | (bytes[at + 1] << 8));
                plane[i] = static_cast<float>(sample) / 32768.0f;
            }
        }
        // Timestamps count samples: after blocks of 1024 and 500 samples, the next pts is 1524.
        frame_->pts = pts_;
        pts_ += frames;
        return send(frame_.get());
    }

    // Sends one frame, or null to flush. It then drains every packet the encoder has ready. EAGAIN
    // means the encoder needs more input, and AVERROR_EOF means the flush is complete; both end
    // the loop with success.
    int send(const AVFrame* frame) {
        int result = avcodec_send_frame(codec_.get(), frame);
        if (result < 0) {
            return fail("encoding failed: " + errorText(result));
        }
        for (;;) {
            result = avcodec_receive_packet(codec_.get(), packet_.get());
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
                return 0;
            }
            if (result < 0) {
                return fail("encoding failed: " + errorText(result));
            }
            // The muxer may change the stream's time base when writing the header, so packet times
            // are converted from the encoder's 1/rate.
            av_packet_rescale_ts(packet_.get(), codec_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            if ((result = av_interleaved_write_frame(format_.get(), packet_.get())) < 0) {
                return fail("cannot write " + options_.output + ": " + errorText(result));
            }
        }
    }

    // A reference to the caller's options, which must outlive the Encoder; main keeps them alive
    // for the whole run.
    const Options& options_;
    std::unique_ptr<AVFormatContext, FormatDeleter> format_;
    std::unique_ptr<AVCodecContext, CodecDeleter> codec_;
    std::unique_ptr<AVFrame, FrameDeleter> frame_;
    std::unique_ptr<AVPacket, PacketDeleter> packet_;
    // Owned by format_ and freed along with it.
    AVStream* stream_ = nullptr;
    // The pts of the next frame, counted in samples since the start.
    std::int64_t pts_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int status = parse(argc, argv, options); status != 0) {
        return status;
    }
    // Only libav errors are logged, so progress messages do not reach standard error.
    av_log_set_level(AV_LOG_ERROR);
    Encoder encoder(options);
    return encoder.run();
}
