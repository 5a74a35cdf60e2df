#pragma once
// FFI::Misc#calcstringbox and #calcspritebox: text and sprite measurement for the runtime.
#include <mruby.h>

extern "C" {

// Adds the two measurement methods to FFI::Misc (defining the class if needed).
void ffi_measure_init(mrb_state *mrb, struct RClass *ffi);

}  // extern "C"
