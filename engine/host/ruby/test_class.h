#pragma once
// Entry points for running a Ruby test class from native code (extensions, test builds).
#include <mruby.h>

extern "C" {

// Looks up the top-level class `class_name`, calls `new` and then `run` on the instance.
// An exception left in the interpreter is printed and ends the process with status 1.
// Returns 1 when the test ran, 0 when no such class exists.
int run_test_class(const char *class_name, mrb_state *mrb);

// Does nothing: a test runs through run_test_class. Exported for extensions that call it.
void run_tests(void);

}  // extern "C"
