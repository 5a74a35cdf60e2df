#pragma once
// Decoded sound files kept as OpenAL buffers for the whole run, one per distinct path.
// Files longer than the streaming threshold are not kept decoded: their entry records what
// the file is, and each source that plays it streams it from the file.
#include <AL/al.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "audio/decoder.h"

namespace velmora::audio {

enum class Codec { wav, ogg, mp3 };

}  // namespace velmora::audio

struct audio_cache_entry {
    std::string path;
    ALuint buffer = 0;       // 0 for streamed files
    int32_t references = 0;  // live sources using the buffer
    uint32_t size = 0;       // bytes of decoded data in the buffer
    int32_t bits = 0;
    int32_t channels = 0;
    int32_t rate = 0;
    bool streamed = false;
    velmora::audio::Codec codec = velmora::audio::Codec::wav;
    int64_t frames = -1;  // streamed: the file's length in frames, -1 when unknown
};

namespace velmora::audio {

// Files whose decoded length exceeds this are streamed instead of cached.
inline constexpr double kDefaultStreamSeconds = 10.0;

class BufferCache {
  public:
    // The entry for `path`, decoding the file when it is not cached yet. Null when the file
    // cannot be loaded (the failure is logged; the next call tries again).
    audio_cache_entry *acquire(const char *path, bool float_supported, ALenum mono_float,
                               ALenum stereo_float);
    audio_cache_entry *find(const std::string &path);
    // Deletes every buffer and forgets every entry.
    void clear();
    size_t size() const { return entries_.size(); }

    void set_stream_seconds(double seconds) { stream_seconds_ = seconds; }

  private:
    std::unordered_map<std::string, std::unique_ptr<audio_cache_entry>> entries_;
    double stream_seconds_ = kDefaultStreamSeconds;
};

// The OpenAL format of decoded samples, or 0 when the device cannot take them.
ALenum al_format_of(SampleFormat format, int channels, ALenum mono_float, ALenum stereo_float);

}  // namespace velmora::audio
