// Sources as the mixer plays them: tone, length, pause, loop, seek, gain, pitch, generated
// samples and streams, and the reconciliation steps.
#include <SDL.h>

#include <cmath>
#include <cstring>

#include "audio/buffer_cache.h"
#include "audio_harness.h"

using namespace velmora::audio;
using namespace velmora::test;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Each of the three formats is expected to decode to a one-second 440 Hz tone. Playing 1.3 s of
// frames leaves time for the sound to end and for the source to be marked finished. The span from
// sounding_span ends one past the last loud frame, so (last - first) / 44100 is the audible length
// in seconds.
TEST_F(AudioTest, FilePlaysItsToneForItsLengthThenFinishes) {
    for (const char *path : {"sine440.wav", "sine440.ogg", "sine440.mp3"}) {
        audio_source_description d = file_sound(path);
        audio_source *s = audio_play_source(&d);
        ASSERT_NE(s, nullptr) << path;
        EXPECT_NEAR(s->length, 1.0f, 0.001f) << path;
        // A new source is expected at the head of the playlist. After audio_stop_source the list
        // is empty again, so each pass of the loop starts from nothing.
        EXPECT_EQ(audio_playlist, s);
        const Rendered out = play_frames(s, 1.3);
        const auto [first, last] = sounding_span(out.left);
        EXPECT_NEAR(static_cast<double>(last - first) / kOutputRate, 1.0, 0.01) << path;
        EXPECT_NEAR(frequency(out.left, kOutputRate, first, last), 440.0, 1.0) << path;
        EXPECT_TRUE(s->finished) << path;
        audio_stop_source(s);
        EXPECT_EQ(audio_playlist, nullptr);
    }
}

// Playing 0.5 s in 1/60 s steps is 30 updates. The update is expected to write the applied
// position back into desc.settings.playtime, so the two compare equal exactly, not just closely.
TEST_F(AudioTest, PlaytimeFollowsPlayback) {
    audio_source_description d = file_sound("sine440.ogg");
    audio_source *s = audio_play_source(&d);
    ASSERT_NE(s, nullptr);
    play_frames(s, 0.5);
    EXPECT_NEAR(s->applied_playtime, 0.5, 0.03);
    EXPECT_EQ(s->desc.settings.playtime, s->applied_playtime);
}

TEST_F(AudioTest, PauseHoldsThePositionAndResumes) {
    audio_source_description d = file_sound("sine440.wav");
    audio_source *s = audio_play_source(&d);
    ASSERT_NE(s, nullptr);
    Rendered a = play_frames(s, 0.3);
    // Setting paused in the description does nothing by itself. It takes effect on
    // audio_update_source, and only then is the held position read.
    s->desc.settings.paused = 1;
    audio_update_source(s);
    const float held = s->applied_playtime;
    Rendered b = play_frames(s, 0.5);
    // The first 2048 frames are skipped, about 46 ms at 44100 Hz, so only output well after the
    // pause is required to be silent.
    EXPECT_LT(peak(b.left, 2048), 1e-4) << "silent while paused";
    EXPECT_FALSE(s->finished);
    EXPECT_NEAR(s->applied_playtime, held, 0.001);
    // Only the description changes here. play_frames calls audio_update_source after its first
    // rendered step, and that call is what resumes playback.
    s->desc.settings.paused = 0;
    Rendered c = play_frames(s, 1.0);
    const auto [first, last] = sounding_span(c.left);
    // 0.3 s before the pause, the remaining 0.7 s after it.
    EXPECT_NEAR(static_cast<double>(last - first) / kOutputRate, 0.7, 0.03);
    EXPECT_TRUE(s->finished);
}

TEST_F(AudioTest, PausedFromTheStartPlaysNothingUntilUnpaused) {
    audio_source_description d = file_sound("sine440.wav");
    d.settings.paused = 1;
    audio_source *s = audio_play_source(&d);
    ASSERT_NE(s, nullptr);
    // The whole 0.3 s, read from frame 0, must stay silent. Yet the source must not count as
    // finished, because a paused source has not ended.
    EXPECT_LT(peak(play_frames(s, 0.3).left), 1e-4);
    EXPECT_FALSE(s->finished);
    s->desc.settings.paused = 0;
    const Rendered out = play_frames(s, 1.2);
    const auto [first, last] = sounding_span(out.left);
    EXPECT_NEAR(static_cast<double>(last - first) / kOutputRate, 1.0, 0.03);
}

