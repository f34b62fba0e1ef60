#include "Channel.h"

#include "EncoderFeed.h"
#include "Playlist.h"
#include "ResponseLineCapture.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

namespace audio::detail {

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The channel whose download callback the current thread is running, if any.
thread_local const Channel* callbackOf = nullptr;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

Channel::Channel(ChannelSetup setup) : setup_(std::move(setup)) {}

Channel::~Channel() {
    finish();
    av_channel_layout_uninit(&converterLayout_);
}

void Channel::log(const std::string& line) const {
    if (setup_.log) {
        setup_.log(line);
    }
}

int Channel::open() {
    limits_.start();
    lastData_ = nowNs();
    {
        std::lock_guard threads(threadsMutex_);
        if (closing_) {
            return ErrorInit; // freed with the whole layer before it could start
        }
        if (!setup_.hls) {
            download_ = std::thread([this] {
                pthread_setname_np(pthread_self(), "audio-download");
                runDownload();
            });
        }
        decode_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "audio-decode");
            runDecode();
        });
    }
    std::unique_lock lock(openMutex_);
    openDecided_.wait(lock, [this] { return decided_; });
    const int error = openError_;
    lock.unlock();
    if (error != Ok) {
        release(true);
        finish();
    }
    return error;
}

void Channel::setOpenResult(int error) {
    std::lock_guard lock(openMutex_);
    if (!decided_) {
        decided_ = true;
        openError_ = error;
        openedOk_ = error == Ok;
        openDecided_.notify_all();
    }
}

bool Channel::opened() const {
    return openedOk_;
}

// FFmpeg's interrupt callback, on the download and decode threads: a freed channel, a stall,
// or a limit passed ends whatever FFmpeg waits in.
int Channel::interrupted(void* self) {
    auto* me = static_cast<Channel*>(self);
    return me->closing_ || me->limits_.expired() ? 1 : 0;
}

int Channel::limitFailure(const std::string& what) {
    const int failure = limits_.failure();
    if (failure != Ok && !closing_ && !limitLogged_.exchange(true)) {
        log(what + ": " + limits_.cause());
    }
    return failure;
}

void Channel::callDownload(const char* data, std::size_t length) {
    if (!setup_.onDownload || released_) {
        return;
    }
    std::lock_guard lock(callbackMutex_);
    if (released_) {
        return;
    }
    callbackOf = this;
    setup_.onDownload(data, length);
    callbackOf = nullptr;
}

void Channel::release(bool byUser) {
    // A channel freed by its user reports nothing more; one that ended by itself still
    // reports the end of its download (before the free call: the reaper joins first).
    if (byUser && callbackOf == this) {
        released_ = true; // freed from inside its own download callback
    } else if (byUser) {
        std::lock_guard lock(callbackMutex_);
        released_ = true;
    }
    {
        std::lock_guard lock(stateMutex_);
        closing_ = true;
    }
    stateChanged_.notify_all();
    buffer_.close();
}

void Channel::finish() {
    std::lock_guard lock(finishMutex_);
    if (finished_) {
        return;
    }
    {
        std::lock_guard state(stateMutex_);
        closing_ = true;
    }
    stateChanged_.notify_all();
    buffer_.close();
    {
        std::lock_guard threads(threadsMutex_);
        if (download_.joinable()) {
            download_.join();
        }
        if (decode_.joinable()) {
            decode_.join();
        }
    }
    // Stop the encoder: it gets the sound decoded so far and closes its file.
    {
        std::lock_guard encoder(encoderMutex_);
        std::unique_ptr<EncoderFeed> feed;
        {
            std::lock_guard state(stateMutex_);
            feed_ = nullptr;
            feed = std::move(feedOwner_);
        }
        feed.reset();
    }
    if (auto* playback = playback_.load(); playback && setup_.output) {
        setup_.output->remove(playback);
    }
    played_ = false;
    finished_ = true;
}

