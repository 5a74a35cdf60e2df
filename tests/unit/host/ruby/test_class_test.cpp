#include "host/ruby/test_class.h"

#include <gtest/gtest.h>
#include <mruby.h>
#include <mruby/compile.h>
#include <mruby/variable.h>

namespace {

class RunTestClass : public ::testing::Test {
  protected:
    mrb_state *mrb = nullptr;
    void SetUp() override {
        mrb = mrb_open();
        ASSERT_NE(mrb, nullptr);
        mrb_load_string(mrb,
                        "class PassingTest; def run; $ran = :yes; end; end\n"
                        "class RaisingTest; def run; raise 'assertion failed'; end; end\n"
                        "NOT_A_CLASS = 3\n");
        ASSERT_EQ(mrb->exc, nullptr);
    }
    void TearDown() override { mrb_close(mrb); }

    bool ran() {
        mrb_value v = mrb_gv_get(mrb, mrb_intern_lit(mrb, "$ran"));
        return mrb_symbol_p(v) && mrb_symbol(v) == mrb_intern_lit(mrb, "yes");
    }
};

TEST_F(RunTestClass, RunsANewInstance) {
    EXPECT_EQ(run_test_class("PassingTest", mrb), 1);
    EXPECT_TRUE(ran());
}

TEST_F(RunTestClass, UnknownNameOrNonClassRunsNothing) {
    EXPECT_EQ(run_test_class("MissingTest", mrb), 0);
    EXPECT_EQ(run_test_class("NOT_A_CLASS", mrb), 0);
    EXPECT_EQ(mrb->exc, nullptr);
    EXPECT_FALSE(ran());
}

TEST_F(RunTestClass, ExceptionIsPrintedAndEndsTheProcessAsAFailure) {
    EXPECT_EXIT(run_test_class("RaisingTest", mrb), ::testing::ExitedWithCode(1),
                "assertion failed");
}

}  // namespace
