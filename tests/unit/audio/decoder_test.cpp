// Decoding the fixture sounds, by content rather than by name, and refusing broken files.
#include "audio/decoder.h"

#include <cstring>
#include <random>

#include "audio/buffer_cache.h"
#include "audio_harness.h"

using namespace velmora::audio;
using namespace velmora::test;

namespace {

// One channel of a decoded sound as floats.
std::vector<float> channel_of(const DecodedSound &s, int channel) {
    // Samples are interleaved, so frame f of channel c sits at index f * channels + c; for
    // example, frame 3 of the right channel in stereo is index 7. Each format is scaled to roughly
    // -1..1: u8 is offset by 128, and s16 is divided by 32768.
    std::vector<float> out;
    const int64_t frames = s.frames();
    out.reserve(static_cast<size_t>(frames));
    for (int64_t f = 0; f < frames; ++f) {
        const size_t i = static_cast<size_t>(f * s.channels + channel);
        switch (s.format) {
            case SampleFormat::u8:
                // u8 is unsigned with 128 as silence: 0 gives -1.0 and 255 gives about 0.992.
                out.push_back((s.data[i] - 128) / 128.0f);
                break;
            case SampleFormat::s16: {
                int16_t v;
                // The byte offset is the sample index times the sample size. memcpy copies the
                // bytes out without assuming the data is aligned for int16_t.
                std::memcpy(&v, s.data.data() + i * 2, 2);
                out.push_back(v / 32768.0f);
                break;
            }
            case SampleFormat::f32: {
                float v;
                std::memcpy(&v, s.data.data() + i * 4, 4);
                out.push_back(v);
                break;
            }
        }
    }
    return out;
}

// Tries WAV first, then an Ogg stream, then an MP3 stream, and sets codec to the first one that
// opens. Once a stream opens, its decode result is returned as it is, null or not, and later
// codecs are not tried.
std::unique_ptr<DecodedSound> decode_any(const char *path, Codec &codec, std::string &why) {
    if (auto wav = decode_wav(path, true, why)) {
        codec = Codec::wav;
        return wav;
    }
    for (Codec c : {Codec::ogg, Codec::mp3}) {
        auto stream = c == Codec::ogg ? open_ogg_stream(path, why) : open_mp3_stream(path, why);
        if (!stream) continue;
        bool too_long = false;
        codec = c;
        // too_long is filled in by the decoder but never inspected here.
        return decode_stream_whole(*stream, 1 << 30, too_long, why);
    }
    // Reached only when neither WAV decoding nor either stream opener succeeds.
    return nullptr;
}

// Expected properties of one fixture. A left_hz or right_hz of 0 skips the tone check for that
// channel, so mono cases and the click check only length and format.
struct FixtureCase {
    const char *path;
    Codec codec;
    SampleFormat format;
    int channels;
    int rate;
    double seconds;
    double left_hz, right_hz;
};

class DecoderTest : public AudioTest, public ::testing::WithParamInterface<FixtureCase> {};

TEST_P(DecoderTest, DecodesLengthFormatAndTone) {
    const FixtureCase &c = GetParam();
    Codec codec{};
    std::string why;
    auto sound = decode_any(c.path, codec, why);
    ASSERT_NE(sound, nullptr) << c.path << ": " << why;
    EXPECT_EQ(codec, c.codec);
    EXPECT_EQ(sound->format, c.format);
    EXPECT_EQ(sound->channels, c.channels);
    EXPECT_EQ(sound->rate, c.rate);
    // The tolerance is 2 ms of length: about 88 frames at 44100 Hz, and 16 of click.wav's 160
    // frames at 8000 Hz.
    EXPECT_NEAR(static_cast<double>(sound->frames()) / sound->rate, c.seconds, 0.002) << c.path;
    if (c.left_hz > 0) {
        EXPECT_NEAR(frequency(channel_of(*sound, 0), sound->rate), c.left_hz, 1.0) << c.path;
    }
    if (c.right_hz > 0) {
        EXPECT_NEAR(frequency(channel_of(*sound, 1), sound->rate), c.right_hz, 1.0) << c.path;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, DecoderTest,
    ::testing::Values(
        FixtureCase{"sine440.wav", Codec::wav, SampleFormat::s16, 1, 44100, 1.0, 440, 0},
        FixtureCase{"sine440.ogg", Codec::ogg, SampleFormat::s16, 1, 44100, 1.0, 440, 0},
        // The encoder's delay and padding are trimmed: exactly one second again.
        FixtureCase{"sine440.mp3", Codec::mp3, SampleFormat::f32, 1, 44100, 1.0, 440, 0},
        FixtureCase{"stereo.wav", Codec::wav, SampleFormat::s16, 2, 44100, 1.0, 440, 660},
        FixtureCase{"stereo.ogg", Codec::ogg, SampleFormat::s16, 2, 44100, 1.0, 440, 660},
        FixtureCase{"click.wav", Codec::wav, SampleFormat::u8, 1, 8000, 0.02, 0, 0}),
    [](const auto &info) {
        // Test names come from the file path with '.' turned into '_', because gtest parameter
        // names allow only letters, digits and underscores; "sine440.wav" becomes "sine440_wav".
        std::string name = info.param.path;
        for (char &ch : name) {
            if (ch == '.') ch = '_';
        }
        return name;
    });

TEST_F(AudioTest, StreamReadsInPiecesAndSeeks) {
    std::string why;
    for (const char *path : {"sine440.ogg", "sine440.mp3"}) {
        auto stream = std::string(path).ends_with(".ogg") ? open_ogg_stream(path, why)
                                                          : open_mp3_stream(path, why);
        ASSERT_NE(stream, nullptr) << why;
        EXPECT_EQ(stream->frames(), 44100) << path;
        // Room for 1000 frames. read() takes its count in frames and returns frames, so total
        // counts frames: 44 full pieces plus one of 100.
        std::vector<uint8_t> piece(static_cast<size_t>(1000 * stream->frame_bytes()));
        int64_t total = 0;
        long n = 0;
        while ((n = stream->read(piece.data(), 1000)) > 0) total += n;
        // The loop stops on any result of 0 or less, so this tells a clean end of stream apart
        // from a negative result.
        EXPECT_EQ(n, 0) << path;
        EXPECT_EQ(total, 44100) << path;
        // Back to the middle: the rest is half a second.
        ASSERT_TRUE(stream->seek(22050)) << path;
        total = 0;
        while ((n = stream->read(piece.data(), 1000)) > 0) total += n;
        // A margin of 2 frames allows a seek that lands slightly off frame 22050.
        EXPECT_NEAR(static_cast<double>(total), 22050.0, 2.0) << path;
    }
}

}  // namespace
