#include "PortAudioOutput.h"

#include <alsa/asoundlib.h>
#include <portaudio.h>

#include <dlfcn.h>

#include <cstdarg>
#include <cstdlib>
#include <mutex>

namespace audio::detail {

namespace {

// ALSA reports every missing card and plugin on stderr while PortAudio scans devices; on a
// server without sound that is some 80 lines of noise per start.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
void quietJack(const char*) {}

// PortAudio brings libjack along; it complains about the missing JACK server through its own
// message hooks, found at run time so that the build does not need JACK's headers.
void quietJackMessages() {
    using Setter = void (*)(void (*)(const char*));
    for (const char* name : {"jack_set_error_function", "jack_set_info_function"}) {
        if (auto set = reinterpret_cast<Setter>(dlsym(RTLD_DEFAULT, name))) {
            set(quietJack);
        }
    }
}

void silenceDeviceScanNoise() {
    static std::once_flag once;
    std::call_once(once, [] {
        setenv("JACK_NO_START_SERVER", "1", 0);
        snd_lib_error_set_handler(quietAlsa);
        quietJackMessages();
    });
}

int deviceCallback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags, void* self) {
    static_cast<PortAudioOutput*>(self)->render(static_cast<float*>(output), frames);
    return paContinue;
}

} // namespace

void PortAudioOutput::render(float* stereo, unsigned long frames) {
    mixer_.mix(stereo, frames);
    framesPlayed_.fetch_add(frames);
}

std::unique_ptr<PortAudioOutput> PortAudioOutput::open(const LogCallback& log) {
    silenceDeviceScanNoise();
    if (Pa_Initialize() != paNoError) {
        return nullptr;
    }
    const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    if (!info || info->maxOutputChannels < 2) {
        Pa_Terminate();
        return nullptr;
    }
    std::unique_ptr<PortAudioOutput> out(new PortAudioOutput);
    PaStreamParameters params{};
    params.device = device;
    params.channelCount = 2;
    params.sampleFormat = paFloat32;
    params.suggestedLatency = info->defaultHighOutputLatency;
    double rate = 44100;
    if (Pa_IsFormatSupported(nullptr, &params, rate) != paFormatIsSupported) {
        rate = info->defaultSampleRate;
    }
    PaStream* stream = nullptr;
    PaError err = Pa_OpenStream(&stream, nullptr, &params, rate, paFramesPerBufferUnspecified, paNoFlag,
                                &deviceCallback, out.get());
    if (err == paNoError) {
        err = Pa_StartStream(stream);
        if (err != paNoError) {
            Pa_CloseStream(stream);
        }
    }
    if (err != paNoError) {
        if (log) {
            log(std::string("Sound device \"") + info->name +
                "\" cannot be started: " + Pa_GetErrorText(err));
        }
        Pa_Terminate();
        return nullptr;
    }
    out->stream_ = stream;
    out->rate_ = static_cast<int>(rate);
    return out;
}

PortAudioOutput::~PortAudioOutput() {
    if (stream_) {
        Pa_StopStream(stream_);
        Pa_CloseStream(stream_);
        Pa_Terminate();
    }
}

} // namespace audio::detail
