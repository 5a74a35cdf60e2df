#pragma once
// FFI::Compiler: the bytecode listing of Ruby text.
#include <mruby.h>

extern "C" {

void ffi_compiler_init(mrb_state *mrb, struct RClass *ffi);

}  // extern "C"