// ---- download thread -------------------------------------------------------------------

void Channel::setTlsVerification(AVDictionary** options) const {
    // A recording of an HTTPS station comes only from the server its address names.
    av_dict_set(options, "tls_verify", "1", 0);
    if (!setup_.tlsCaFile.empty()) {
        av_dict_set(options, "ca_file", setup_.tlsCaFile.c_str(), 0);
    }
}

void Channel::addHlsRequestOptions(AVDictionary** options) const {
    av_dict_set(options, "user_agent", "Audivane", 0);
    // Segments and keys over the network only, never local files named by a playlist.
    av_dict_set(options, "protocol_whitelist", "http,https,tls,tcp,crypto", 0);
    av_dict_set(options, "reconnect", "0", 0);
    setTlsVerification(options);
}

int Channel::connect(std::string url, OpenedIoPtr& io, std::string& firstBytes) {
    for (int hop = 0; hop < 5; ++hop) {
        // Only network streams: an address (or a playlist entry) must not make us read a
        // local file or start another protocol.
        if (!isNetworkAddress(url)) {
            log("Stream " + url + ": only http and https addresses are opened");
            return ErrorFileOpen;
        }
        if (!keepsHttps(setup_.url, url)) {
            log("Stream " + setup_.url + ": https station leads to plain http: " + url);
            return ErrorFileOpen;
        }
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "http,https,tls,tcp", 0);
        av_dict_set(&options, "icy", "1", 0);
        av_dict_set(&options, "user_agent", "Audivane", 0);
        av_dict_set(&options, "reconnect", "0", 0);
        setTlsVerification(&options);
        const AVIOInterruptCB interrupt{&Channel::interrupted, this};
        std::vector<std::string> lines;
        AVIOContext* raw = nullptr;
        int rc = 0;
        std::string tlsFailure;
        {
            // A redirect from https to http stops the open before the plain request is sent.
            ResponseLineCapture capture(
                lines, [this](const std::string& cause) { limits_.fail(ErrorFileForm, cause); },
                [this](const std::string& location) {
                    if (!keepsHttps(setup_.url, location)) {
                        limits_.fail(ErrorFileOpen, "https station redirected to plain http: " + location);
                    }
                });
            rc = avio_open2(&raw, url.c_str(), AVIO_FLAG_READ, &interrupt, &options);
            tlsFailure = capture.tlsFailure();
        }
        av_dict_free(&options);
        if (rc < 0) {
            if (closing_) {
                return ErrorUnknown;
            }
            if (const int failure = limitFailure("Stream " + url + " cannot be opened"); failure != Ok) {
                return failure;
            }
            if (!tlsFailure.empty()) {
                // The server answered, but not in TLS (or not acceptably): no network fault.
                log("Stream " + url + " cannot be opened: TLS connection failed: " + tlsFailure);
                return ErrorFileOpen;
            }
            log("Stream " + url + " cannot be opened: " + avErrorText(rc));
            return rc == AVERROR_EXIT ? ErrorTimeout : errorFromAv(rc);
        }
        io.reset(raw);
        if (const std::string location = optionText(io.get(), "location");
            !keepsHttps(setup_.url, location)) {
            log("Stream " + setup_.url + ": https station redirected to plain http: " + location);
            return ErrorFileOpen;
        }
        {
            std::lock_guard lock(headerMutex_);
            headers_ = lines;
        }
        const std::string mime = lower(optionText(io.get(), "mime_type"));
        {
            std::lock_guard lock(headerMutex_);
            mime_ = mime;
        }
        if (mime.rfind("text/html", 0) == 0) {
            log("Stream " + url + " is a web page, not a stream");
            return ErrorFileForm;
        }
        if (!setup_.playlistProcessing || !(isPlaylistType(mime) || isAmbiguousType(mime))) {
            return Ok;
        }
        // Read enough to tell a playlist from a stream; a playlist is read whole.
        char block[4096];
        firstBytes.clear();
        bool playlist = isPlaylistType(mime);
        while (firstBytes.size() < (playlist ? 65536u : 512u)) {
            const int n = avio_read_partial(io.get(), reinterpret_cast<unsigned char*>(block), sizeof block);
            if (n <= 0) {
                break;
            }
            firstBytes.append(block, static_cast<std::size_t>(n));
            if (!playlist && firstBytes.size() >= 16) {
                playlist = looksLikePlaylist(firstBytes);
                if (!playlist) {
                    break;
                }
            }
        }
        if (!playlist) {
            return Ok;
        }
        bool hls = false;
        const std::string entry = firstEntry(firstBytes, hls);
        if (hls || entry.empty()) {
            log("Playlist " + url + (hls ? " is an HLS playlist" : " lists no stream"));
            return ErrorFileForm;
        }
        io.reset();
        firstBytes.clear();
        url = resolveAddress(url, entry);
    }
    log("Playlists nested too deep at " + url);
    return ErrorFileForm;
}

