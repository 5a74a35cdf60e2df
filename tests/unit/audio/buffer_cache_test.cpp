// The buffer cache: one buffer per path, decoders chosen by content, broken files refused
// with one log line and tried again later, long files left to stream.
#include "audio/buffer_cache.h"

#include <random>

#include "audio_harness.h"

using namespace velmora::audio;
using namespace velmora::test;

namespace {

// Goes straight to the cache with the state's float formats, so entries can be inspected without
// starting a source.
audio_cache_entry *acquire(const char *path) {
    AudioState &s = audio_state();
    return s.cache.acquire(path, s.float_formats, s.mono_float, s.stereo_float);
}

// Little-endian, low byte first: 0x12345678 gives the bytes 78 56 34 12.
std::string le32(uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}

std::string le16(uint16_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
}

// A PCM WAV header with the given fields, followed by `data_bytes` bytes of samples while the
// header claims `claimed_data` bytes.
std::string wav(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t claimed_data,
                size_t data_bytes) {
    // Block align is channels times bytes per sample, rounded up. 13 bits round up to 2 bytes, and
    // 7 channels of 16 bits make 14.
    const uint16_t block = static_cast<uint16_t>(channels * ((bits + 7) / 8));
    // The RIFF size is 36 plus the data: 4 bytes for "WAVE", 24 for the fmt chunk and 8 for the
    // data chunk header.
    std::string out = "RIFF" + le32(36 + claimed_data) + "WAVE";
    out += "fmt " + le32(16) + le16(1) + le16(channels) + le32(rate) + le32(rate * block) +
           le16(block) + le16(bits);
    // The data is filled with 0x10 bytes, however many the header claims.
    out += "data" + le32(claimed_data) + std::string(data_bytes, '\x10');
    return out;
}

// Seeded, so every run writes the same bytes.
std::string noise(size_t bytes, unsigned seed) {
    std::mt19937 gen(seed);
    std::string out(bytes, '\0');
    for (char &c : out) c = static_cast<char>(gen());
    return out;
}

TEST_F(AudioTest, SamePathSharesOneEntry) {
    audio_cache_entry *a = acquire("sine440.wav");
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a->buffer, 0u);
    EXPECT_EQ(acquire("sine440.wav"), a);
    EXPECT_EQ(audio_state().cache.size(), 1u);
    // 88200 bytes is one second of 16-bit mono at 44100 Hz: 44100 × 2.
    EXPECT_EQ(a->size, 88200u);
    EXPECT_EQ(a->bits, 16);
    EXPECT_EQ(a->channels, 1);
    EXPECT_EQ(a->rate, 44100);
}

TEST_F(AudioTest, DecoderFollowsContentNotName) {
    write_file("really_mp3.wav", fixture_bytes("sine440.mp3"));
    write_file("really_ogg.mp3", fixture_bytes("sine440.ogg"));
    write_file("really_wav.ogg", fixture_bytes("sine440.wav"));
    write_file("no_extension", fixture_bytes("stereo.ogg"));
    const struct {
        const char *path;
        Codec codec;
        int bits;
        int channels;
    } cases[] = {{"really_mp3.wav", Codec::mp3, 32, 1},
                 {"really_ogg.mp3", Codec::ogg, 16, 1},
                 {"really_wav.ogg", Codec::wav, 16, 1},
                 {"no_extension", Codec::ogg, 16, 2}};
    for (const auto &c : cases) {
        audio_cache_entry *e = acquire(c.path);
        ASSERT_NE(e, nullptr) << c.path;
        EXPECT_EQ(e->codec, c.codec) << c.path;
        EXPECT_EQ(e->bits, c.bits) << c.path;
        EXPECT_EQ(e->channels, c.channels) << c.path;
        EXPECT_NE(e->buffer, 0u) << c.path;
    }
    EXPECT_TRUE(audio_lines().empty());
}

