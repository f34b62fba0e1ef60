#include "StreamDecoder.h"

#include "DownloadBuffer.h"
#include "OggLogicalStream.h"
#include "Playlist.h"
#include "StreamConnection.h"
#include "StreamLimits.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>
#include <utility>

namespace audio::detail {

StreamDecoder::StreamDecoder(Host& host, Setup setup) : host_(host), setup_(std::move(setup)) {}

StreamDecoder::~StreamDecoder() {
    av_channel_layout_uninit(&converterLayout_);
}

int StreamDecoder::open() {
    return setup_.hls ? openHls() : openFromBuffer();
}

int StreamDecoder::readFromBuffer(void* self, uint8_t* buf, int size) {
    auto* me = static_cast<StreamDecoder*>(self);
    if (!me->setup_.buffer->hasData()) {
        me->host_.caughtUp();
    }
    const std::size_t n =
        me->setup_.buffer->readSome(reinterpret_cast<char*>(buf), static_cast<std::size_t>(size));
    if (n == 0) {
        return AVERROR_EOF;
    }
    // Data that never decodes (zeros under an audio type, a packet or tag that never ends)
    // would otherwise be gathered by the demuxer without bound.
    return me->setup_.limits->count(n) ? static_cast<int>(n) : AVERROR_EXIT;
}

int StreamDecoder::openFromBuffer() {
    constexpr int ioSize = 4096;
    auto* ioBuffer = static_cast<unsigned char*>(av_malloc(ioSize));
    if (!ioBuffer) {
        return ErrorMemory;
    }
    io_.reset(
        avio_alloc_context(ioBuffer, ioSize, 0, this, &StreamDecoder::readFromBuffer, nullptr, nullptr));
    if (!io_) {
        av_free(ioBuffer);
        return ErrorMemory;
    }
    io_->seekable = 0;
    AVFormatContext* format = avformat_alloc_context();
    if (!format) {
        return ErrorMemory;
    }
    format->pb = io_.get();
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // A stream joined mid-frame gives the MP3 and ADTS probes little confidence (they want
    // a long run of frames from the first byte): the server's content type names the format,
    // and the first frames must then decode (openDecoder) before the stream counts as open.
    setup_.buffer->waitForData();
    const std::string mime = host_.contentType();
    const AVInputFormat* hint = nullptr;
    if (mime.rfind("audio/mpeg", 0) == 0 || mime.rfind("audio/mp3", 0) == 0 ||
        mime.rfind("audio/x-mpeg", 0) == 0) {
        hint = av_find_input_format("mp3");
    } else if (mime.rfind("audio/aac", 0) == 0 || mime.rfind("audio/x-aac", 0) == 0) {
        hint = av_find_input_format("aac");
    }
    verifyFrames_ = hint ? 8 : 1;
    format->probesize = 64 * 1024;
    format->max_analyze_duration = AV_TIME_BASE / 2;
    // A live stream is never sought, but the demuxer indexes its frames for seeking, by default
    // up to 1 MiB per stream (about 20 minutes of a 128 kbit/s MP3): with many stations that is
    // memory that grows for the first half hour. A few KiB suffice.
    format->max_index_size = 4096;
    const int rc = avformat_open_input(&format, nullptr, hint, nullptr); // frees format on failure
    if (rc < 0) {
        if (const int failure = host_.limitFailure("Stream " + setup_.url + " cannot be opened");
            failure != Ok) {
            return failure;
        }
        if (const int download = host_.downloadError(); download != Ok && download != ErrorEnded) {
            return download;
        }
        if (!host_.closing()) {
            host_.log("Stream " + setup_.url + ": format not recognised (" + avErrorText(rc) + ")");
        }
        return ErrorFileForm;
    }
    format_.reset(format);
    if (std::strcmp(format->iformat->name, "mp3") == 0) {
        // The MP3 reader checks the CRC of an encoder's tag at the start of a stream, and the
        // running CRC it starts for that is never read: left on, every byte received after it
        // would be summed for nothing. Nothing of the MP3 reader asks for it later.
        io_->update_checksum = nullptr;
    }
    return openDecoder();
}

int StreamDecoder::openHls() {
    const AVInputFormat* hls = av_find_input_format("hls");
    if (!hls) {
        return ErrorNotAvailable;
    }
    if (!isNetworkAddress(setup_.url)) {
        host_.log("HLS stream " + setup_.url + ": only http and https addresses are opened");
        return ErrorFileOpen;
    }
    AVFormatContext* format = avformat_alloc_context();
    if (!format) {
        return ErrorMemory;
    }
    format->interrupt_callback = setup_.interrupt;
    format->max_analyze_duration = 2 * AV_TIME_BASE;
    // The playlist, every playlist and segment the reader opens after it, with their checks and
    // limits: HlsResources. The reader itself hands only a few options on to what it opens.
    const StreamConnection* connection = setup_.connection;
    hlsResources_ = std::make_unique<HlsResources>(HlsResources::Setup{
        setup_.url, [connection](AVDictionary** options) { connection->addHlsRequestOptions(options); },
        setup_.limits, format->interrupt_callback});
    std::string address = setup_.url;
    int rc = hlsResources_->open(format, address);
    if (rc >= 0) {
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "http,https,tls,tcp,crypto", 0);
        // One connection per request: a kept-alive connection would bypass the hooks.
        av_dict_set(&options, "http_persistent", "0", 0);
        av_dict_set(&options, "http_multiple", "0", 0);
        rc = avformat_open_input(&format, address.c_str(), hls, &options); // frees format on failure
        av_dict_free(&options);
    } else {
        avformat_free_context(format);
    }
    if (rc < 0) {
        if (host_.closing()) {
            return ErrorUnknown;
        }
        if (const int failure = host_.limitFailure("HLS stream " + setup_.url + " cannot be opened");
            failure != Ok) {
            return failure;
        }
        host_.log("HLS stream " + setup_.url + " cannot be opened: " + avErrorText(rc));
        return rc == AVERROR_EXIT ? ErrorTimeout : errorFromAv(rc);
    }
    format_.reset(format);
    return openDecoder();
}

