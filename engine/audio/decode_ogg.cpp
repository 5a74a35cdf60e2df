// Ogg Vorbis through stb_vorbis, reading the file through a stdio stream over the virtual
// file system, so that only the decoder's own state stays in memory.
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include "audio/decoder.h"
#include "audio/vfs_file.h"

namespace velmora::audio {

namespace {

class OggStream final : public SoundStream {
  public:
    explicit OggStream(stb_vorbis *vorbis) : vorbis_(vorbis) {
        const stb_vorbis_info info = stb_vorbis_get_info(vorbis);
        format_ = SampleFormat::s16;
        channels_ = info.channels;
        rate_ = static_cast<int>(info.sample_rate);
        const unsigned int length = stb_vorbis_stream_length_in_samples(vorbis);
        frames_ = length == 0 ? -1 : static_cast<int64_t>(length);
    }
    ~OggStream() override { stb_vorbis_close(vorbis_); }

    long read(void *out, long max_frames) override {
        if (max_frames <= 0) return 0;
        const int n =
            stb_vorbis_get_samples_short_interleaved(vorbis_, channels_, static_cast<short *>(out),
                                                     static_cast<int>(max_frames * channels_));
        if (n > 0) return n;
        // The decoder says why it stopped: the end of the stream, or damage.
        const int error = stb_vorbis_get_error(vorbis_);
        return error == VORBIS__no_error || error == VORBIS_need_more_data ? 0 : -1;
    }

    bool seek(int64_t frame) override {
        if (frame < 0 || frame > 0xffffffffLL) return false;
        return stb_vorbis_seek(vorbis_, static_cast<unsigned int>(frame)) != 0;
    }

  private:
    stb_vorbis *vorbis_;
};

}  // namespace

std::unique_ptr<SoundStream> open_ogg_stream(const char *path, std::string &why) {
    PHYSFS_File *file = vfs_open_read(path, why);
    if (!file) return nullptr;
    FILE *stream = vfs_stdio_stream(file);
    if (!stream) {
        PHYSFS_close(file);
        why = "out of memory";
        return nullptr;
    }
    int error = 0;
    // From here on the decoder owns the stdio stream, and the stream owns the file.
    stb_vorbis *vorbis = stb_vorbis_open_file(stream, 1, &error, nullptr);
    if (!vorbis) {
        // Having been told to close the stream, the decoder closed it on failure as well.
        why = "not a readable Ogg Vorbis stream (decoder error " + std::to_string(error) + ")";
        return nullptr;
    }
    const stb_vorbis_info info = stb_vorbis_get_info(vorbis);
    if (info.channels < 1 || info.channels > 2) {
        stb_vorbis_close(vorbis);
        why = "an Ogg Vorbis file of " + std::to_string(info.channels) + " channels (1 or 2 play)";
        return nullptr;
    }
    if (info.sample_rate < static_cast<unsigned>(kMinSampleRate) ||
        info.sample_rate > static_cast<unsigned>(kMaxSampleRate)) {
        stb_vorbis_close(vorbis);
        why = "an Ogg Vorbis file at " + std::to_string(info.sample_rate) + " Hz";
        return nullptr;
    }
    return std::make_unique<OggStream>(vorbis);
}

}  // namespace velmora::audio
