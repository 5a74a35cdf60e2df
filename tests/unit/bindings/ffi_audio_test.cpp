// args.audio reconciled with the sources, on a real interpreter and a loopback device:
// handles written back, ended and removed sounds, and whatever a careless game puts there.
#include "bindings/ffi_audio.h"

#include <mruby.h>
#include <mruby/array.h>
#include <mruby/class.h>
#include <mruby/compile.h>
#include <mruby/data.h>
#include <mruby/hash.h>
#include <mruby/string.h>
#include <mruby/variable.h>

#include "audio/audio_harness.h"
#include "bindings/ffi.h"
#include "bindings/ffi_cptr.h"

using namespace velmora::test;

namespace {

// Each test gets a fresh mruby interpreter on top of the audio harness, with $audio as an empty
// Hash. The helpers evaluate Ruby, read values back, and drive frames of mixing and reconciling.
class FfiAudioTest : public AudioTest {
  protected:
    mrb_state *mrb = nullptr;

    // ffi_cptr_init must run before any Ruby code so that FFI::CPtr exists for the tests that name
    // it.
    void SetUp() override {
        AudioTest::SetUp();
        mrb = mrb_open();
        ASSERT_NE(mrb, nullptr);
        ffi_cptr_init(mrb);
        eval("$audio = {}");
    }
    void TearDown() override {
        AudioTest::TearDown();  // sources go first: generated ones hold Ruby values
        mrb_close(mrb);
    }

    // A Ruby exception fails the current test, with the code shown, and is then cleared so later
    // evals do not see it.
    mrb_value eval(const std::string &code) {
        mrb_value v = mrb_load_string(mrb, code.c_str());
        EXPECT_EQ(mrb->exc, nullptr) << code;
        mrb->exc = nullptr;
        return v;
    }
    std::string inspect(const std::string &code) {
        mrb_value v = mrb_inspect(mrb, eval(code));
        return std::string(RSTRING_PTR(v), RSTRING_LEN(v));
    }
    bool truthy(const std::string &code) { return mrb_test(eval(code)); }
    double number(const std::string &code) {
        mrb_value v = eval(code);
        // -999 marks a value that is not a number, so a nil or missing entry fails a comparison
        // instead of reading as 0.
        return mrb_float_p(v) ? mrb_float(v) : mrb_integer_p(v) ? mrb_integer(v) : -999.0;
    }