std::chrono::milliseconds Channel::gatherTime() const {
    bool opened = false;
    {
        std::lock_guard lock(openMutex_);
        opened = decided_;
    }
    const PlaybackSource* playback = playback_.load();
    const bool heard = played_ && playback != nullptr && playback->volume() > 0.0f;
    return opened && !heard ? kGatherTime : kHeardGatherTime;
}

void Channel::deliverBlock(const char* data, std::size_t length) {
    lastData_ = nowNs();
    callDownload(data, length);
    buffer_.write(data, length);
}

void Channel::runDownload() {
    OpenedIoPtr io;
    std::string firstBytes;
    const int error = connect(setup_.url, io, firstBytes);
    if (error != Ok) {
        downloadError_ = error;
        setOpenResult(error);
        buffer_.finish();
        return;
    }
    if (setup_.options.statusLines) {
        for (const auto& line : headerLines()) {
            callDownload(line.c_str(), 0);
        }
    }
    for (std::size_t done = 0; done < firstBytes.size();) {
        const std::size_t space = buffer_.waitForSpace();
        if (space == 0) {
            break;
        }
        const std::size_t n = std::min(space, firstBytes.size() - done);
        deliverBlock(firstBytes.data() + done, n);
        done += n;
    }
    std::vector<char> block(kReadBlock);
    int rc = 0;
    for (;;) {
        const std::int64_t before = nowNs();
        const std::size_t space = buffer_.waitForSpace();
        if (space == 0) {
            rc = AVERROR_EXIT;
            break;
        }
        limits_.postpone(std::chrono::nanoseconds(nowNs() - before)); // waiting for room is no stall
        const std::size_t wanted = std::min(space, block.size());
        const std::int64_t readStart = nowNs();
        rc = avio_read_partial(io.get(), reinterpret_cast<unsigned char*>(block.data()),
                               static_cast<int>(wanted));
        // A read that returned at once found its data already waiting. Over TLS each read
        // hands over a single record however much is queued, so a short read then does not
        // mean the connection is drained: keep reading.
        const bool waited = nowNs() - readStart > 10'000'000;
        if (rc > 0) {
            deliverBlock(block.data(), static_cast<std::size_t>(rc));
            if (opened() && !active()) {
                // Nothing decodes while the channel is neither played nor recorded: data that
                // comes meanwhile keeps it alive (the buffer holds only so much of it).
                limits_.rearm();
            }
            if (static_cast<std::size_t>(rc) < wanted && waited) {
                // Servers send a live stream in small pieces (an MP3 frame each, some 40 a
                // second): once a read had to wait for its data, let the socket gather
                // instead of waking this thread and the decoder for each piece. A backlog (a
                // server's burst, a buffer that was full) is read without pause.
                std::unique_lock lock(stateMutex_);
                stateChanged_.wait_for(lock, gatherTime(), [this] { return closing_.load(); });
            }
        } else if (rc == 0) {
            if (avio_feof(io.get())) {
                rc = AVERROR_EOF;
                break;
            }
        } else {
            break;
        }
    }
    io.reset();
    if (!closing_) {
        if (limits_.failure() != Ok) {
            // Logged here once the stream played, by the decoder while it opens.
            downloadError_ = opened() ? limitFailure("Stream " + setup_.url + " ended") : limits_.failure();
        } else if (rc == AVERROR_EOF) {
            downloadError_ = ErrorEnded;
            log("Stream " + setup_.url + " closed by the server");
        } else {
            downloadError_ = errorFromAv(rc);
            log("Stream " + setup_.url + " ended: " + avErrorText(rc));
        }
    }
    buffer_.finish();
    { std::lock_guard lock(stateMutex_); }
    stateChanged_.notify_all();
    // The end of the download is reported only for a channel that exists.
    std::unique_lock lock(openMutex_);
    openDecided_.wait(lock, [this] { return decided_; });
    const bool opened = openError_ == Ok;
    lock.unlock();
    if (opened) {
        callDownload(nullptr, 0);
    }
}

