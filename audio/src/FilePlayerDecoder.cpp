/*
 * Opens a file as MP3 from the file system only, picks its best audio stream, and opens a decoder
 * plus a resampler to stereo float at the output rate. decode pulls frames from the codec and
 * reads packets only when the codec asks for more. At the end of input it sends a null packet to
 * drain the codec, then flushes the resampler once. seek moves the demuxer, clears the codec and
 * resampler, and sets skipUntilSample_ so that convert drops the samples before the target.
 * draining_ and finished_ record how far the end has gone.
 */
#include "FilePlayerDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace audio::detail {

void FilePlayerDecoder::FormatCloser::operator()(AVFormatContext* f) const {
    avformat_close_input(&f);
}
void FilePlayerDecoder::CodecFreer::operator()(AVCodecContext* c) const {
    avcodec_free_context(&c);
}
void FilePlayerDecoder::SwrFreer::operator()(SwrContext* s) const {
    swr_free(&s);
}
void FilePlayerDecoder::PacketFreer::operator()(AVPacket* p) const {
    av_packet_free(&p);
}
void FilePlayerDecoder::FrameFreer::operator()(AVFrame* f) const {
    av_frame_free(&f);
}

FilePlayerDecoder::~FilePlayerDecoder() = default;

std::string FilePlayerDecoder::errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // A negative result means no text exists for the code.
    if (av_strerror(code, text, sizeof text) < 0) {
        return "FFmpeg error " + std::to_string(code);
    }
    return text;
}

std::unique_ptr<FilePlayerDecoder> FilePlayerDecoder::open(const std::string& path, int outputRate,
                                                           std::string& error) {
    // On any failure below, the early return drops d, and its owned members free what was already
    // built.
    std::unique_ptr<FilePlayerDecoder> d(new FilePlayerDecoder);
    d->outputRate_ = outputRate;
    AVFormatContext* raw = nullptr;
    // Recordings are MP3 files: read as MP3 from the file system and nothing else, whatever a
    // file named like a recording holds (an HLS playlist would otherwise be followed).
    AVDictionary* options = nullptr;
    // avformat_open_input swaps the dictionary for the options it did not use; it is freed either
    // way.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // The "file:" prefix makes a path with a colon read as a file name, not as a protocol.
    int rc = avformat_open_input(&raw, ("file:" + path).c_str(), av_find_input_format("mp3"), &options);
    av_dict_free(&options);
    if (rc < 0) {
        error = "cannot open " + path + ": " + errorText(rc);
        return nullptr;
    }
    // Owned only after success, because a failed open frees the context itself.
    d->format_.reset(raw);
    if ((rc = avformat_find_stream_info(raw, nullptr)) < 0) {
        error = "no stream information in " + path + ": " + errorText(rc);
        return nullptr;
    }
    const AVCodec* codec = nullptr;
    d->stream_ = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (d->stream_ < 0 || codec == nullptr) {
        error = "no sound in " + path;
        return nullptr;
    }
    const AVStream* stream = raw->streams[d->stream_];
    d->codec_.reset(avcodec_alloc_context3(codec));
    if (!d->codec_ || avcodec_parameters_to_context(d->codec_.get(), stream->codecpar) < 0 ||
        (rc = avcodec_open2(d->codec_.get(), codec, nullptr)) < 0) {
        error = "cannot decode " + path;
        return nullptr;
    }
    // An unspecified channel order is replaced by the default layout for that channel count, so
    // the resampler gets a usable input layout.
    if (d->codec_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&d->codec_->ch_layout, d->codec_->ch_layout.nb_channels);
    }
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* swr = nullptr;
    // Converts from the decoder's layout, sample format and rate to stereo float at outputRate.
    if (swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLT, outputRate, &d->codec_->ch_layout,
                            d->codec_->sample_fmt, d->codec_->sample_rate, 0, nullptr) < 0 ||
        swr_init(swr) < 0) {
        swr_free(&swr);
        error = "cannot convert the sound of " + path;
        return nullptr;
    }
    d->swr_.reset(swr);
    d->packet_.reset(av_packet_alloc());
    d->frame_.reset(av_frame_alloc());
    d->sampleRate_ = d->codec_->sample_rate;
    const std::int64_t bitRate = stream->codecpar->bit_rate > 0 ? stream->codecpar->bit_rate : raw->bit_rate;
    // Rounds to the nearest kbps: 127600 bit/s gives (127600+500)/1000 = 128.
    d->bitRateKbps_ = static_cast<int>((bitRate + 500) / 1000);
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        // With time_base 1/44100 and a duration of 441000, this gives 10000 ms.
        d->durationMs_ = av_rescale_q(stream->duration, stream->time_base, AVRational{1, 1000});
    } else if (raw->duration != AV_NOPTS_VALUE && raw->duration > 0) {
        // The container's duration is in AV_TIME_BASE units (microseconds), so dividing by 1000
        // gives ms.
        d->durationMs_ = raw->duration / 1000;
    }
    return d;
}