    // One frame: mix, then reconcile.
    Rendered frame(double seconds = 1.0 / 60.0) {
        // Mixing comes before reconciling, so values read from $audio after a frame reflect the
        // audio just rendered.
        Rendered out = render(seconds);
        reconcile();
        return out;
    }
    void reconcile() {
        // Objects created during reconciling are dropped from the GC arena afterwards, so they do
        // not pile up over many frames; whatever is stored in $audio stays reachable from there.
        const int arena = mrb_gc_arena_save(mrb);
        ffi_audio_reconcile(mrb, mrb_gv_get(mrb, mrb_intern_lit(mrb, "$audio")));
        mrb_gc_arena_restore(mrb, arena);
    }
    Rendered frames(double seconds) {
        Rendered all;
        // Steps are 1/60 s. The 1e-9 absorbs rounding in t, so frames(0.5) runs 30 frames and not
        // 31.
        for (double t = 0; t < seconds - 1e-9; t += 1.0 / 60.0) {
            Rendered part = frame();
            all.left.insert(all.left.end(), part.left.begin(), part.left.end());
            all.right.insert(all.right.end(), part.right.begin(), part.right.end());
        }
        return all;
    }
    size_t live_sources() {
        size_t n = 0;
        // Counts the sources linked from audio_playlist.
        for (audio_source *s = audio_playlist; s; s = s->next) ++n;
        return n;
    }
};

// 0.5 + 0.45 s of frames stays under the 1 s sound, so the key must remain. The further 0.15 s
// passes the end, after which both the key and the handle must be gone.
TEST_F(FfiAudioTest, EntryGetsAHandleAndLeavesOneFrameAfterItsSoundEnds) {
    eval("$audio[:a] = { input: 'sine440.ogg' }");
    reconcile();
    EXPECT_TRUE(truthy("$audio[:a][:cptr].is_a?(FFI::CPtr)"));
    EXPECT_EQ(number("$audio[:a][:length]"), 1.0);
    EXPECT_EQ(number("$audio[:a][:playtime]"), 0.0);
    EXPECT_TRUE(truthy("$audio[:a][:playtime].is_a?(Float)"));
    const Rendered first = frames(0.5);
    EXPECT_NEAR(number("$audio[:a][:playtime]"), 0.5, 0.03);
    // The measurement starts at the first sounding sample, so leading silence does not skew the
    // frequency.
    EXPECT_NEAR(frequency(first.left, kOutputRate, sounding_span(first.left).first), 440.0, 1.0);
    frames(0.45);
    ASSERT_TRUE(truthy("$audio.key?(:a)")) << "still playing its last samples";
    // Holds the entry's Hash so it can still be checked after the key is removed from $audio.
    eval("$kept = $audio[:a]");
    frames(0.15);
    EXPECT_FALSE(truthy("$audio.key?(:a)"));
    EXPECT_FALSE(truthy("$kept.key?(:cptr)")) << "the handle goes with the ended sound";
    EXPECT_EQ(live_sources(), 0u);
    // A sound that ends normally logs nothing.
    EXPECT_TRUE(audio_lines().empty());
}

TEST_F(FfiAudioTest, RemovingTheKeySilencesTheSound) {
    eval("$audio[:a] = { input: 'sine440.wav', looping: true }");
    frames(0.2);
    eval("$audio.delete(:a)");
    reconcile();
    EXPECT_EQ(live_sources(), 0u);
    // A single reconcile after the delete must be enough for the next render to be silent.
    EXPECT_LT(peak(render(0.2).left, 64), 1e-4);
}

TEST_F(FfiAudioTest, SettingsAreReadEveryFrame) {
    eval("$audio[:a] = { input: 'sine440.wav', looping: true, pitch: 2 }");
    // pitch 2 doubles the 440 Hz tone, so 880 Hz is expected.
    Rendered out = frames(0.3);
    const auto span = sounding_span(out.left);
    EXPECT_NEAR(frequency(out.left, kOutputRate, span.first, span.second), 880.0, 3.0);
    // Wrong types are 0: true as gain is silence; nil is the default.
    eval("$audio[:a][:gain] = true; $audio[:a][:pitch] = nil");
    reconcile();
    EXPECT_LT(peak(frames(0.2).left, 2048), 1e-4);
    eval("$audio[:a][:gain] = nil");
    out = frames(0.3);
    EXPECT_NEAR(frequency(out.left, kOutputRate, 2048), 440.0, 2.0);
    // A game that seeks past the end of a sound that does not loop ends it.
    eval("$audio[:a][:looping] = false; $audio[:a][:playtime] = 7.5");
    frames(0.05);
    EXPECT_FALSE(truthy("$audio.key?(:a)"));
}

TEST_F(FfiAudioTest, PausedThenUnpausedResumesWhereItWas) {
    eval("$audio[:a] = { input: 'sine440.wav' }");
    frames(0.3);
    eval("$audio[:a][:paused] = true");
    frames(0.5);
    EXPECT_TRUE(truthy("$audio.key?(:a)"));
    const double held = number("$audio[:a][:playtime]");
    // Pausing for 0.5 s must not advance playtime past the 0.3 s already played.
    EXPECT_NEAR(held, 0.3, 0.03);
    eval("$audio[:a][:paused] = false");
    const Rendered rest = frames(1.0);
    const auto [first, last] = sounding_span(rest.left);
    // After resuming, only the remaining 1.0 - held seconds (about 0.7) should sound.
    EXPECT_NEAR(static_cast<double>(last - first) / kOutputRate, 1.0 - held, 0.03);
}

// Each bad entry is removed with one log line; the good entry beside it plays on.
TEST_F(FfiAudioTest, BadEntriesAreRemovedWithOneLineEach) {
    // The good looping entry is set up first, so each case can check that it survives
    // (live_sources stays 1). Sneaky is used at the end, where converting the input raises.
    eval(R"(
      class Sneaky; def to_str; raise "no path for you"; end; end
      $audio[:good] = { input: 'sine440.wav', looping: true }
    )");
    reconcile();
    // A generic CPtr pointing at an engine value that is not a sound, used to check that reconcile
    // rejects a foreign handle under :cptr.
    mrb_value request = ffi_cptr_new(mrb, &mrb);  // any non-sound engine pointer
    mrb_gv_set(mrb, mrb_intern_lit(mrb, "$request"), request);
    const struct {
        const char *value;
        const char *said;  // part of the one line, or "" when removal is silent
    } cases[] = {
        {"42", ""},
        {"{ }", "has no input"},
        {"{ input: nil }", "has no input"},
        {"{ input: 42 }", "input must be a file path"},
        {"{ input: :sine }", "input must be a file path"},
        {"{ input: \"sine440.wav\\0.txt\" }", "NUL byte"},
        {"{ input: 'missing.ogg' }", "Couldn't load sound 'missing.ogg'"},
        {"{ input: '../../etc/passwd' }", "Couldn't load sound '../../etc/passwd'"},
        {"{ input: 'sine440.wav', cptr: 5 }", "cptr is not a sound handle (Integer)"},
        {"{ input: 'sine440.wav', cptr: FFI::CPtr.new }", "cptr is not a sound handle (FFI::CPtr)"},
        {"{ input: 'sine440.wav', cptr: $request }", "cptr is not a sound handle (FFI::CPtr)"},
        {"{ input: 'sine440.wav' }.freeze", "frozen"},
        {"{ input: [3, 44100, [0.0]] }", "a generated sound is"},
        {"{ input: [1, 0, [0.0]] }", "a generated sound is"},
        {"{ input: [1, 2**40, [0.0]] }", "a generated sound is"},
        {"{ input: [1, 44100, 'samples'] }", "a generated sound is"},
        {"{ input: [1, 44100, [0.5, :x]] }", "must be numbers"},
        {"{ input: [1, 44100, []] }", "must be numbers"},
    };
    int n = 0;
    for (const auto &c : cases) {
        // A key of its own per case: the same problem under the same key is said only once.
        const std::string key = "$audio[:bad" + std::to_string(n++) + "]";
        eval(key + " = " + c.value);
        reconcile();
        EXPECT_FALSE(truthy("$audio.key?(:bad" + std::to_string(n - 1) + ")")) << c.value;
        const auto lines = audio_lines();
        // An empty said string means silent removal, as with 42, which is not a Hash at all.
        if (*c.said) {
            ASSERT_EQ(lines.size(), 1u) << c.value;
            EXPECT_NE(lines[0].find(c.said), std::string::npos) << lines[0];
        } else {
            EXPECT_TRUE(lines.empty()) << c.value;
        }
        // A rejected entry never adds a source, so only the good one is left.
        EXPECT_EQ(live_sources(), 1u) << c.value;
    }
    // An input whose conversion raises: reported like any exception from Ruby, removed.
    eval("$audio[:bad] = { input: Sneaky.new }");
    reconcile();
    EXPECT_FALSE(truthy("$audio.key?(:bad)"));
    EXPECT_TRUE(truthy("$audio.key?(:good)"));
    // rms above 0.1 shows the good entry is still audible after the raise.
    EXPECT_GT(rms(frames(0.2).left), 0.1) << "the good sound plays on";
}

// Each kind of engine pointer has its own data type: neither passes for the other.
TEST_F(FfiAudioTest, SoundHandlesAndOtherHandlesAreKeptApart) {
    eval("$audio[:a] = { input: 'sine440.wav' }");
    reconcile();
    const mrb_value handle = eval("$audio[:a][:cptr]");
    uint64_t serial = 0;
    ASSERT_EQ(ffi_sound_handle_serial(handle, &serial), 1);
    ASSERT_NE(audio_playlist, nullptr);
    // The handle written back carries the serial of the source just started, which is the head of
    // the playlist.
    EXPECT_EQ(serial, audio_playlist->serial);
    EXPECT_EQ(ffi_cptr_get(mrb, handle), nullptr) << "a sound handle is no request handle";
    int something = 0;
    // A generic CPtr, an empty CPtr and an Integer are all refused as sound handles.
    EXPECT_EQ(ffi_sound_handle_serial(ffi_cptr_new(mrb, &something), &serial), 0);
    EXPECT_EQ(ffi_sound_handle_serial(eval("FFI::CPtr.new"), &serial), 0);
    EXPECT_EQ(ffi_sound_handle_serial(mrb_fixnum_value(1), &serial), 0);
    // A sound handle is still an FFI::CPtr to Ruby, even though generic getters refuse it.
    EXPECT_TRUE(mrb_obj_is_kind_of(mrb, ffi_sound_handle_new(mrb, 7),
                                   mrb_class_get_under(mrb, mrb_module_get(mrb, "FFI"), "CPtr")));
}

TEST_F(FfiAudioTest, CopiedHandleStartsASoundOfItsOwn) {
    eval("$audio[:a] = { input: 'sine440.wav', looping: true }");
    reconcile();
    // dup copies :cptr too, so two entries hold the same handle. Reconcile starts a second source,
    // gives the copy a handle of its own and logs one line.
    eval("$audio[:b] = $audio[:a].dup");
    reconcile();
    EXPECT_EQ(live_sources(), 2u);
    EXPECT_FALSE(truthy("$audio[:a][:cptr].equal?($audio[:b][:cptr])"));
    EXPECT_EQ(audio_lines().size(), 1u);
    // Each key now controls its own sound.
    eval("$audio.delete(:a)");
    reconcile();
    EXPECT_EQ(live_sources(), 1u);
    // Deleting one key stops only its own sound and logs nothing.
    EXPECT_TRUE(audio_lines().empty());
}

TEST_F(FfiAudioTest, HashPutBackAfterRemovalStartsAgain) {
    eval("$audio[:a] = { input: 'sine440.wav' }");
    frames(0.4);
    // $old keeps the removed Hash, including the playtime it last reached.
    eval("$old = $audio.delete(:a)");
    reconcile();
    EXPECT_EQ(live_sources(), 0u);
    eval("$audio[:a] = $old");
    reconcile();
    ASSERT_EQ(live_sources(), 1u);
    ASSERT_EQ(audio_lines().size(), 1u);
    // It resumes from the position the Hash remembered.
    EXPECT_NEAR(number("$audio[:a][:playtime]"), 0.4, 0.03);
    // The new source is started at the remembered 0.4 s, not from the start.
    EXPECT_NEAR(audio_playlist->applied_playtime, 0.4, 0.03);
}

TEST_F(FfiAudioTest, GeneratedSamplesAndStreamsPlay) {
    // The block is mono, 11025 samples at 22050 Hz, so 0.5 s long. Each call to the stream lambda
    // returns 4410 interleaved stereo frames (silent left, 550 Hz right). After 8 calls, nil ends
    // it: 0.8 s in all.
    eval(R"(
      rate = 22050
      $audio[:block] = { input: [1, rate, (0...rate / 2).map { |i| 0.5 * Math.sin(2 * Math::PI * 660 * i / rate) }] }
      $calls = 0
      $phase = 0.0
      $audio[:stream] = { input: [2, 44100, lambda {
        $calls += 1
        next nil if $calls > 8
        (0...4410).flat_map { $phase += 2 * Math::PI * 550 / 44100; [0.0, 0.5 * Math.sin($phase)] }
      }] }
    )");
    reconcile();
    EXPECT_NEAR(number("$audio[:block][:length]"), 0.5, 0.001);
    // A stream's length is not known ahead of time, so it reads as 0.0.
    EXPECT_EQ(number("$audio[:stream][:length]"), 0.0);
    mrb_full_gc(mrb);  // the callable is kept alive by its source
    const Rendered out = frames(1.2);
    const auto left = sounding_span(out.left);
    EXPECT_NEAR(static_cast<double>(left.second - left.first) / kOutputRate, 0.5, 0.02);
    EXPECT_NEAR(frequency(out.left, kOutputRate, left.first, left.second), 660.0, 1.5);
    // The 0.2 threshold keeps quieter samples from counting toward the right channel's sounding
    // span.
    const auto right = sounding_span(out.right, 0.2);
    EXPECT_NEAR(static_cast<double>(right.second - right.first) / kOutputRate, 0.8, 0.03);
    // The measurement starts 100 samples after the block ends, so only the 550 Hz stream is
    // measured.
    EXPECT_NEAR(frequency(out.right, kOutputRate, left.second + 100, right.second), 550.0, 1.5);
    frames(0.2);
    EXPECT_FALSE(truthy("$audio.key?(:block) || $audio.key?(:stream)"));
    EXPECT_EQ(live_sources(), 0u);
}

TEST_F(FfiAudioTest, RaisingGeneratorEndsItsStream) {
    eval("$audio[:s] = { input: [1, 44100, proc { raise 'generator broke' }] }");
    reconcile();
    frames(0.1);
    EXPECT_FALSE(truthy("$audio.key?(:s)"));
    EXPECT_EQ(live_sources(), 0u);
    // The generator's exception ends its stream and entry and must not be left pending on the
    // interpreter.
    EXPECT_EQ(mrb->exc, nullptr);
}

TEST_F(FfiAudioTest, NonHashAudioStopsEverythingAndFrozenAudioKeepsIt) {
    eval("$audio[:a] = { input: 'sine440.wav', looping: true }");
    reconcile();
    // A frozen $audio cannot be written back to. The running source is kept, and one line is
    // logged.
    eval("$audio.freeze");
    reconcile();
    EXPECT_EQ(live_sources(), 1u);
    EXPECT_EQ(audio_lines().size(), 1u);
    eval("$audio = nil");
    reconcile();
    // Replacing $audio with a non-Hash stops every source.
    EXPECT_EQ(live_sources(), 0u);
}

}  // namespace