TEST_F(AudioTest, LoopingKeepsPlayingWithoutGaps) {
    // The streamed pass lowers the stream threshold to 0.5 s, so the one-second ogg is streamed,
    // as LongFilesAreStreamedNotCached checks. The wav is always loaded whole.
    for (bool streamed : {false, true}) {
        audio_set_stream_seconds(streamed ? 0.5 : kDefaultStreamSeconds);
        audio_source_description d = file_sound(streamed ? "sine440.ogg" : "sine440.wav");
        d.settings.looping = 1;
        audio_source *s = audio_play_source(&d);
        ASSERT_NE(s, nullptr);
        const Rendered out = play_frames(s, 2.6);
        EXPECT_FALSE(s->finished) << streamed;
        const size_t start = sounding_span(out.left).first;
        // Skipping 100 frames after the onset, fewer than 20 near-silent frames may occur in a
        // row. A 440 Hz sine passes under 1e-3 for only a frame or two near each zero crossing, so
        // a longer run means a gap at the loop seam.
        EXPECT_LT(longest_silence(out.left, start + 100, out.frames(), 1e-3f), 20u) << streamed;
        EXPECT_NEAR(frequency(out.left, kOutputRate, start, out.frames()), 440.0, 1.0);
        // After 2.6 s of a one-second looping sound, the position should have wrapped to about
        // 0.6.
        EXPECT_LT(s->applied_playtime, 1.0f) << "the position wraps";
        // Looping off: it ends at the end of the current pass.
        s->desc.settings.looping = 0;
        // Once looping is off, at most one second of the current pass remains, so 2.2 s is enough
        // to reach the end.
        play_frames(s, 2.2);
        EXPECT_TRUE(s->finished) << streamed;
        audio_stop_source(s);
    }
}

TEST_F(AudioTest, PlaytimeSeeksAndClamps) {
    // Each case gives the playtime requested, the looping flag, the position expected after the
    // update, and whether the source should end. For example, -5 clamps to 0, and 3.0 or 1.0 while
    // looping wraps to 0 on the one-second sound. 3.0 without looping finishes it, and NaN falls
    // back to 0.
    struct Case {
        float request;
        int looping;
        float expect;
        bool finished;
    } cases[] = {{-5.0f, 0, 0.0f, false}, {0.5f, 0, 0.5f, false}, {3.0f, 1, 0.0f, false},
                 {1.0f, 1, 0.0f, false},  {3.0f, 0, 1.0f, true},  {NAN, 0, 0.0f, false}};
    for (bool streamed : {false, true}) {
        audio_set_stream_seconds(streamed ? 0.5 : kDefaultStreamSeconds);
        for (const Case &c : cases) {
            audio_source_description d = file_sound("sine440.ogg");
            audio_source *s = audio_play_source(&d);
            ASSERT_NE(s, nullptr);
            // The source first plays 0.2 s, so every request moves it away from a position that is
            // already under way.
            play_frames(s, 0.2);
            s->desc.settings.playtime = c.request;
            s->desc.settings.looping = c.looping;
            audio_update_source(s);
            EXPECT_EQ(static_cast<bool>(s->finished), c.finished) << c.request << " " << streamed;
            // A finished source's position is not compared, so the 1.0 in the finishing case is
            // never checked.
            if (!c.finished) EXPECT_NEAR(s->applied_playtime, c.expect, 0.02) << c.request;
            audio_stop_source(s);
        }
    }
}

TEST_F(AudioTest, PlaytimeAtStartSeeksBeforePlaying) {
    audio_source_description d = file_sound("sine440.wav");
    // Starting at 0.75 s into a one-second sound leaves 0.25 s to be heard.
    d.settings.playtime = 0.75f;
    audio_source *s = audio_play_source(&d);
    ASSERT_NE(s, nullptr);
    const Rendered out = play_frames(s, 0.5);
    const auto [first, last] = sounding_span(out.left);
    EXPECT_NEAR(static_cast<double>(last - first) / kOutputRate, 0.25, 0.02);
    // Past the end of a sound that does not loop: nothing plays, it is finished at once.
    audio_source_description late = file_sound("sine440.wav");
    late.settings.playtime = 5.0f;
    audio_source *t = audio_play_source(&late);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->finished);
    // This renders directly, with no update in between, so the finished source must make no sound
    // from the moment it starts.
    EXPECT_LT(peak(render(0.1).left), 1e-4);
}

