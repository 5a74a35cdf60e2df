/*
 * Checks that the per-interpreter name cache builds a fresh TestNames table for each mruby state,
 * calling its static fill once, keeping it for later lookups, and giving it up when the state
 * closes. It also checks that the framework class lookup answers null until the Ruby code defining
 * those classes has run. g_fills counts fill calls across the first test, so that test resets it
 * first.
 */
#include "render/pack/ruby_cache.h"

#include <gtest/gtest.h>
#include <mruby.h>
#include <mruby/class.h>
#include <mruby/compile.h>

namespace {

// Counts calls to TestNames::fill; reset at the start of the test so the expected counts of 2 and
// then 3 hold whatever ran before.
int g_fills = 0;

struct TestNames {
    mrb_sym tick;
    // Interns the symbol in the interpreter passed in, so each table's tick is only valid for that
    // interpreter.
    static void fill(mrb_state *mrb, TestNames &names) {
        ++g_fills;
        names.tick = mrb_intern_lit(mrb, "__cache_test_tick__");
    }
};

// Each interpreter has its own table, filled once, and a closed interpreter's table goes
// with it: the next interpreter (possibly at the same address) fills its own.
TEST(RubyCache, NameTablesBelongToTheirInterpreter) {
    g_fills = 0;
    mrb_state *first = mrb_open();
    mrb_state *second = mrb_open();
    const TestNames *a = velmora::ruby_names<TestNames>(first);
    const TestNames *b = velmora::ruby_names<TestNames>(second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(velmora::ruby_names<TestNames>(first), a) << "filled once, then kept";
    // Two interpreters mean two fills; the repeated lookup on first added none.
    EXPECT_EQ(g_fills, 2);
    EXPECT_EQ(a->tick, mrb_intern_lit(first, "__cache_test_tick__"));
    EXPECT_EQ(b->tick, mrb_intern_lit(second, "__cache_test_tick__"));
    mrb_close(first);
    mrb_close(second);

    mrb_state *third = mrb_open();
    const TestNames *c = velmora::ruby_names<TestNames>(third);
    ASSERT_NE(c, nullptr);
    // Three, not two: a closed interpreter's table is not reused, even if third gets the same
    // address.
    EXPECT_EQ(g_fills, 3);
    EXPECT_EQ(c->tick, mrb_intern_lit(third, "__cache_test_tick__"));
    mrb_close(third);
}

TEST(RubyCache, FrameworkClassesAreFoundOnceDefined) {
    mrb_state *mrb = mrb_open();
    // Before the script runs, neither class exists, and the lookup answers null.
    EXPECT_EQ(ruby_cache_class(mrb, RUBY_CLASS_OPEN_ENTITY), nullptr);
    EXPECT_EQ(ruby_cache_class(mrb, RUBY_CLASS_VALUE_TYPE), nullptr);
    mrb_load_string(mrb, "module Orvik; class OpenEntity; end; end; module ValueType; end");
    // If parsing or running failed, exc would be set and the lookups below would test nothing.
    ASSERT_EQ(mrb->exc, nullptr);
    RClass *entity = ruby_cache_class(mrb, RUBY_CLASS_OPEN_ENTITY);
    ASSERT_NE(entity, nullptr);
    EXPECT_STREQ(mrb_class_name(mrb, entity), "Orvik::OpenEntity");
    EXPECT_NE(ruby_cache_class(mrb, RUBY_CLASS_VALUE_TYPE), nullptr);
    // Struct needs no script, and the lookup gives the same class as mrb_class_get.
    EXPECT_EQ(ruby_cache_class(mrb, RUBY_CLASS_STRUCT), mrb_class_get(mrb, "Struct"));
    mrb_close(mrb);
}

}  // namespace
