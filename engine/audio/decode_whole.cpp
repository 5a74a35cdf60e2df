/*
 * Decodes a whole SoundStream into one DecodedSound a chunk at a time. A stream is refused as too
 * long either up front from its stated length or while reading, from the frames it actually
 * yields.
 */
#include <algorithm>

#include "audio/decoder.h"

namespace velmora::audio {

std::unique_ptr<DecodedSound> decode_stream_whole(SoundStream &stream, int64_t max_frames,
                                                  bool &too_long, std::string &why) {
    too_long = false;
    // A stream of unknown length reports -1, which never exceeds a non-negative max_frames, so it
    // always goes on to the loop and is measured there.
    if (stream.frames() > max_frames) {
        too_long = true;
        return nullptr;
    }
    auto sound = std::make_unique<DecodedSound>();
    sound->format = stream.format();
    sound->channels = stream.channels();
    sound->rate = stream.rate();
    const size_t frame_bytes = static_cast<size_t>(stream.frame_bytes());
    // The stated length is only a hint (and bounded above): the decoder decides.
    if (stream.frames() > 0)
        sound->data.reserve(static_cast<size_t>(stream.frames()) * frame_bytes);
    constexpr long kChunkFrames = 4096;
    int64_t total = 0;
    for (;;) {
        const size_t at = sound->data.size();
        // The buffer grows by a full chunk before each read and is then cut back to the frames
        // really written, so data only ever holds whole decoded frames.
        sound->data.resize(at + kChunkFrames * frame_bytes);
        const long n = stream.read(sound->data.data() + at, kChunkFrames);
        if (n < 0) {
            why = "damaged data";
            return nullptr;
        }
        sound->data.resize(at + static_cast<size_t>(n) * frame_bytes);
        if (n == 0) break;
        total += n;
        // Checked after each chunk, so at most one chunk of 4096 frames beyond max_frames is
        // decoded before the stream is refused.
        if (total > max_frames) {
            too_long = true;
            return nullptr;
        }
    }
    if (total == 0) {
        why = "no samples";
        return nullptr;
    }
    sound->data.shrink_to_fit();
    return sound;
}

}  // namespace velmora::audio
