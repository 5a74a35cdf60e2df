// FFI::MRB: evaluating and syntax-checking Ruby text on the game's interpreter.
#include <mruby.h>
#include <mruby/class.h>
#include <mruby/string.h>

#include "bindings/ffi.h"
#include "host/ruby/ruby_host.h"

namespace {

// Size of the stack buffer that receives the error text from ruby_parse_errors.
constexpr size_t kParseTextSize = 3000;

// Runs the source through ruby_load_source and always returns nil. The GC arena is saved and
// restored around the load so objects created while loading are not left pinned in the arena.
mrb_value mrb_eval_text(mrb_state *mrb, mrb_value) {
    mrb_value code;
    mrb_get_args(mrb, "S", &code);
    int arena = mrb_gc_arena_save(mrb);
    ruby_load_source(mrb, RSTRING_PTR(code), RSTRING_LEN(code), nullptr, nullptr, 0);
    mrb_gc_arena_restore(mrb, arena);
    return mrb_nil_value();
}

// Returns "Syntax OK" when ruby_parse_errors reports zero errors. Otherwise it returns the error
// text written into the fixed buffer, bounded by its size.
mrb_value mrb_parse_text(mrb_state *mrb, mrb_value) {
    mrb_value code;
    mrb_get_args(mrb, "S", &code);
    char errors[kParseTextSize];
    int nerr = ruby_parse_errors(mrb, RSTRING_PTR(code), RSTRING_LEN(code), nullptr, errors,
                                 sizeof errors);
    if (nerr == 0) return mrb_str_new_lit(mrb, "Syntax OK");
    return mrb_str_new_cstr(mrb, errors);
}

}  // namespace

extern "C" void ffi_mrb_init(mrb_state *mrb) {
    RClass *ffi = mrb_define_module(mrb, "FFI");
    RClass *c = mrb_define_class_under(mrb, ffi, "MRB", mrb->object_class);
    mrb_define_method(mrb, c, "eval", mrb_eval_text, MRB_ARGS_REQ(1));
    mrb_define_method(mrb, c, "parse", mrb_parse_text, MRB_ARGS_REQ(1));
}
