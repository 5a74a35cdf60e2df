/*
 * Loads sound files through PhysFS into a cache keyed by path. A successful file becomes one
 * OpenAL buffer holding the whole sound or, when it is longer than the stream limit, an entry
 * recording format, channels, rate and frame count for streaming later. acquire returns a cached
 * entry when there is one. Otherwise decode_file tries WAV, then Ogg Vorbis, then MP3 when float
 * formats exist, and on total failure picks the reason to report from the file's first four bytes.
 * Failures are not cached, so the next acquire tries again.
 */
#include "audio/buffer_cache.h"

#include <physfs.h>

#include <cstring>

#include "audio/audio_log.h"
#include "audio/audio_trace.h"
#include "audio/vfs_file.h"

namespace velmora::audio {

namespace {

// The first bytes of the file, so that a failure names the decoder that should have read it.
std::string file_magic(const char *path) {
    char magic[4] = {};
    PHYSFS_File *file = PHYSFS_openRead(path);
    if (!file) return {};
    const PHYSFS_sint64 n = PHYSFS_readBytes(file, magic, sizeof magic);
    PHYSFS_close(file);
    // An unreadable file or one shorter than four bytes gives an empty string, which matches no
    // magic and leads to the generic reason.
    return n == sizeof magic ? std::string(magic, sizeof magic) : std::string();
}

bool looks_like_wav(const std::string &magic) {
    return magic == "RIFF" || magic == "RIFX" || magic == "RF64";
}

struct StreamInfo {
    SampleFormat format = SampleFormat::s16;
    int channels = 0;
    int rate = 0;
    // -1 until a stream fills it; prepare_file treats zero or less as an unknown length and gives
    // the source length 0.
    int64_t frames = -1;
};

struct Attempt {
    std::unique_ptr<DecodedSound> sound;
    bool streamed = false;  // a file too long to keep whole: `info` describes it
    StreamInfo info;
    Codec codec = Codec::wav;
    std::string why;
};

// Keeps a decoded file whole, or notes that it is to be streamed; false when the stream is
// missing or damaged.
bool keep_or_stream(Attempt &a, std::unique_ptr<SoundStream> stream, Codec codec,
                    double stream_seconds, std::string &why) {
    if (!stream) return false;
    a.codec = codec;
    a.info = StreamInfo{stream->format(), stream->channels(), stream->rate(), stream->frames()};
    // With a 10-second limit, a 44100 Hz file gets 441000 frames; decode_stream_whole's too_long
    // flag decides whether the file is streamed.
    const auto max_frames = static_cast<int64_t>(stream_seconds * stream->rate());
    bool too_long = false;
    a.sound = decode_stream_whole(*stream, max_frames, too_long, why);
    a.streamed = too_long;
    // A failure that is neither decoded nor marked for streaming leaves its reason in `why` for
    // decode_file.
    return a.sound || a.streamed;
}

// Tries the decoders in order; the name of the file plays no part.
Attempt decode_file(const char *path, bool float_supported, double stream_seconds) {
    Attempt a;
    if (!PHYSFS_exists(path)) {
        a.why = "no such file";
        return a;
    }
    std::string why_wav, why_ogg, why_mp3;
    a.sound = decode_wav(path, float_supported, why_wav);
    if (a.sound) return a;
    if (keep_or_stream(a, open_ogg_stream(path, why_ogg), Codec::ogg, stream_seconds, why_ogg)) {
        return a;
    }
    // Without float formats MP3 is never tried and why_mp3 stays empty, so the generic reason is
    // used unless the magic names WAV or Ogg.
    if (float_supported &&
        keep_or_stream(a, open_mp3_stream(path, why_mp3), Codec::mp3, stream_seconds, why_mp3)) {
        return a;
    }
    const std::string magic = file_magic(path);
    if (looks_like_wav(magic)) {
        a.why = why_wav;
    } else if (magic == "OggS") {
        a.why = why_ogg;
    } else if (!why_mp3.empty() && why_mp3.rfind("not an MP3", 0) != 0) {
        a.why = why_mp3;  // an MP3 that started to decode, then failed
    } else {
        a.why = "not a WAV, Ogg Vorbis or MP3 file that can be decoded";
    }
    return a;
}

}  // namespace

ALenum al_format_of(SampleFormat format, int channels, ALenum mono_float, ALenum stereo_float) {
    const bool mono = channels == 1;
    switch (format) {
        case SampleFormat::u8:
            return mono ? AL_FORMAT_MONO8 : AL_FORMAT_STEREO8;
        case SampleFormat::s16:
            return mono ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
        case SampleFormat::f32:
            return mono ? mono_float : stereo_float;
    }
    // An unhandled format gives 0, which acquire treats as a refusal after alBufferData.
    return 0;
}

audio_cache_entry *BufferCache::find(const std::string &path) {
    auto found = entries_.find(path);
    return found == entries_.end() ? nullptr : found->second.get();
}

audio_cache_entry *BufferCache::acquire(const char *path, bool float_supported, ALenum mono_float,
                                        ALenum stereo_float) {
    // A hit returns the same entry without decoding again; counting references is left to the
    // callers.
    if (audio_cache_entry *entry = find(path)) return entry;

    TraceScope scope("cachenew_buffer");
    trace_message("Load new audio file:");
    trace_message(path);
    Attempt a = decode_file(path, float_supported, stream_seconds_);
    const std::string failure = std::string("Couldn't load sound '") + path + "': ";
    if (!a.sound && !a.streamed) {
        trace_message("Unsupported or corrupted audio file.");
        log_load_failure(path, failure + a.why);
        return nullptr;
    }
    auto entry = std::make_unique<audio_cache_entry>();
    entry->path = path;
    entry->codec = a.codec;
    if (a.streamed) {
        entry->streamed = true;
        entry->bits = bytes_per_sample(a.info.format) * 8;
        entry->channels = a.info.channels;
        entry->rate = a.info.rate;
        entry->frames = a.info.frames;
    } else {
        const DecodedSound &sound = *a.sound;
        trace_message(a.codec == Codec::wav   ? "Loaded a .wav file"
                      : a.codec == Codec::ogg ? "Loaded an .ogg file"
                                              : "Loaded an .mp3 file");
        const ALenum format = al_format_of(sound.format, sound.channels, mono_float, stereo_float);
        alGetError();
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        // A buffer name of 0 counts as a failure even when no error is reported.
        if (alGetError() != AL_NO_ERROR || buffer == 0) {
            trace_message("Failed to generate AL buffer!");
            log_load_failure(path, failure + "no OpenAL buffer could be made");
            return nullptr;
        }
        trace_buffer_label(buffer, path);
        alBufferData(buffer, format, sound.data.data(), static_cast<ALsizei>(sound.data.size()),
                     sound.rate);
        // The buffer already exists here, so it is deleted before the failure returns.
        if (format == 0 || alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &buffer);
            log_load_failure(path, failure + "the device refused its samples");
            return nullptr;
        }
        entry->buffer = buffer;
        // Size in bytes; together with bits and channels it gives the frame count behind a
        // source's length.
        entry->size = static_cast<uint32_t>(sound.data.size());
        entry->bits = bytes_per_sample(sound.format) * 8;
        entry->channels = sound.channels;
        entry->rate = sound.rate;
    }
    // A success clears the remembered failure, so a later, different failure of this file is
    // logged again.
    forget_load_failure(path);
    audio_cache_entry *result = entry.get();
    // The key is the entry's own path, and desc.path of sources points into that string; the entry
    // is a heap object, so the returned pointer stays valid until clear.
    entries_[entry->path] = std::move(entry);
    return result;
}

void BufferCache::clear() {
    for (auto &[path, entry] : entries_) {
        // Streamed entries hold no buffer (0) and are skipped.
        if (entry->buffer) alDeleteBuffers(1, &entry->buffer);
    }
    entries_.clear();
}

}  // namespace velmora::audio
