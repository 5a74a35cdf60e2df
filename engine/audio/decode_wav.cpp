// WAV files through SDL's loader, which also expands ADPCM, A-law and mu-law to 16 bits.
#include <SDL.h>

#include <cstring>

#include "audio/decoder.h"
#include "audio/vfs_file.h"
#include "host/package/physfs_rwops.h"

namespace velmora::audio {

namespace {

// Owns SDL's sample buffer, so every early return after a successful load still frees it.
struct SdlWav {
    Uint8 *data = nullptr;
    Uint32 length = 0;
    ~SdlWav() { SDL_FreeWAV(data); }
};

// 24- and 32-bit integer WAVs arrive as signed 32-bit samples; they play as float.
void s32_to_float(const Uint8 *in, size_t samples, uint8_t *out) {
    for (size_t i = 0; i < samples; ++i) {
        int32_t v;
        std::memcpy(&v, in + i * 4, 4);
        // Dividing by 2^31 maps the int32 range onto [-1, 1). For example, 0x40000000 gives 0.5
        // and INT32_MIN gives -1.0.
        const float f = static_cast<float>(v) / 2147483648.0f;
        std::memcpy(out + i * 4, &f, 4);
    }
}

}  // namespace

std::unique_ptr<DecodedSound> decode_wav(const char *path, bool float_supported, std::string &why) {
    PHYSFS_File *file = vfs_open_read(path, why);
    if (!file) return nullptr;
    // Until the RWops exists, the file has to be closed by hand. After that, the nonzero freesrc
    // argument passed to SDL_LoadWAV_RW makes SDL close the RWops whether the load succeeds or
    // fails.
    SDL_RWops *rw = PHYSFSRWOPS_makeRWops(file);
    if (!rw) {
        PHYSFS_close(file);
        why = "out of memory";
        return nullptr;
    }
    SDL_AudioSpec spec{};
    SdlWav wav;
    if (!SDL_LoadWAV_RW(rw, 1, &spec, &wav.data, &wav.length)) {
        why = SDL_GetError();
        return nullptr;
    }
    if (spec.channels < 1 || spec.channels > 2) {
        why = "a WAV of " + std::to_string(spec.channels) + " channels (1 or 2 play)";
        return nullptr;
    }
    if (spec.freq < kMinSampleRate || spec.freq > kMaxSampleRate) {
        why = "a WAV at " + std::to_string(spec.freq) + " Hz";
        return nullptr;
    }
    auto sound = std::make_unique<DecodedSound>();
    sound->channels = spec.channels;
    sound->rate = spec.freq;
    // 32-bit integer samples are also labelled f32, because they are converted to float below and
    // keep 4 bytes per sample.
    switch (spec.format) {
        case AUDIO_U8:
            sound->format = SampleFormat::u8;
            break;
        case AUDIO_S16LSB:
            sound->format = SampleFormat::s16;
            break;
        case AUDIO_F32LSB:
        case AUDIO_S32LSB:
            if (!float_supported) {
                why = "a floating-point or 32-bit WAV, and the device takes no float samples";
                return nullptr;
            }
            sound->format = SampleFormat::f32;
            break;
        default:
            why = "a WAV sample format that does not play";
            return nullptr;
    }
    // A trailing partial frame is dropped. For stereo s16 the frame is 4 bytes, so a length of
    // 1003 gives 1000 usable bytes.
    const size_t frame_bytes = static_cast<size_t>(spec.channels) * bytes_per_sample(sound->format);
    const size_t usable = wav.length - wav.length % frame_bytes;
    if (usable == 0) {
        why = "a WAV without samples";
        return nullptr;
    }
    sound->data.resize(usable);
    // Input and output both take 4 bytes per sample, so usable/4 samples fill exactly usable bytes
    // of data.
    if (spec.format == AUDIO_S32LSB) {
        s32_to_float(wav.data, usable / 4, sound->data.data());
    } else {
        std::memcpy(sound->data.data(), wav.data, usable);
    }
    return sound;
}

}  // namespace velmora::audio