int StreamDecoder::openDecoder() {
    AVFormatContext* format = format_.get();
    // The demuxers of a received stream know its codec from its headers; the decoder learns
    // the rest from the first frames. HLS (MPEG-TS) needs the stream search.
    int rc = setup_.hls ? avformat_find_stream_info(format, nullptr) : 0;
    if (rc < 0 || setup_.limits->failure() != Ok) {
        if (const int failure = host_.limitFailure("Stream " + setup_.url + " cannot be opened");
            failure != Ok) {
            return failure;
        }
        if (!host_.closing()) {
            host_.log("Stream " + setup_.url + ": no stream information (" + avErrorText(rc) + ")");
        }
        return ErrorFileForm;
    }
    // The first audio stream; av_find_best_stream would want its rate, which only the
    // decoder learns here.
    audioStream_ = -1;
    for (unsigned i = 0; i < format->nb_streams && audioStream_ < 0; ++i) {
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            audioStream_ = static_cast<int>(i);
        }
    }
    if (audioStream_ < 0) {
        host_.log("Stream " + setup_.url + ": no audio in it");
        return ErrorFileForm;
    }
    const AVCodec* decoder = avcodec_find_decoder(format->streams[audioStream_]->codecpar->codec_id);
    if (!decoder) {
        host_.log("Stream " + setup_.url + ": no decoder for its codec " +
                  avcodec_get_name(format->streams[audioStream_]->codecpar->codec_id));
        return ErrorCodec;
    }
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (static_cast<int>(i) != audioStream_) {
            format->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    const AVCodecParameters* parameters = format->streams[audioStream_]->codecpar;
    if ((parameters->sample_rate != 0 || parameters->ch_layout.nb_channels > kMaxChannels) &&
        !soundAccepted(parameters->sample_rate, parameters->ch_layout.nb_channels)) {
        return host_.limitFailure("Stream " + setup_.url + " cannot be opened");
    }
    codec_.reset(avcodec_alloc_context3(decoder));
    if (!codec_ || avcodec_parameters_to_context(codec_.get(), format->streams[audioStream_]->codecpar) < 0 ||
        avcodec_open2(codec_.get(), decoder, nullptr) < 0) {
        host_.log("Stream " + setup_.url + ": decoder " + decoder->name + " cannot start");
        return ErrorCodec;
    }
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!frame_ || !packet_) {
        return ErrorMemory;
    }
    // The stream counts as open once its first sound decodes: that gives the real rate
    // (HE-AAC doubles the one in its header) and keeps bytes that merely look like a
    // format from opening.
    int failures = 0;
    while (decodedFrames_ < verifyFrames_) {
        rc = av_read_frame(format, packet_.get());
        if (rc < 0) {
            if (const int failure = host_.limitFailure("Stream " + setup_.url + " cannot be opened");
                failure != Ok) {
                return failure;
            }
            if (const int download = host_.downloadError(); download != Ok && download != ErrorEnded) {
                return download;
            }
            return ErrorFileForm;
        }
        if (packet_->stream_index == audioStream_) {
            if (setup_.hls) {
                host_.packetRead(reinterpret_cast<const char*>(packet_->data),
                                 static_cast<std::size_t>(packet_->size));
            }
            if (PacketPtr kept(av_packet_clone(packet_.get())); kept) {
                pendingPackets_.push_back(std::move(kept));
            }
            if (decodePacket(packet_.get()) < 0) {
                if (setup_.limits->failure() != Ok) {
                    av_packet_unref(packet_.get());
                    return host_.limitFailure("Stream " + setup_.url + " cannot be opened");
                }
                decodedFrames_ = 0; // only an unbroken run of frames counts
                pending_.clear();
                pendingPackets_.clear();
                if (++failures > 50) {
                    av_packet_unref(packet_.get());
                    host_.log("Stream " + setup_.url + ": its sound does not decode");
                    return ErrorFileForm;
                }
            }
        }
        av_packet_unref(packet_.get());
    }
    opening_ = false;
    setup_.limits->opened();
    if (const AVCodecParameters* p = format->streams[audioStream_]->codecpar;
        p->codec_id == AV_CODEC_ID_OPUS && p->extradata) {
        headers_.assign(p->extradata, p->extradata + p->extradata_size);
    }
    return Ok;
}