TEST_F(AudioTest, GainScalesAndPitchShifts) {
    // Each call plays a fresh wav source and stops it again before returning, so every measurement
    // runs alone on the device.
    auto play = [&](float gain, float pitch) {
        audio_source_description d = file_sound("sine440.wav");
        d.settings.gain = gain;
        d.settings.pitch = pitch;
        audio_source *s = audio_play_source(&d);
        EXPECT_NE(s, nullptr);
        Rendered out = play_frames(s, 1.2);
        audio_stop_source(s);
        return out;
    };
    const Rendered full = play(1.0f, 1.0f);
    const Rendered quiet = play(0.25f, 1.0f);
    // Gain is expected to scale linearly: an RMS ratio of 0.25 for a gain of 0.25.
    EXPECT_NEAR(rms(quiet.left) / rms(full.left), 0.25, 0.01);
    const Rendered high = play(1.0f, 2.0f);
    const auto [first, last] = sounding_span(high.left);
    // Pitch 2 is expected to double 440 Hz to 880 Hz and to halve the one-second length to 0.5 s.
    EXPECT_NEAR(frequency(high.left, kOutputRate, first, last), 880.0, 2.0);
    EXPECT_NEAR(static_cast<double>(last - first) / kOutputRate, 0.5, 0.01);
    // Nonsense values neither stick nor blow up: NaN gain is silence, NaN pitch is normal.
    const Rendered nan_gain = play(NAN, 1.0f);
    EXPECT_LT(peak(nan_gain.left), 1e-4);
    const Rendered nan_pitch = play(1.0f, NAN);
    EXPECT_NEAR(frequency(nan_pitch.left, kOutputRate, sounding_span(nan_pitch.left).first,
                          sounding_span(nan_pitch.left).second),
                440.0, 1.0);
}

TEST_F(AudioTest, StereoKeepsItsChannels) {
    // The stereo fixture is expected to carry 440 Hz on the left and 660 Hz on the right. Both
    // channels are measured over the left channel's span.
    audio_source_description d = file_sound("stereo.ogg");
    audio_source *s = audio_play_source(&d);
    ASSERT_NE(s, nullptr);
    const Rendered out = play_frames(s, 0.8);
    const auto span = sounding_span(out.left);
    EXPECT_NEAR(frequency(out.left, kOutputRate, span.first, span.second), 440.0, 1.0);
    EXPECT_NEAR(frequency(out.right, kOutputRate, span.first, span.second), 660.0, 1.0);
}

TEST_F(AudioTest, TwoSourcesShareABufferAndStopIndependently) {
    audio_source_description d = file_sound("sine440.wav");
    audio_source *a = audio_play_source(&d);
    audio_source *b = audio_play_source(&d);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Both sources come from the same path, so they share one cache entry, and its reference count
    // matches the number of live sources.
    EXPECT_EQ(a->entry, b->entry);
    EXPECT_EQ(a->entry->references, 2);
    play_frames(a, 0.2);
    audio_stop_source(a);
    EXPECT_EQ(b->entry->references, 1);
    // After stopping a, b has played 0.5 s of its one second, so it is still sounding and still
    // listed.
    const Rendered out = play_frames(b, 0.3);
    EXPECT_GT(rms(out.left), 0.1) << "the other source plays on";
    audio_update_source(b);
    EXPECT_FALSE(b->finished);
    EXPECT_EQ(audio_playlist, b);
}

TEST_F(AudioTest, StaticGeneratedSamplesPlayOnce) {
    // 22050 / 2 = 11025 mono samples, which is 0.5 s at 22050 Hz.
    const int rate = 22050;
    std::vector<float> samples(rate / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = 0.5f * static_cast<float>(std::sin(2 * kPi * 660.0 * i / rate));
    }
    samples[100] = NAN;  // played as silence, not as a burst
    audio_source_description d{};
    d.kind = AUDIO_SOURCE_STATIC;
    d.samples = samples.data();
    d.sample_count = static_cast<int32_t>(samples.size());
    d.channels = 1;
    d.rate = rate;
    d.settings.gain = d.settings.pitch = 1.0f;
    audio_source *s = audio_play_source(&d);
    ASSERT_NE(s, nullptr);
    // The output below still measures 660 Hz after these samples are zeroed. That shows the source
    // plays from its own copy and no longer reads this vector.
    samples.assign(samples.size(), 0.0f);  // the caller's block is no longer needed
    EXPECT_NEAR(s->length, 0.5f, 0.001f);
    const Rendered out = play_frames(s, 0.8);
    const auto [first, last] = sounding_span(out.left);
    EXPECT_NEAR(static_cast<double>(last - first) / kOutputRate, 0.5, 0.01);
    EXPECT_NEAR(frequency(out.left, kOutputRate, first, last), 660.0, 1.0);
    // A NaN that turned into a burst would push the peak past 1.0.
    EXPECT_LE(peak(out.left), 1.0);
    EXPECT_TRUE(s->finished);
}

