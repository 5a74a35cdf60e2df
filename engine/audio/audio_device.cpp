// The device, the context and shutdown.
#include <AL/efx.h>

#include "audio/audio_log.h"
#include "audio/audio_state.h"
#include "audio/audio_trace.h"
#include "host/core/log.h"

extern "C" {
audio_source *audio_playlist = nullptr;
}

namespace velmora::audio {

AudioState &audio_state() {
    static AudioState state;
    return state;
}

// The context (and with it OpenAL's voices, several megabytes) is made when the first
// sound starts: a game that plays none never pays for it.
bool audio_ensure_context() {
    AudioState &s = audio_state();
    if (s.context) return true;
    if (!s.device || s.context_failed) return false;
    // No effect sends: the engine plays no effects, and each of OpenAL Soft's voices would
    // otherwise be kept ready for two.
    const ALCint attributes[] = {ALC_MAX_AUXILIARY_SENDS, 0, 0};
    if (audio_init_on_device(s.device, attributes)) return true;
    s.context_failed = true;
    log_warn(kLogSubsystem, "The audio device would not play; the game runs without sound.");
    return false;
}

void audio_set_stream_seconds(double seconds) { audio_state().cache.set_stream_seconds(seconds); }

bool audio_init_on_device(ALCdevice *device, const ALCint *attributes) {
    AudioState &s = audio_state();
    ALCcontext *context = alcCreateContext(device, attributes);
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        return false;
    }
    s.device = device;
    s.context = context;
    if (alIsExtensionPresent("AL_EXT_FLOAT32")) {
        s.float_formats = true;
        s.mono_float = alGetEnumValue("AL_FORMAT_MONO_FLOAT32");
        s.stereo_float = alGetEnumValue("AL_FORMAT_STEREO_FLOAT32");
    }
    trace_hooks_load(device);
    return true;
}

}  // namespace velmora::audio

using namespace velmora::audio;

extern "C" {

int audio_init(void) {
    if (audio_state().device) return 1;
    // With no configuration OpenAL picks the platform's default output; a machine without one
    // (a server, a container) runs the game silently rather than not at all.
    ALCdevice *device = alcOpenDevice(nullptr);
    if (!device) {
        log_warn(kLogSubsystem, "No audio device could be opened; the game runs without sound.");
        return 0;
    }
    audio_state().device = device;
    const ALCchar *name = alcGetString(device, ALC_DEVICE_SPECIFIER);
    log_info(kLogSubsystem, "Audio output: %s", name ? name : "(unnamed device)");
    return 1;
}

int audio_is_ready(void) { return audio_state().device != nullptr; }

void audio_quit(void) {
    AudioState &s = audio_state();
    {
        TraceScope scope("audio_quit");
        while (audio_playlist) audio_stop_source(audio_playlist);
        s.cache.clear();
        s.by_serial.clear();
    }
    trace_hooks_clear();
    if (s.context) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(s.context);
    }
    if (s.device) alcCloseDevice(s.device);
    s.device = nullptr;
    s.context = nullptr;
    s.context_failed = false;
    s.float_formats = false;
    s.mono_float = 0;
    s.stereo_float = 0;
    forget_logged_problems();
}

}  // extern "C"
