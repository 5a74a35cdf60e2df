/*
 * Runs a named top-level Ruby class as a test: the name must be a defined constant holding a
 * class, then new and run are called in that order. After each call a pending exception is printed
 * and the process exits with status 1; a failed lookup is logged and returns 0.
 */
#include "host/ruby/test_class.h"

#include <mruby/class.h>
#include <mruby/variable.h>

#include <cstdlib>

#include "host/core/log.h"

namespace {

[[noreturn]] void exit_on_exception(mrb_state *mrb) {
    mrb_print_error(mrb);
    std::exit(1);
}

}  // namespace

extern "C" int run_test_class(const char *class_name, mrb_state *mrb) {
    if (class_name == nullptr || mrb == nullptr) {
        return 0;
    }
    const mrb_value top = mrb_obj_value(mrb->object_class);
    const mrb_sym name = mrb_intern_cstr(mrb, class_name);
    // Checking first keeps mrb_const_get from raising on an unknown name.
    if (!mrb_const_defined(mrb, top, name)) {
        log_error("Engine", "No test class named '%s'.", class_name);
        return 0;
    }
    const mrb_value test_class = mrb_const_get(mrb, top, name);
    if (!mrb_class_p(test_class)) {
        log_error("Engine", "'%s' is not a class.", class_name);
        return 0;
    }
    // Outside any Ruby frame mrb_funcall catches a raise and leaves it in mrb->exc.
    const mrb_value instance = mrb_funcall(mrb, test_class, "new", 0);
    if (mrb->exc != nullptr) {
        exit_on_exception(mrb);
    }
    mrb_funcall(mrb, instance, "run", 0);
    if (mrb->exc != nullptr) {
        exit_on_exception(mrb);
    }
    return 1;
}

extern "C" void run_tests(void) {}