// blocks_left counts the blocks still to give. phase carries the sine across block boundaries, so
// consecutive blocks join without a jump. released counts calls to the release callback.
struct Generator {
    int blocks_left;
    int rate;
    double phase = 0.0;
    int released = 0;
};

// The post-decrement means a start of 10 gives ten blocks, then null on the eleventh call. Each
// block holds rate / 10 samples, for example 4410 samples or 0.1 s at 44100 Hz. The block comes
// from SDL_malloc and is not kept here.
float *next_block(void *context, int32_t *count) {
    auto *g = static_cast<Generator *>(context);
    if (g->blocks_left-- <= 0) return nullptr;
    const int n = g->rate / 10;
    auto *block = static_cast<float *>(SDL_malloc(sizeof(float) * n));
    for (int i = 0; i < n; ++i) {
        block[i] = 0.5f * static_cast<float>(std::sin(g->phase));
        g->phase += 2 * kPi * 550.0 / g->rate;
    }
    *count = n;
    return block;
}

// Release only counts, so tests can check exactly when and how often the audio layer calls it.
void release_generator(void *context) { ++static_cast<Generator *>(context)->released; }

// Builds a mono dynamic description at the generator's rate, with the generator itself as the
// context passed to both callbacks.
audio_source_description generated(Generator &g) {
    audio_source_description d{};
    d.kind = AUDIO_SOURCE_DYNAMIC;
    d.refill = next_block;
    d.context = &g;
    d.release = release_generator;
    d.channels = 1;
    d.rate = g.rate;
    d.settings.gain = d.settings.pitch = 1.0f;
    return d;
}

TEST_F(AudioTest, GeneratedStreamPlaysEveryBlockThenEnds) {
    // 10 blocks of 0.1 s give one second of 550 Hz tone.
    Generator g{10, 44100};
    audio_source_description d = generated(g);
    audio_source *s = audio_play_source(&d);
    ASSERT_NE(s, nullptr);
    const Rendered out = play_frames(s, 1.4);
    const auto [first, last] = sounding_span(out.left);
    EXPECT_NEAR(static_cast<double>(last - first) / kOutputRate, 1.0, 0.01);
    EXPECT_NEAR(frequency(out.left, kOutputRate, first, last), 550.0, 1.0);
    EXPECT_LT(longest_silence(out.left, first, last), 20u) << "no gap between blocks";
    EXPECT_TRUE(s->finished);
    // Finishing alone does not release the context; only audio_stop_source does, and only once.
    EXPECT_EQ(g.released, 0);
    audio_stop_source(s);
    EXPECT_EQ(g.released, 1);
}

TEST_F(AudioTest, GeneratedStreamWithNothingToGiveFinishesAtOnce) {
    // With no blocks, the first refill returns null, so the source is finished right after it
    // starts. Its context is still released on stop.
    Generator g{0, 44100};
    audio_source_description d = generated(g);
    audio_source *s = audio_play_source(&d);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->finished);
    audio_stop_source(s);
    EXPECT_EQ(g.released, 1);
}

TEST_F(AudioTest, BadGeneratedSoundsAreRefusedAndReleased) {
    Generator g{5, 44100};
    audio_source_description d = generated(g);
    // Three channels are refused. Even so, the context is released, and exactly one Audio line is
    // logged.
    d.channels = 3;
    EXPECT_EQ(audio_play_source(&d), nullptr);
    EXPECT_EQ(g.released, 1) << "the context is released even when the source never starts";
    EXPECT_EQ(audio_lines().size(), 1u);
    const float one = 0.0f;
    audio_source_description st{};
    st.kind = AUDIO_SOURCE_STATIC;
    st.samples = &one;
    st.sample_count = 1;
    // One sample with two channels is not even one frame.
    st.channels = 2;  // fewer samples than channels
    st.rate = 44100;
    EXPECT_EQ(audio_play_source(&st), nullptr);
    st.kind = 7;
    EXPECT_EQ(audio_play_source(&st), nullptr);
    // Only one line is expected across both refusals since the previous take.
    EXPECT_EQ(audio_lines().size(), 1u) << "the unknown kind";
}

