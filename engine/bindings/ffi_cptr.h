#pragma once
// FFI::CPtr: an opaque engine pointer handed to Ruby (embedded server requests and such).
#include <mruby.h>

extern "C" {

mrb_value ffi_cptr_new(mrb_state *mrb, void *pointer);
void ffi_cptr_set(mrb_value object, void *pointer);
void *ffi_cptr_get(mrb_state *mrb, mrb_value object);  // null for a non-CPtr value

}  // extern "C"