bool FilePlayerDecoder::seek(std::int64_t ms) {
    const AVStream* stream = format_->streams[stream_];
    // 1500 ms in time_base 1/44100 is 66150. The backward flag lands on or before the target.
    const std::int64_t ts = av_rescale_q(ms, AVRational{1, 1000}, stream->time_base);
    const int rc = av_seek_frame(format_.get(), stream_, ts, AVSEEK_FLAG_BACKWARD);
    // The codec and resampler are cleared, and the flags reset, even if the demuxer seek failed;
    // the return value reports only that seek.
    avcodec_flush_buffers(codec_.get());
    // Drop what the resampler still holds from before the seek.
    swr_init(swr_.get());
    draining_ = false;
    finished_ = false;
    // Decoding restarts at or before the target; samples before it are dropped as they come.
    skipUntilSample_ = av_rescale(ms, sampleRate_, 1000);
    return rc >= 0;
}

bool FilePlayerDecoder::convert(AVFrame* frame, std::vector<float>& out) {
    const uint8_t** input = const_cast<const uint8_t**>(frame->extended_data);
    int samples = frame->nb_samples;
    std::vector<const uint8_t*> shifted;
    if (skipUntilSample_ >= 0) {
        const AVStream* stream = format_->streams[stream_];
        const std::int64_t pts = frame->best_effort_timestamp;
        if (pts != AV_NOPTS_VALUE) {
            const std::int64_t first = av_rescale_q(pts, stream->time_base, AVRational{1, sampleRate_});
            // Example: a frame starting at sample 65536 with 1152 samples and a target of 66150
            // drops 614 and passes 538. A frame that starts past the target gets a negative value
            // and drops nothing.
            const std::int64_t drop = std::min<std::int64_t>(samples, skipUntilSample_ - first);
            if (drop > 0) {
                // Move the read pointers past the dropped samples.
                const int bytes = av_get_bytes_per_sample(static_cast<AVSampleFormat>(frame->format));
                const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format));
                const int channels = frame->ch_layout.nb_channels;
                // Planar audio has one plane per channel, stepping by bytes per sample; packed
                // audio has one plane, stepping by bytes times channels.
                const int planes = planar ? channels : 1;
                const int stride = planar ? bytes : bytes * channels;
                shifted.resize(static_cast<std::size_t>(planes));
                for (int i = 0; i < planes; ++i) {
                    shifted[static_cast<std::size_t>(i)] = input[i] + drop * stride;
                }
                input = shifted.data();
                samples -= static_cast<int>(drop);
            }
            // Skipping ends once a frame reaches the target. A frame wholly before it, such as one
            // starting at 64000, is dropped entirely and skipping continues.
            if (first + frame->nb_samples >= skipUntilSample_) {
                skipUntilSample_ = -1;
            }
        } else {
            // Without a timestamp the target cannot be found, so skipping is given up.
            skipUntilSample_ = -1;
        }
    }
    if (samples <= 0) {
        out.clear();
        return true;
    }
    // An upper bound, sized at two floats per stereo frame.
    const int capacity = swr_get_out_samples(swr_.get(), samples);
    if (capacity <= 0) {
        out.clear();
        return true;
    }
    out.resize(static_cast<std::size_t>(capacity) * 2);
    uint8_t* dst = reinterpret_cast<uint8_t*>(out.data());
    const int made = swr_convert(swr_.get(), &dst, capacity, input, samples);
    if (made < 0) {
        return false;
    }
    out.resize(static_cast<std::size_t>(made) * 2);
    return true;
}

bool FilePlayerDecoder::decode(std::vector<float>& out) {
    out.clear();
    while (!finished_) {
        const int rc = avcodec_receive_frame(codec_.get(), frame_.get());
        if (rc == 0) {
            const bool ok = convert(frame_.get(), out);
            av_frame_unref(frame_.get());
            if (!ok) {
                finished_ = true;
                return false;
            }
            // A frame that gave nothing, such as one wholly skipped, moves the loop on to the next
            // frame.
            if (!out.empty()) {
                return true;
            }
            continue;
        }
        if (rc == AVERROR_EOF) {
            // The decoder is empty: flush what the resampler still holds, then end.
            finished_ = true;
            // Null input drains what the resampler holds; finished_ is already set, so the next
            // call returns false.
            const int capacity = swr_get_out_samples(swr_.get(), 0);
            if (capacity > 0) {
                out.resize(static_cast<std::size_t>(capacity) * 2);
                uint8_t* dst = reinterpret_cast<uint8_t*>(out.data());
                const int made = swr_convert(swr_.get(), &dst, capacity, nullptr, 0);
                out.resize(static_cast<std::size_t>(std::max(made, 0)) * 2);
            }
            return !out.empty();
        }
        if (rc != AVERROR(EAGAIN)) {
            finished_ = true;
            return false;
        }
        // A codec that still wants input after the null packet ends decoding.
        if (draining_) {
            finished_ = true;
            return false;
        }
        const int read = av_read_frame(format_.get(), packet_.get());
        // End of file or a read error: a null packet tells the codec to give up its remaining
        // frames.
        if (read < 0) {
            draining_ = true;
            avcodec_send_packet(codec_.get(), nullptr);
            continue;
        }
        if (packet_->stream_index == stream_) {
            // A damaged packet is skipped; the decoder resynchronises on the next one.
            avcodec_send_packet(codec_.get(), packet_.get());
        }
        av_packet_unref(packet_.get());
    }
    // Reached only when finished_ is set; a later seek clears it.
    return false;
}

} // namespace audio::detail
