#pragma once
// Decoders of sound files read through the virtual file system. Which decoder applies is
// decided by the file's content, never by its name: WAV is tried first, then Ogg Vorbis,
// then MP3.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmora::audio {

enum class SampleFormat { u8, s16, f32 };

inline int bytes_per_sample(SampleFormat format) {
    return format == SampleFormat::u8 ? 1 : format == SampleFormat::s16 ? 2 : 4;
}

// Sample rates outside this range are refused; OpenAL has no use for them.
inline constexpr int kMinSampleRate = 1;
inline constexpr int kMaxSampleRate = 768000;

// A whole file, decoded: interleaved samples.
struct DecodedSound {
    SampleFormat format = SampleFormat::s16;
    int channels = 0;
    int rate = 0;
    std::vector<uint8_t> data;

    int64_t frames() const {
        const int frame_bytes = channels * bytes_per_sample(format);
        return frame_bytes ? static_cast<int64_t>(data.size()) / frame_bytes : 0;
    }
};

// A file decoded a piece at a time, for sounds too long to keep whole.
class SoundStream {
  public:
    virtual ~SoundStream() = default;
    SampleFormat format() const { return format_; }
    int channels() const { return channels_; }
    int rate() const { return rate_; }
    // Length in frames, or -1 when the file does not say.
    int64_t frames() const { return frames_; }
    int frame_bytes() const { return channels_ * bytes_per_sample(format_); }

    // Decodes up to `max_frames` frames into `out`. Returns the frames written: 0 at the
    // end of the file, -1 when the rest of the file cannot be decoded.
    virtual long read(void *out, long max_frames) = 0;
    // Moves to a frame from the start. False when the decoder cannot get there.
    virtual bool seek(int64_t frame) = 0;

  protected:
    SampleFormat format_ = SampleFormat::s16;
    int channels_ = 0;
    int rate_ = 0;
    int64_t frames_ = -1;
};

// Each decoder returns null (and says why in `why`) when the file is not of its kind or
// cannot be decoded.
std::unique_ptr<DecodedSound> decode_wav(const char *path, bool float_supported, std::string &why);
std::unique_ptr<SoundStream> open_ogg_stream(const char *path, std::string &why);
std::unique_ptr<SoundStream> open_mp3_stream(const char *path, std::string &why);

// Reads a stream to its end into one decoded sound, unless it is longer than `max_frames`
// (then null, with `too_long` set) or damaged (null, `why` says so).
std::unique_ptr<DecodedSound> decode_stream_whole(SoundStream &stream, int64_t max_frames,
                                                  bool &too_long, std::string &why);

}  // namespace velmora::audio