// ---- decode thread ---------------------------------------------------------------------

int Channel::readFromBuffer(void* self, uint8_t* buf, int size) {
    auto* me = static_cast<Channel*>(self);
    const std::size_t n = me->buffer_.readSome(reinterpret_cast<char*>(buf), static_cast<std::size_t>(size));
    if (n == 0) {
        return AVERROR_EOF;
    }
    // Data that never decodes (zeros under an audio type, a packet or tag that never ends)
    // would otherwise be gathered by the demuxer without bound.
    return me->limits_.count(n) ? static_cast<int>(n) : AVERROR_EXIT;
}

int Channel::openFromBuffer() {
    constexpr int ioSize = 4096;
    auto* ioBuffer = static_cast<unsigned char*>(av_malloc(ioSize));
    if (!ioBuffer) {
        return ErrorMemory;
    }
    io_.reset(avio_alloc_context(ioBuffer, ioSize, 0, this, &Channel::readFromBuffer, nullptr, nullptr));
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
    buffer_.waitForData();
    std::string mime;
    {
        std::lock_guard lock(headerMutex_);
        mime = mime_;
    }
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
        if (const int failure = limitFailure("Stream " + setup_.url + " cannot be opened"); failure != Ok) {
            return failure;
        }
        if (downloadError_ != Ok && downloadError_ != ErrorEnded) {
            return downloadError_;
        }
        if (!closing_) {
            log("Stream " + setup_.url + ": format not recognised (" + avErrorText(rc) + ")");
        }
        return ErrorFileForm;
    }
    format_.reset(format);
    return openDecoder();
}

int Channel::openHls() {
    const AVInputFormat* hls = av_find_input_format("hls");
    if (!hls) {
        return ErrorNotAvailable;
    }
    if (!isNetworkAddress(setup_.url)) {
        log("HLS stream " + setup_.url + ": only http and https addresses are opened");
        return ErrorFileOpen;
    }
    AVFormatContext* format = avformat_alloc_context();
    if (!format) {
        return ErrorMemory;
    }
    format->interrupt_callback = {&Channel::interrupted, this};
    format->max_analyze_duration = 2 * AV_TIME_BASE;
    // The playlist, every playlist and segment the reader opens after it, with their checks and
    // limits: HlsResources. The reader itself hands only a few options on to what it opens.
    hlsResources_ = std::make_unique<HlsResources>(
        HlsResources::Setup{setup_.url, [this](AVDictionary** options) { addHlsRequestOptions(options); },
                            &limits_, format->interrupt_callback});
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
        if (closing_) {
            return ErrorUnknown;
        }
        if (const int failure = limitFailure("HLS stream " + setup_.url + " cannot be opened");
            failure != Ok) {
            return failure;
        }
        log("HLS stream " + setup_.url + " cannot be opened: " + avErrorText(rc));
        return rc == AVERROR_EXIT ? ErrorTimeout : errorFromAv(rc);
    }
    format_.reset(format);
    return openDecoder();
}

