#pragma once
// The audio layer's process-wide state: the device and context, the float formats, the
// buffer cache and the index of live sources by serial. Written by audio_init and
// audio_quit on the main thread while no simulation thread runs; used by the simulation
// thread in between.
#include <AL/al.h>
#include <AL/alc.h>

#include <cstdint>
#include <unordered_map>

#include "audio/audio.h"
#include "audio/buffer_cache.h"

namespace velmora::audio {

struct AudioState {
    ALCdevice *device = nullptr;
    ALCcontext *context = nullptr;  // made by the first sound (audio_ensure_context)
    bool context_failed = false;    // the device refused one: no sound this run
    bool float_formats = false;
    ALenum mono_float = 0;
    ALenum stereo_float = 0;
    BufferCache cache;
    std::unordered_map<uint64_t, audio_source *> by_serial;
    uint64_t next_serial = 1;
    uint64_t pass = 0;  // reconciliation passes so far
};

AudioState &audio_state();

// Frames of each streamed piece: a quarter of a second, four pieces queued.
inline constexpr double kStreamPieceSeconds = 0.25;

// Makes a context on an opened device (which audio_quit closes) and takes it as the output;
// audio_init does this with the default device, tests with a device they render themselves.
bool audio_init_on_device(ALCdevice *device, const ALCint *attributes);

// Makes the output context on the opened device the first time a sound needs it; false
// when there is no device or it refused (said once in the log).
bool audio_ensure_context();

// Lets a test stream short files (the default streams files over ten seconds).
void audio_set_stream_seconds(double seconds);

}  // namespace velmora::audio