TEST_F(AudioTest, StreamedFileHasNoGapsAndNoBuffer) {
    // At a 0.3 s threshold the one-second ogg is streamed, so the entry holds no buffer of its
    // own.
    audio_set_stream_seconds(0.3);
    audio_source_description d = file_sound("stereo.ogg");
    audio_source *s = audio_play_source(&d);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->stream, nullptr);
    EXPECT_EQ(s->entry->buffer, 0u);
    EXPECT_NEAR(s->length, 1.0f, 0.001f);
    // Updated only every 100 ms: four queued quarter-second pieces carry it through.
    const Rendered out = play_frames(s, 1.4, 0.1);
    // The right channel is measured, where the fixture carries 660 Hz.
    const auto [first, last] = sounding_span(out.right);
    EXPECT_NEAR(static_cast<double>(last - first) / kOutputRate, 1.0, 0.01);
    EXPECT_LT(longest_silence(out.right, first, last), 20u);
    EXPECT_NEAR(frequency(out.right, kOutputRate, first, last), 660.0, 1.0);
    EXPECT_TRUE(s->finished);
}

TEST_F(AudioTest, StreamedFileSeeksWhilePaused) {
    audio_set_stream_seconds(0.3);
    audio_source_description d = file_sound("sine440.mp3");
    d.settings.paused = 1;
    audio_source *s = audio_play_source(&d);
    ASSERT_NE(s, nullptr);
    // The seek is applied while the source is still paused.
    s->desc.settings.playtime = 0.6f;
    audio_update_source(s);
    play_frames(s, 0.2);
    EXPECT_FALSE(s->finished) << "a paused stream is not taken for ended";
    EXPECT_NEAR(s->applied_playtime, 0.6, 0.001);
    s->desc.settings.paused = 0;
    const Rendered out = play_frames(s, 0.8);
    const auto [first, last] = sounding_span(out.left);
    // Seeking to 0.6 s of a one-second sound leaves 0.4 s to hear after unpausing.
    EXPECT_NEAR(static_cast<double>(last - first) / kOutputRate, 0.4, 0.02);
}

TEST_F(AudioTest, ReconcileStopsUnclaimedAndRefusesSharedClaims) {
    audio_source_description d = file_sound("sine440.wav");
    audio_source *kept = audio_play_source(&d);
    audio_source *dropped = audio_play_source(&d);
    audio_source *ended = audio_play_source(&d);
    ASSERT_TRUE(kept && dropped && ended);
    const uint64_t dropped_serial = dropped->serial;
    EXPECT_NE(kept->serial, dropped->serial);
    // Between begin and end, each source to be kept must be claimed. A second claim of the same
    // source returns 0.
    audio_reconcile_begin();
    EXPECT_EQ(audio_find_source(kept->serial), kept);
    EXPECT_EQ(audio_claim_source(kept), 1);
    EXPECT_EQ(audio_claim_source(kept), 0) << "a second entry with the same handle";
    EXPECT_EQ(audio_claim_source(ended), 1);
    // ended is claimed but then marked finished. dropped is never claimed. After reconcile_end
    // only kept remains, and dropped can no longer be found by its serial.
    ended->finished = 1;
    audio_reconcile_end();
    EXPECT_EQ(audio_playlist, kept);
    EXPECT_EQ(kept->next, nullptr);
    EXPECT_EQ(audio_find_source(dropped_serial), nullptr);
    // The next pass starts afresh.
    audio_reconcile_begin();
    EXPECT_EQ(audio_claim_source(kept), 1);
    audio_reconcile_end();
    EXPECT_EQ(audio_playlist, kept);
}

// One generator source and one file source are playing when the layer shuts down.
TEST_F(AudioTest, QuitStopsEverythingAndReleasesGenerators) {
    Generator g{100, 44100};
    audio_source_description gen = generated(g);
    audio_source_description file = file_sound("sine440.wav");
    ASSERT_NE(audio_play_source(&gen), nullptr);
    ASSERT_NE(audio_play_source(&file), nullptr);
    audio_quit();
    EXPECT_EQ(audio_playlist, nullptr);
    // Quitting releases the generator's context once, empties the cache and leaves the layer not
    // ready. A later play then fails without logging anything.
    EXPECT_EQ(g.released, 1);
    EXPECT_EQ(audio_state().cache.size(), 0u);
    EXPECT_FALSE(audio_is_ready());
    EXPECT_EQ(audio_play_source(&file), nullptr) << "no device: nothing starts";
    EXPECT_TRUE(audio_lines().empty()) << "and nothing more is said";
}

}  // namespace
