#pragma once
// An interpreter for binding tests: evaluate Ruby, read back results as text, and report
// exceptions as "raised <Class>: <message>".
#include <gtest/gtest.h>
#include <mruby.h>
#include <mruby/compile.h>
#include <mruby/string.h>

#include <fstream>
#include <sstream>
#include <string>

class RubyFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        mrb = mrb_open();
        ASSERT_NE(mrb, nullptr);
    }
    void TearDown() override { mrb_close(mrb); }

    // Loads a framework file from the source tree.
    void load_framework_file(const std::string &name) {
        std::ifstream in(std::string(VELMORA_TEST_SOURCE_DIR) + "/framework/vesk/" + name);
        ASSERT_TRUE(in) << name;
        std::stringstream text;
        text << in.rdbuf();
        run(text.str());
    }

    // Runs code that must not raise.
    mrb_value run(const std::string &code) {
        const int arena = mrb_gc_arena_save(mrb);
        mrb_value v = mrb_load_string(mrb, code.c_str());
        if (mrb->exc) ADD_FAILURE() << code << "\n" << take_exception();
        mrb_gc_arena_restore(mrb, arena);
        return v;
    }

    // The inspect text of the code's value, or "raised <Class>: <message>".
    std::string eval(const std::string &code) {
        const int arena = mrb_gc_arena_save(mrb);
        mrb_value v = mrb_load_string(mrb, code.c_str());
        std::string text;
        if (mrb->exc) {
            text = take_exception();
        } else {
            text = to_std(mrb_inspect(mrb, v));
        }
        mrb_gc_arena_restore(mrb, arena);
        return text;
    }

    std::string take_exception() {
        mrb_value exc = mrb_obj_value(mrb->exc);
        mrb->exc = nullptr;
        const char *name = mrb_obj_classname(mrb, exc);
        mrb_value message = mrb_funcall(mrb, exc, "message", 0);
        return std::string("raised ") + name + ": " + to_std(message);
    }

    std::string to_std(mrb_value s) {
        if (!mrb_string_p(s)) return "<not a String>";
        return std::string(RSTRING_PTR(s), static_cast<size_t>(RSTRING_LEN(s)));
    }

    mrb_state *mrb = nullptr;
};

struct EvalCase {
    const char *code;
    const char *expected;
};