bool StreamDecoder::headersChanged() {
    // A chained Opus stream: the reader takes each logical stream's headers in itself and
    // replaces the codec parameters' (the decoder is not told).
    const AVCodecParameters* p = format_->streams[audioStream_]->codecpar;
    if (p->codec_id != AV_CODEC_ID_OPUS || !p->extradata || p->extradata_size <= 0 ||
        (static_cast<std::size_t>(p->extradata_size) == headers_.size() &&
         std::equal(headers_.begin(), headers_.end(), p->extradata))) {
        return false;
    }
    headers_.assign(p->extradata, p->extradata + p->extradata_size);
    return true;
}

void StreamDecoder::reopenCodec() {
    // A decoder of the new headers (channels, mapping); on failure the old one goes on.
    const AVStream* stream = format_->streams[audioStream_];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    CodecContextPtr fresh(decoder ? avcodec_alloc_context3(decoder) : nullptr);
    if (fresh && avcodec_parameters_to_context(fresh.get(), stream->codecpar) >= 0 &&
        avcodec_open2(fresh.get(), decoder, nullptr) >= 0) {
        codec_ = std::move(fresh);
    } else {
        host_.log("Stream " + setup_.url + ": decoder " + (decoder ? decoder->name : "?") +
                  " cannot start for the stream's new headers");
    }
}

bool StreamDecoder::soundAccepted(int sampleRate, int channels) {
    if (sampleRate >= kMinSampleRate && sampleRate <= kMaxSampleRate && channels >= 1 &&
        channels <= kMaxChannels) {
        return true;
    }
    setup_.limits->fail(ErrorFileForm, "sound of " + std::to_string(sampleRate) + " Hz in " +
                                           std::to_string(channels) + " channels is not taken (" +
                                           std::to_string(kMinSampleRate / 1000) + "-" +
                                           std::to_string(kMaxSampleRate / 1000) + " kHz, 1-" +
                                           std::to_string(kMaxChannels) + " channels)");
    return false;
}

const AVStream* StreamDecoder::stream() const {
    return format_ && audioStream_ >= 0 ? format_->streams[audioStream_] : nullptr;
}