int Channel::openDecoder() {
    AVFormatContext* format = format_.get();
    // The demuxers of a received stream know its codec from its headers; the decoder learns
    // the rest from the first frames. HLS (MPEG-TS) needs the stream search.
    int rc = setup_.hls ? avformat_find_stream_info(format, nullptr) : 0;
    if (rc < 0 || limits_.failure() != Ok) {
        if (const int failure = limitFailure("Stream " + setup_.url + " cannot be opened"); failure != Ok) {
            return failure;
        }
        if (!closing_) {
            log("Stream " + setup_.url + ": no stream information (" + avErrorText(rc) + ")");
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
        log("Stream " + setup_.url + ": no audio in it");
        return ErrorFileForm;
    }
    const AVCodec* decoder = avcodec_find_decoder(format->streams[audioStream_]->codecpar->codec_id);
    if (!decoder) {
        log("Stream " + setup_.url + ": no decoder for its codec " +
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
        return limitFailure("Stream " + setup_.url + " cannot be opened");
    }
    codec_.reset(avcodec_alloc_context3(decoder));
    if (!codec_ || avcodec_parameters_to_context(codec_.get(), format->streams[audioStream_]->codecpar) < 0 ||
        avcodec_open2(codec_.get(), decoder, nullptr) < 0) {
        log("Stream " + setup_.url + ": decoder " + decoder->name + " cannot start");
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
            if (const int failure = limitFailure("Stream " + setup_.url + " cannot be opened");
                failure != Ok) {
                return failure;
            }
            if (downloadError_ != Ok && downloadError_ != ErrorEnded) {
                return downloadError_;
            }
            return ErrorFileForm;
        }
        if (packet_->stream_index == audioStream_) {
            if (setup_.hls) {
                callDownload(reinterpret_cast<const char*>(packet_->data),
                             static_cast<std::size_t>(packet_->size));
            }
            if (decodePacket(packet_.get()) < 0) {
                if (limits_.failure() != Ok) {
                    av_packet_unref(packet_.get());
                    return limitFailure("Stream " + setup_.url + " cannot be opened");
                }
                decodedFrames_ = 0; // only an unbroken run of frames counts
                pending_.clear();
                if (++failures > 50) {
                    av_packet_unref(packet_.get());
                    log("Stream " + setup_.url + ": its sound does not decode");
                    return ErrorFileForm;
                }
            }
        }
        av_packet_unref(packet_.get());
    }
    opening_ = false;
    limits_.opened();
    return Ok;
}

bool Channel::soundAccepted(int sampleRate, int channels) {
    if (sampleRate >= kMinSampleRate && sampleRate <= kMaxSampleRate && channels >= 1 &&
        channels <= kMaxChannels) {
        return true;
    }
    limits_.fail(ErrorFileForm, "sound of " + std::to_string(sampleRate) + " Hz in " +
                                    std::to_string(channels) + " channels is not taken (" +
                                    std::to_string(kMinSampleRate / 1000) + "-" +
                                    std::to_string(kMaxSampleRate / 1000) + " kHz, 1-" +
                                    std::to_string(kMaxChannels) + " channels)");
    return false;
}

bool Channel::active() const {
    return played_ || feed_.load() != nullptr;
}

bool Channel::waitUntilActive() {
    std::unique_lock lock(stateMutex_);
    const auto ready = [this] {
        return closing_ || active() || (!setup_.hls && buffer_.finished());
    };
    if (!ready()) {
        stateChanged_.wait(lock, ready);
        limits_.rearm(); // the pause was ours, not the server's
    }
    return !closing_ && active();
}

int Channel::decodePacket(const AVPacket* packet) {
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
        limits_.rearm();
        convert(frame_.get());
        av_frame_unref(frame_.get());
    }
}