// Files that must be refused, each with one log line naming the file (a second attempt says
// nothing new), and nothing cached.
TEST_F(AudioTest, BrokenFilesAreRefusedWithOneLine) {
    const std::string ogg = fixture_bytes("sine440.ogg");
    const std::string wav_bytes = fixture_bytes("sine440.wav");
    write_file("empty.ogg", "");
    write_file("noise.mp3", noise(65536, 1));
    write_file("noise.wav", noise(65536, 2));
    write_file("noise.ogg", "OggS" + noise(65536, 3));
    write_file("riff_noise.wav", "RIFF" + le32(65536) + "WAVE" + noise(65536, 4));
    write_file("header_only.wav", wav_bytes.substr(0, 30));
    write_file("ogg_head.ogg", ogg.substr(0, 100));
    write_file("seven_channels.wav", wav(7, 44100, 16, 7000, 7000));
    write_file("zero_rate.wav", wav(1, 0, 16, 1000, 1000));
    write_file("huge_rate.wav", wav(1, 4000000000u, 16, 1000, 1000));
    write_file("thirteen_bits.wav", wav(1, 44100, 13, 1000, 1000));
    write_file("no_samples.wav", wav(1, 44100, 16, 0, 0));
    // A folder with a sound's name has to fail like a missing file.
    std::filesystem::create_directories(scratch_ / "folder.wav");
    const char *paths[] = {
        "missing.wav",        "empty.ogg",      "noise.mp3",       "noise.wav",
        "noise.ogg",          "riff_noise.wav", "header_only.wav", "ogg_head.ogg",
        "seven_channels.wav", "zero_rate.wav",  "huge_rate.wav",   "thirteen_bits.wav",
        "no_samples.wav",     "folder.wav",     "../sine440.wav",  "/etc/passwd"};
    for (const char *path : paths) {
        EXPECT_EQ(acquire(path), nullptr) << path;
        const auto lines = audio_lines();
        ASSERT_EQ(lines.size(), 1u) << path;
        EXPECT_NE(lines[0].find(std::string("Couldn't load sound '") + path + "': "),
                  std::string::npos)
            << lines[0];
        // A second attempt at the same failure must log nothing new, and nothing may have been
        // cached.
        EXPECT_EQ(acquire(path), nullptr) << path;
        EXPECT_TRUE(audio_lines().empty()) << path << ": said twice";
    }
    EXPECT_EQ(audio_state().cache.size(), 0u);
}

// A header that claims far more data than the file holds: what is there plays, and no
// allocation follows the claim.
TEST_F(AudioTest, WavClaimingMoreDataThanItHasKeepsWhatIsThere) {
    // The header claims 0xFFFFFFF0 data bytes, but only 4410 follow. The entry may keep at most
    // those, or it may be refused with a single line.
    write_file("absurd.wav", wav(1, 44100, 16, 0xFFFFFFF0u, 4410));
    audio_cache_entry *e = acquire("absurd.wav");
    if (e) {
        EXPECT_LE(e->size, 4410u);
    } else {
        EXPECT_EQ(audio_lines().size(), 1u);
    }
}

TEST_F(AudioTest, TruncatedFilesPlayWhatDecodesOrAreRefused) {
    const struct {
        const char *name;
        const char *fixture;
        size_t keep;
    } cases[] = {{"cut.wav", "sine440.wav", 44100},
                 {"cut.ogg", "sine440.ogg", 2500},
                 {"cut.mp3", "sine440.mp3", 4000}};
    for (const auto &c : cases) {
        write_file(c.name, fixture_bytes(c.fixture).substr(0, c.keep));
        audio_cache_entry *e = acquire(c.name);
        const auto lines = audio_lines();
        if (e) {
            // The length is bytes divided by bytes per frame, divided by the rate. For example,
            // 44100 bytes of 16-bit mono at 44100 Hz is at most 0.5 s.
            const double seconds =
                static_cast<double>(e->size) / (e->channels * e->bits / 8) / e->rate;
            EXPECT_GT(seconds, 0.0) << c.name;
            EXPECT_LT(seconds, 1.0) << c.name;
        } else {
            EXPECT_EQ(lines.size(), 1u) << c.name;
        }
    }
}

TEST_F(AudioTest, FailedLoadIsTriedAgain) {
    // Failures are not remembered as final. First the file is missing, then it holds bad bytes,
    // and then a good file loads.
    EXPECT_EQ(acquire("later.ogg"), nullptr);
    ASSERT_EQ(audio_lines().size(), 1u);
    write_file("later.ogg", "not yet");
    EXPECT_EQ(acquire("later.ogg"), nullptr);
    EXPECT_EQ(audio_lines().size(), 1u) << "a different failure is said again";
    write_file("later.ogg", fixture_bytes("sine440.ogg"));
    audio_cache_entry *e = acquire("later.ogg");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->codec, Codec::ogg);
}

TEST_F(AudioTest, LongFilesAreStreamedNotCached) {
    // At a 0.5 s threshold, the one-second ogg and mp3 are streamed. Their frame count is still
    // known: 44100, one second.
    audio_set_stream_seconds(0.5);
    for (const char *path : {"sine440.ogg", "sine440.mp3"}) {
        audio_cache_entry *e = acquire(path);
        ASSERT_NE(e, nullptr) << path;
        EXPECT_TRUE(e->streamed) << path;
        EXPECT_EQ(e->buffer, 0u) << path;
        EXPECT_EQ(e->frames, 44100) << path;
        EXPECT_EQ(e->channels, 1) << path;
    }
    // WAV files are read whole by their loader, whatever their length.
    EXPECT_FALSE(acquire("sine440.wav")->streamed);
}

}  // namespace
