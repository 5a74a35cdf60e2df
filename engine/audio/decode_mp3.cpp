// MP3 through mpg123, decoded to float samples, reading the file through the virtual file
// system. The encoder's delay and padding are trimmed when the file's tag gives them.
#include <mpg123.h>

#include "audio/decoder.h"
#include "audio/vfs_file.h"

namespace velmora::audio {

namespace {

ssize_t handle_read(void *handle, void *buffer, size_t bytes) {
    return vfs_read(static_cast<PHYSFS_File *>(handle), buffer, bytes);
}

off_t handle_seek(void *handle, off_t offset, int whence) {
    return static_cast<off_t>(vfs_seek(static_cast<PHYSFS_File *>(handle), offset, whence));
}

class Mp3Stream final : public SoundStream {
  public:
    Mp3Stream(mpg123_handle *mh, PHYSFS_File *file, int channels, int rate, int64_t frames)
        : mh_(mh), file_(file) {
        format_ = SampleFormat::f32;
        channels_ = channels;
        rate_ = rate;
        frames_ = frames;
    }
    ~Mp3Stream() override {
        mpg123_close(mh_);
        mpg123_delete(mh_);
        PHYSFS_close(file_);
    }

    long read(void *out, long max_frames) override {
        if (max_frames <= 0) return 0;
        size_t done = 0;
        int rc = MPG123_OK;
        // A format notice (after a seek, or a stream that restates its format) may come
        // without samples: read on unless the format really changed.
        for (int attempt = 0; attempt < 4; ++attempt) {
            rc = mpg123_read(mh_, static_cast<unsigned char *>(out),
                             static_cast<size_t>(max_frames) * frame_bytes(), &done);
            if (rc != MPG123_NEW_FORMAT) break;
            if (!same_format()) return -1;
            if (done > 0) break;
        }
        if (rc != MPG123_OK && rc != MPG123_DONE && rc != MPG123_NEW_FORMAT) return -1;
        return static_cast<long>(done / frame_bytes());
    }

    bool seek(int64_t frame) override {
        return mpg123_seek(mh_, static_cast<off_t>(frame), SEEK_SET) >= 0;
    }

  private:
    // A file whose later frames change rate or channel count cannot go on in one buffer
    // format.
    bool same_format() {
        long rate = 0;
        int channels = 0, encoding = 0;
        return mpg123_getformat(mh_, &rate, &channels, &encoding) == MPG123_OK && rate == rate_ &&
               channels == channels_;
    }

    mpg123_handle *mh_;
    PHYSFS_File *file_;
};

// The decoder reads the file but never closes it: whoever opened it does.
struct HandleOwner {
    mpg123_handle *mh = nullptr;
    PHYSFS_File *file = nullptr;
    ~HandleOwner() {
        if (mh) {
            mpg123_close(mh);
            mpg123_delete(mh);
        }
        if (file) PHYSFS_close(file);
    }
};

}  // namespace

std::unique_ptr<SoundStream> open_mp3_stream(const char *path, std::string &why) {
    static const bool library_ready = mpg123_init() == MPG123_OK;
    if (!library_ready) {
        why = "the MP3 decoder could not start";
        return nullptr;
    }
    int error = MPG123_OK;
    HandleOwner owner;
    owner.mh = mpg123_new(nullptr, &error);
    if (!owner.mh) {
        why = mpg123_plain_strerror(error);
        return nullptr;
    }
    mpg123_handle *mh = owner.mh;
    // No chatter on stderr; float output at whatever rate the file has. Junk before the
    // first frame is skipped only up to the library's default limit, so that noise is not
    // mistaken for MP3 frames.
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT, 0.0);
    mpg123_format_none(mh);
    const long *rates = nullptr;
    size_t rate_count = 0;
    mpg123_rates(&rates, &rate_count);
    for (size_t i = 0; i < rate_count; ++i) {
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    }
    if (mpg123_replace_reader_handle(mh, handle_read, handle_seek, nullptr) != MPG123_OK) {
        why = mpg123_strerror(mh);
        return nullptr;
    }
    owner.file = vfs_open_read(path, why);
    if (!owner.file) return nullptr;
    if (mpg123_open_handle(mh, owner.file) != MPG123_OK) {
        why = std::string("not an MP3 stream (") + mpg123_strerror(mh) + ")";
        return nullptr;
    }
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK) {
        why = std::string("not an MP3 stream (") + mpg123_strerror(mh) + ")";
        return nullptr;
    }
    if (encoding != MPG123_ENC_FLOAT_32 || channels < 1 || channels > 2 || rate < kMinSampleRate ||
        rate > kMaxSampleRate) {
        why = "an MP3 stream in a form that does not play";
        return nullptr;
    }
    // Scanning reads the frame headers once (not the samples), for an exact length.
    mpg123_scan(mh);
    const off_t length = mpg123_length(mh);
    PHYSFS_File *file = owner.file;
    owner.mh = nullptr;
    owner.file = nullptr;
    return std::make_unique<Mp3Stream>(mh, file, channels, static_cast<int>(rate),
                                       length > 0 ? static_cast<int64_t>(length) : -1);
}

}  // namespace velmora::audio