bool Channel::convert(const AVFrame* frame) {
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
            deliver(converted_.data(), static_cast<std::size_t>(n), frame->sample_rate);
        }
    }
    return true;
}

void Channel::deliver(const std::int16_t* stereo, std::size_t frames, int rate) {
    spectrum_.push(stereo, frames);
    if (auto* feed = feed_.load()) {
        feed->push(stereo, frames, rate);
    }
    if (auto* playback = playback_.load(); playback && played_ && playback->volume() > 0.0f) {
        heard_.resize(frames * 2);
        for (std::size_t i = 0; i < frames * 2; ++i) {
            heard_[i] = static_cast<float>(stereo[i]) * (1.0f / 32768.0f);
        }
        playback->push(heard_.data(), frames, rate);
    }
}

void Channel::runDecode() {
    const int error = setup_.hls ? openHls() : openFromBuffer();
    if (error != Ok) {
        setOpenResult(error);
        closing_ = true;
        buffer_.close(); // the download thread ends too
        return;
    }
    setOpenResult(Ok);
    int rc = 0;
    while (waitUntilActive()) {
        if (!pending_.empty()) {
            deliver(pending_.data(), pending_.size() / 2, sampleRate_);
            pending_ = {};
        }
        rc = av_read_frame(format_.get(), packet_.get());
        if (rc == AVERROR(EAGAIN)) {
            continue;
        }
        if (rc < 0) {
            break;
        }
        if (packet_->stream_index == audioStream_) {
            if (setup_.hls) {
                lastData_ = nowNs();
                callDownload(reinterpret_cast<const char*>(packet_->data),
                             static_cast<std::size_t>(packet_->size));
            }
            decodePacket(packet_.get());
        }
        av_packet_unref(packet_.get());
        if (limits_.failure() != Ok) {
            rc = AVERROR_EXIT;
            break;
        }
    }
    if (closing_) {
        return;
    }
    if (rc < 0) {
        decodePacket(nullptr); // what the decoder still holds
    }
    if (setup_.hls) {
        if (limitFailure("HLS stream " + setup_.url + " ended") == Ok) {
            log("HLS stream " + setup_.url + " ended: " + avErrorText(rc));
        }
        callDownload(nullptr, 0);
    } else {
        limitFailure("Stream " + setup_.url + " ended");
    }
    ended_ = true;
    if (auto* playback = playback_.load(); playback && setup_.output) {
        setup_.output->remove(playback);
    }
    if (setup_.options.autoFree && setup_.onEnded) {
        setup_.onEnded(setup_.handle);
    }
}

// ---- queries and control (any thread) -------------------------------------------------

std::int64_t Channel::filePosition(FilePosition which) const {
    if (setup_.hls) {
        return -1;
    }
    switch (which) {
    case FilePosition::Current:
        return static_cast<std::int64_t>(buffer_.read());
    case FilePosition::Download:
        return static_cast<std::int64_t>(buffer_.written());
    case FilePosition::End:
        return static_cast<std::int64_t>(buffer_.capacity());
    }
    return -1;
}

Activity Channel::activity() const {
    if (closing_ || ended_ || !played_) {
        return Activity::Stopped;
    }
    // Waiting for data that has not come for a while (a live stream's data trickles in, so
    // a short wait is no stall).
    const auto quiet = std::chrono::nanoseconds(nowNs() - lastData_);
    if (quiet > std::chrono::seconds(3) && (setup_.hls || !buffer_.hasData())) {
        return Activity::Stalled;
    }
    return Activity::Playing;
}

ChannelInfo Channel::info() const {
    return ChannelInfo{sampleRate_, channels_};
}

