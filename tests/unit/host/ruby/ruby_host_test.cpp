#include "host/ruby/ruby_host.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <mruby/array.h>
#include <mruby/class.h>
#include <mruby/compile.h>
#include <mruby/data.h>
#include <mruby/error.h>
#include <mruby/proc.h>
#include <mruby/string.h>
#include <mruby/variable.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/frame/frame_loop.h"
#include "host/ruby/vlm_api.h"

namespace {

// A host record of its own with a fresh interpreter (the process-wide one is left alone).
struct HostFixture : ::testing::Test {
    ruby_host host{};

    void SetUp() override { ASSERT_EQ(ruby_host_create(&host), 1); }
    void TearDown() override {
        ruby_host_close(&host);
        SDL_free(host.base_dir);
        SDL_free(host.game_dir);
    }

    mrb_value eval(const char *code) { return mrb_load_string(host.mrb, code); }
    std::string text(mrb_value v) { return std::string(RSTRING_PTR(v), RSTRING_LEN(v)); }
};

// Collects what goes to the platform log while alive.
struct SdlLogCapture {
    std::vector<std::string> lines;
    SDL_LogOutputFunction saved_fn = nullptr;
    void *saved_data = nullptr;

    SdlLogCapture() {
        SDL_LogGetOutputFunction(&saved_fn, &saved_data);
        SDL_LogSetOutputFunction(
            [](void *self, int, SDL_LogPriority, const char *message) {
                static_cast<SdlLogCapture *>(self)->lines.emplace_back(message);
            },
            this);
    }
    ~SdlLogCapture() { SDL_LogSetOutputFunction(saved_fn, saved_data); }
};

using RubyHostTest = HostFixture;

TEST_F(RubyHostTest, ArgvIsJoinedIntoA255ByteStringAndOverlongArgumentsAreDropped) {
    std::string a = "./velmora", b = "game", c = "--speed", d = "2";
    char *short_argv[] = {a.data(), b.data(), c.data(), d.data()};
    game_pre_init(&host, 4, short_argv);
    const std::string joined = "./velmora game --speed 2 ";
    ASSERT_EQ(RSTRING_LEN(host.argv_string), 255);
    EXPECT_EQ(text(host.argv_string), joined + std::string(255 - joined.size(), '\0'));
    EXPECT_EQ(text(host.program_path), "./velmora");

    // "./velmora game " is 15 bytes; 15 + 245 passes 253, so the long argument is dropped,
    // and since the running total counts it, so is every later one however short.
    std::string long_arg(245, 'x'), e = "--test", f = "t.rb";
    char *long_argv[] = {a.data(), b.data(), long_arg.data(), e.data(), f.data()};
    SdlLogCapture log;
    game_pre_init(&host, 5, long_argv);
    const std::string kept = "./velmora game ";
    EXPECT_EQ(text(host.argv_string), kept + std::string(255 - kept.size(), '\0'));
    const std::string warning =
        "WARNING: ARGV is too long. The following argument will not be sent over: ";
    EXPECT_EQ(log.lines, (std::vector<std::string>{warning + long_arg + ".", warning + "--test.",
                                                   warning + "t.rb."}));

    // 15 + 238 is exactly 253: kept.
    std::string fits(238, 'y');
    char *fit_argv[] = {a.data(), b.data(), fits.data()};
    game_pre_init(&host, 3, fit_argv);
    EXPECT_EQ(text(host.argv_string).substr(0, 254), kept + fits + " ");
}

TEST_F(RubyHostTest, NoArgumentsGiveAnEmptyProgramPath) {
    game_pre_init(&host, 0, nullptr);
    EXPECT_EQ(text(host.argv_string), std::string(255, '\0'));
    EXPECT_EQ(text(host.program_path), "");
    EXPECT_EQ(host.sym_sdl_tick, mrb_intern_lit(host.mrb, "__sdl_tick__"));
}

TEST_F(RubyHostTest, RaisingRuntimeConstructorPrintsInspectAndExits255) {
    eval(
        "class OrvikRuntime; def initialize(*a); raise ArgumentError, 'no runtime today'; end; "
        "end");
    ASSERT_EQ(host.mrb->exc, nullptr);
    game_pre_init(&host, 0, nullptr);
    const std::string out = ::testing::TempDir() + "ruby_host_constructor_stdout.txt";
    EXPECT_EXIT(
        {
            if (!std::freopen(out.c_str(), "w", stdout)) std::_Exit(3);
            game_init(&host, 0, nullptr, 1280, 720, 1);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(255), "");
    std::ifstream in(out);
    std::stringstream printed;
    printed << in.rdbuf();
    EXPECT_EQ(printed.str(), "no runtime today (ArgumentError)\n");
}

TEST_F(RubyHostTest, RuntimeIsCreatedWithTheTenHostArguments) {
    eval(
        "class OrvikRuntime\n"
        "  attr_reader :got\n"
        "  def initialize(*a); @got = a; end\n"
        "  def ffi_draw; :draw; end\n"
        "end\n");
    std::string a = "./velmora";
    char *argv[] = {a.data()};
    game_pre_init(&host, 1, argv);
    game_init(&host, 1, argv, 720, 1280, 0);
    mrb_state *mrb = host.mrb;
    mrb_value got = mrb_funcall(mrb, host.runtime, "got", 0);
    ASSERT_EQ(RARRAY_LEN(got), 10);
    auto at = [&](int i) { return RARRAY_PTR(got)[i]; };
    auto shown = [&](int i) { return text(mrb_funcall(mrb, at(i), "inspect", 0)); };
    EXPECT_EQ(shown(0), "\"Linux\"");
    EXPECT_EQ(shown(1), "false") << "production from game_metadata.deployment";
    EXPECT_EQ(shown(2), "0") << "vrmode";
    EXPECT_EQ(shown(3) + " " + shown(4), "720 1280");
    EXPECT_EQ(RSTRING_LEN(at(5)), 255) << "the command line keeps its NUL padding";
    EXPECT_EQ(text(at(5)).substr(0, 10), "./velmora ");
    EXPECT_EQ(shown(6), "\"./velmora\"");
    EXPECT_EQ(shown(7), "-43.0");
    EXPECT_EQ(shown(8), ":portrait");
    EXPECT_EQ(shown(9), "false") << "remote hot loading from game_metadata.remote_hotload";
    EXPECT_EQ(text(mrb_funcall(mrb, host.ffi_draw, "inspect", 0)), ":draw");
}

TEST_F(RubyHostTest, PendingExceptionIsReportedOnceWithItsInspectText) {
    eval("def boom; raise 'kaput'; end");
    SdlLogCapture log;
    mrb_value result = ruby_call(host.mrb, mrb_top_self(host.mrb), "boom", 0, nullptr);
    EXPECT_TRUE(mrb_exception_p(result));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "kaput (RuntimeError)");
    ruby_call(host.mrb, mrb_top_self(host.mrb), "to_s", 0, nullptr);
    EXPECT_EQ(log.lines.size(), 1u) << "a later successful call reports nothing";
}

// The report never raises: not for a message with a NUL byte (a C string cannot carry it),
// not for an inspect that raises, and not when a native method called from Ruby reports
// (an escaping raise would leave that method half done).
TEST_F(RubyHostTest, ReportsNeverRaise) {
    eval(R"RUBY(
      class BadInspect < StandardError
        def inspect; raise "inspect itself fails"; end
      end
      def nul_message; raise "bad\0byte"; end
      def bad_inspect; raise BadInspect, "x"; end
    )RUBY");
    ASSERT_EQ(host.mrb->exc, nullptr);
    // Reports the exception it is given, then answers :survived.
    mrb_define_method(
        host.mrb, host.mrb->object_class, "report_inside",
        [](mrb_state *mrb, mrb_value) {
            mrb_value exception;
            mrb_get_args(mrb, "o", &exception);
            ruby_report_exception(mrb, exception);
            return mrb_symbol_value(mrb_intern_lit(mrb, "survived"));
        },
        MRB_ARGS_REQ(1));
    const struct {
        const char *method;
        const char *exception;
        const char *report;
    } cases[] = {
        {"nul_message", "RuntimeError.new(\"bad\\0byte\")", "bad\\0byte (RuntimeError)"},
        {"bad_inspect", "BadInspect.new(\"x\")", "(exception whose inspect raised)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.method);
        {
            SdlLogCapture log;
            ruby_call(host.mrb, mrb_top_self(host.mrb), c.method, 0, nullptr);
            ASSERT_EQ(log.lines.size(), 1u);
            EXPECT_EQ(log.lines[0], c.report);
            EXPECT_EQ(host.mrb->exc, nullptr);
        }
        {
            SdlLogCapture log;
            const std::string code = std::string("report_inside ") + c.exception;
            mrb_value answer = eval(code.c_str());
            ASSERT_EQ(host.mrb->exc, nullptr) << "the report raised from inside Ruby";
            EXPECT_EQ(text(mrb_inspect(host.mrb, answer)), ":survived");
            ASSERT_EQ(log.lines.size(), 1u);
            EXPECT_EQ(log.lines[0], c.report);
        }
    }
}

TEST_F(RubyHostTest, SourceWithSyntaxErrorsIsReportedAndNotRun) {
    char errors[3000];
    const char *bad = "$ran = true\ndef broken(\n";
    EXPECT_EQ(
        ruby_load_source(host.mrb, bad, std::strlen(bad), "app/broken.rb", errors, sizeof errors),
        0);
    EXPECT_EQ(std::string(errors).rfind("line ", 0), 0u) << errors;
    EXPECT_EQ(std::string(errors).back(), '\n');
    EXPECT_TRUE(mrb_nil_p(mrb_gv_get(host.mrb, mrb_intern_lit(host.mrb, "$ran"))));

    char small[16];
    EXPECT_GT(ruby_parse_errors(host.mrb, bad, std::strlen(bad), nullptr, small, sizeof small), 0);
    EXPECT_EQ(std::strlen(small), 15u) << "the text is cut to the buffer";

    const char *good = "$ran = 41 + 1";
    EXPECT_EQ(
        ruby_load_source(host.mrb, good, std::strlen(good), "app/good.rb", errors, sizeof errors),
        1);
    EXPECT_EQ(mrb_integer(mrb_gv_get(host.mrb, mrb_intern_lit(host.mrb, "$ran"))), 42);
}

// Blocks made at the top level of one file, then a later top-level file, then recursion
// deep enough to move the interpreter stack: the blocks' environment must no longer point
// into the stack, or the collector and the block itself read freed memory.
TEST_F(RubyHostTest, TopLevelBlocksSurviveTheStackMovingAfterALaterFileRuns) {
    mrb_state *mrb = host.mrb;
    char errors[3000];
    struct Loader {
        const char *name;
        void (*load)(ruby_host *, const char *);
    };
    const Loader loaders[] = {
        {"ruby_load_source",
         [](ruby_host *h, const char *code) {
             char e[256];
             ruby_load_source(h->mrb, code, std::strlen(code), "app/file.rb", e, sizeof e);
         }},
        {"ruby_host_eval", [](ruby_host *h, const char *code) { ruby_host_eval(h, code); }},
    };
    const char *deep = "def deep(n) n == 0 ? 0 : [n].map { |v| deep(v - 1) + 1 }[0] end";
    ASSERT_EQ(ruby_load_source(mrb, deep, std::strlen(deep), "app/deep.rb", errors, sizeof errors),
              1);
    for (const Loader &loader : loaders) {
        SCOPED_TRACE(loader.name);
        loader.load(&host, "counter = 41; $bump = proc { counter += 1 }");
        loader.load(&host, "$other = 1");
        mrb_value bump = mrb_gv_get(mrb, mrb_intern_lit(mrb, "$bump"));
        ASSERT_EQ(mrb_type(bump), MRB_TT_PROC);
        REnv *env = MRB_PROC_ENV(mrb_proc_ptr(bump));
        ASSERT_NE(env, nullptr);
        EXPECT_FALSE(MRB_ENV_ONSTACK_P(env)) << "the environment still points into the stack";

        const mrb_value *before = mrb->c->stbase;
        mrb_value depth = mrb_fixnum_value(120);
        mrb_value reached = ruby_call(mrb, mrb_top_self(mrb), "deep", 1, &depth);
        ASSERT_EQ(mrb_integer(reached), 120);
        EXPECT_NE(mrb->c->stbase, before) << "the recursion did not move the stack";
        mrb_full_gc(mrb);
        mrb_value bumped = ruby_call(mrb, bump, "call", 0, nullptr);
        EXPECT_EQ(mrb_integer(bumped), 42);
        // A fresh stack for the next loader: the interpreter keeps the grown one.
        ruby_host_close(&host);
        ASSERT_EQ(ruby_host_create(&host), 1);
        mrb = host.mrb;
        ASSERT_EQ(
            ruby_load_source(mrb, deep, std::strlen(deep), "app/deep.rb", errors, sizeof errors),
            1);
    }
}

mrb_value check_bool(mrb_state *mrb, void *value) {
    vlm_typecheck_bool(mrb, *static_cast<mrb_value *>(value));
    return mrb_true_value();
}

TEST_F(RubyHostTest, TypecheckBoolAcceptsTrueFalseAndNil) {
    mrb_state *mrb = host.mrb;
    struct Case {
        mrb_value value;
        const char *error;
    } cases[] = {
        {mrb_true_value(), nullptr},
        {mrb_false_value(), nullptr},
        {mrb_nil_value(), nullptr},
        {mrb_fixnum_value(3), "wrong argument type Fixnum (expected true or false)"},
        {mrb_symbol_value(mrb_intern_lit(mrb, "x")),
         "wrong argument type Symbol (expected true or false)"},
        {mrb_str_new_lit(mrb, "t"), "wrong argument type String (expected true or false)"},
    };
    for (Case &c : cases) {
        mrb_bool failed = FALSE;
        mrb_value r = mrb_protect_error(mrb, check_bool, &c.value, &failed);
        if (!c.error) {
            EXPECT_FALSE(failed);
            continue;
        }
        ASSERT_TRUE(failed);
        EXPECT_EQ(text(mrb_funcall(mrb, r, "message", 0)), c.error);
        EXPECT_STREQ(mrb_obj_classname(mrb, r), "TypeError");
    }
}

const mrb_data_type kWidgetType = {"Widget", nullptr};
const mrb_data_type kSameNameType = {"Widget", nullptr};
const mrb_data_type kGadgetType = {"Gadget", nullptr};

struct AggregateCheck {
    mrb_value value;
    RClass *expected_class;
    const mrb_data_type *expected_type;
};

mrb_value check_aggregate(mrb_state *mrb, void *arg) {
    auto *c = static_cast<AggregateCheck *>(arg);
    vlm_typecheck_aggregate(mrb, c->value, c->expected_class, c->expected_type);
    return mrb_true_value();
}

TEST_F(RubyHostTest, TypecheckAggregateComparesDataTypeNames) {
    mrb_state *mrb = host.mrb;
    RClass *widget = mrb_define_class(mrb, "Widget", mrb->object_class);
    MRB_SET_INSTANCE_TT(widget, MRB_TT_DATA);
    mrb_value object = mrb_obj_value(mrb_data_object_alloc(mrb, widget, nullptr, &kWidgetType));
    struct Case {
        AggregateCheck check;
        const char *error;
    } cases[] = {
        {{object, widget, &kWidgetType}, nullptr},
        {{object, widget, &kSameNameType}, nullptr},  // same name, other record: accepted
        {{object, widget, &kGadgetType}, "wrong argument type Widget (expected Widget)"},
        {{mrb_fixnum_value(1), widget, &kWidgetType},
         "wrong argument type Fixnum (expected Widget)"},
    };
    for (Case &c : cases) {
        mrb_bool failed = FALSE;
        mrb_value r = mrb_protect_error(mrb, check_aggregate, &c.check, &failed);
        EXPECT_EQ(failed != 0, c.error != nullptr);
        if (failed && c.error) EXPECT_EQ(text(mrb_funcall(mrb, r, "message", 0)), c.error);
    }
}

TEST(FpsMeter, SixtyEvenlySpacedFramesASecondReadSixty) {
    fps_meter meter{};
    meter.window_start = 1000;
    uint64_t result = 0;
    for (int frame = 1; frame <= 240; ++frame) {
        result = fps_meter_advance(&meter, 1000 + frame * 1000 / 60);
    }
    EXPECT_EQ(static_cast<uint32_t>(result), 60u);
    EXPECT_EQ(result >> 32, meter.frames_in_window);
}

TEST(FpsMeter, RateComesFromTheEightNewestWindows) {
    fps_meter meter{};
    // Ten windows at 30 fps, then eight at 120 fps: the old windows are forgotten.
    uint32_t now = 0;
    for (int i = 0; i < 10 * 4; ++i) fps_meter_advance(&meter, now += 1000 / 30 + 1);
    for (int i = 0; i < 8 * 15 + 1; ++i) fps_meter_advance(&meter, now += 125 / 15 + 1);
    uint32_t rate = static_cast<uint32_t>(fps_meter_advance(&meter, now));
    EXPECT_GT(rate, 100u);
    fps_meter empty{};
    EXPECT_EQ(static_cast<uint32_t>(fps_meter_advance(&empty, 0)), 0u) << "no time, no rate";
}

}  // namespace