void StreamDecoder::deliverPending() {
    if (!pending_.empty()) {
        host_.sound(pending_.data(), pending_.size() / 2, sampleRate_);
        pending_ = {};
    }
    if (!pendingPackets_.empty()) {
        // Their sound is delivered already (above).
        for (const PacketPtr& p : pendingPackets_) {
            host_.streamPacket(*p, decodeFirst_);
        }
        std::vector<PacketPtr>().swap(pendingPackets_);
        decodeFirst_.clear();
    }
}

int StreamDecoder::decodeNext() {
    const int rc = av_read_frame(format_.get(), packet_.get());
    if (rc < 0) {
        return rc;
    }
    if (packet_->stream_index == audioStream_) {
        if (setup_.hls) {
            host_.packetRead(reinterpret_cast<const char*>(packet_->data),
                             static_cast<std::size_t>(packet_->size));
        }
        if (headersChanged()) {
            host_.newHeaders(*format_->streams[audioStream_]);
            reopenCodec();
        }
        const bool wanted = host_.streamPacket(*packet_, decodeFirst_);
        for (const PacketPtr& p : decodeFirst_) {
            decodePacket(p.get());
        }
        decodeFirst_.clear();
        // Headers in the stream (a chained Ogg Vorbis stream) are taken in whether or not its
        // sound is wanted now: the packets decoded later are of the headers that came last.
        if (wanted || (codec_->codec_id == AV_CODEC_ID_VORBIS && vorbisHeaderType(*packet_) != 0)) {
            decodePacket(packet_.get());
        } else {
            setup_.limits->rearm(); // a frame of the stream came: it is alive
        }
    }
    av_packet_unref(packet_.get());
    return 0;
}

void StreamDecoder::drain() {
    decodePacket(nullptr);
}

int StreamDecoder::decodePacket(const AVPacket* packet) {
    int rc = avcodec_send_packet(codec_.get(), packet);
    if (rc < 0 && rc != AVERROR(EAGAIN)) {
        return rc; // a damaged frame (joined mid-frame): skipped
    }
    for (;;) {
        rc = avcodec_receive_frame(codec_.get(), frame_.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
            return 0;
        }
        if (rc < 0) {
            return rc;
        }
        // Checked before the converter is set up for it.
        if (!soundAccepted(frame_->sample_rate, frame_->ch_layout.nb_channels)) {
            av_frame_unref(frame_.get());
            return AVERROR_INVALIDDATA;
        }
        ++decodedFrames_;
        setup_.limits->rearm();
        convert(frame_.get());
        av_frame_unref(frame_.get());
    }
}

bool StreamDecoder::convert(const AVFrame* frame) {
    if (!converter_ || converterRate_ != frame->sample_rate || converterFormat_ != frame->format ||
        av_channel_layout_compare(&converterLayout_, &frame->ch_layout) != 0) {
        SwrContext* swr = nullptr;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        AVChannelLayout input{};
        if (av_channel_layout_copy(&input, &frame->ch_layout) < 0 || input.nb_channels <= 0) {
            return false;
        }
        const int rc =
            swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, frame->sample_rate, &input,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&input);
        if (rc < 0) {
            return false;
        }
        // Mono is heard on both sides at its own level, not 3 dB down.
        av_opt_set_double(swr, "center_mix_level", 1.0, 0);
        if (swr_init(swr) < 0) {
            swr_free(&swr);
            return false;
        }
        converter_.reset(swr);
        converterRate_ = frame->sample_rate;
        converterFormat_ = frame->format;
        av_channel_layout_uninit(&converterLayout_);
        av_channel_layout_copy(&converterLayout_, &frame->ch_layout);
        sampleRate_ = frame->sample_rate;
        channels_ = frame->ch_layout.nb_channels;
    }
    const int capacity = swr_get_out_samples(converter_.get(), frame->nb_samples);
    if (capacity <= 0) {
        return true;
    }
    converted_.resize(static_cast<std::size_t>(capacity) * 2);
    auto* out = reinterpret_cast<uint8_t*>(converted_.data());
    const int n = swr_convert(converter_.get(), &out, capacity,
                              const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (n > 0) {
        if (opening_) {
            pending_.insert(pending_.end(), converted_.begin(), converted_.begin() + n * 2);
        } else {
            host_.sound(converted_.data(), static_cast<std::size_t>(n), frame->sample_rate);
        }
    }
    return true;
}

} // namespace audio::detail