std::vector<std::string> Channel::headerLines() const {
    std::lock_guard lock(headerMutex_);
    return headers_;
}

std::vector<std::string> Channel::icyLines() const {
    std::vector<std::string> icy;
    for (const auto& line : headerLines()) {
        if (lower(line.substr(0, 4)) == "icy-") {
            icy.push_back(line);
        }
    }
    return icy;
}

// The output is touched only under stateMutex_ and never once closing_ is set: finish() sets
// it under that lock, and the layer frees the output only after finishing every channel.
bool Channel::play() {
    {
        std::lock_guard lock(stateMutex_);
        if (closing_ || ended_) {
            return false;
        }
        if (!playbackOwner_ && setup_.output) {
            playbackOwner_ =
                std::make_shared<PlaybackSource>(setup_.output->sampleRate(), setup_.playbackBufferMs);
            playback_ = playbackOwner_.get();
        }
        if (!played_ && playbackOwner_) {
            setup_.output->add(playbackOwner_);
        }
        played_ = true;
    }
    stateChanged_.notify_all();
    return true;
}

void Channel::stop() {
    std::lock_guard lock(stateMutex_);
    if (played_ && playbackOwner_ && !closing_) {
        setup_.output->remove(playbackOwner_.get());
    }
    played_ = false;
}

void Channel::setVolume(float volume) {
    volume = std::clamp(volume, 0.0f, 1.0f);
    {
        std::lock_guard lock(stateMutex_);
        if (!playbackOwner_ && setup_.output && !closing_) {
            playbackOwner_ =
                std::make_shared<PlaybackSource>(setup_.output->sampleRate(), setup_.playbackBufferMs);
            playback_ = playbackOwner_.get();
        }
    }
    if (auto* playback = playback_.load()) {
        playback->setVolume(volume);
    }
}

bool Channel::fft(float magnitudes[SoundFft::Bins]) const {
    return spectrum_.magnitudes(magnitudes);
}

void Channel::setFreeCallback(FreeCallback onFree) {
    std::lock_guard lock(freeMutex_);
    onFree_ = std::move(onFree);
}

FreeCallback Channel::takeFreeCallback() {
    std::lock_guard lock(freeMutex_);
    return std::exchange(onFree_, nullptr);
}

bool Channel::startEncoder(const std::string& commandLine, int outputRate) {
    std::lock_guard encoder(encoderMutex_);
    if (closing_ || ended_) {
        setLastError(ErrorHandle);
        return false;
    }
    EncoderFeed* feed = nullptr;
    {
        std::lock_guard lock(stateMutex_);
        if (!feedOwner_) {
            feedOwner_ = std::make_unique<EncoderFeed>(setup_.log);
        }
        feed = feedOwner_.get();
    }
    if (feed->running()) {
        setLastError(ErrorAlready);
        return false;
    }
    const bool started = feed->start(commandLine, outputRate, sampleRate_);
    if (started) {
        {
            std::lock_guard lock(stateMutex_);
            feed_ = feed; // from now on the decode thread runs and feeds it
        }
        stateChanged_.notify_all();
    }
    return started;
}

bool Channel::stopEncoder() {
    std::lock_guard encoder(encoderMutex_);
    EncoderFeed* feed = nullptr;
    {
        std::lock_guard lock(stateMutex_);
        feed = feedOwner_.get();
    }
    if (!feed || !feed->running()) {
        setLastError(ErrorNotAvailable);
        return false;
    }
    // The feed stays attached: what is decoded until the next encoder starts is held for it.
    return feed->stop();
}

bool Channel::encoderRunning() const {
    std::lock_guard lock(stateMutex_);
    return feedOwner_ && feedOwner_->running();
}

std::uint64_t Channel::droppedEncoderFrames() const {
    std::lock_guard lock(stateMutex_);
    return feedOwner_ ? feedOwner_->droppedFrames() : 0;
}

} // namespace audio::detail
