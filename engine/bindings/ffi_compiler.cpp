// FFI::Compiler#dump_codegen(code): compiles Ruby text and prints the interpreter's listing
// of the bytecode to standard output. Nothing runs. A syntax error is raised.
#include <mruby.h>
#include <mruby/class.h>
#include <mruby/compile.h>

#include <cstdio>

#include "bindings/ffi.h"

namespace {

mrb_value compiler_dump_codegen(mrb_state *mrb, mrb_value) {
    const char *code;
    mrb_get_args(mrb, "z", &code);
    mrbc_context *context = mrbc_context_new(mrb);
    context->dump_result = TRUE;
    context->no_exec = TRUE;
    const int arena = mrb_gc_arena_save(mrb);
    mrb_load_string_cxt(mrb, code, context);
    mrbc_context_free(mrb, context);
    mrb_gc_arena_restore(mrb, arena);
    std::fflush(stdout);
    // A syntax error is left pending by the loader; returning hands it to the caller.
    return mrb_nil_value();
}

}  // namespace

extern "C" void ffi_compiler_init(mrb_state *mrb) {
    RClass *ffi = mrb_define_module(mrb, "FFI");
    RClass *compiler = mrb_define_class_under(mrb, ffi, "Compiler", mrb->object_class);
    mrb_define_method(mrb, compiler, "dump_codegen", compiler_dump_codegen, MRB_ARGS_REQ(1));
}
