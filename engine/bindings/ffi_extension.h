#pragma once
// What a native extension exports for FFI::Misc#orvik_dlopen (the runtime's dlopen).
#include <mruby.h>

extern "C" {

// The entry point an extension exports. It receives the game's interpreter, defines what
// it offers (classes, modules, methods), and returns non-zero on success. It may raise;
// the error reaches the game's call to dlopen.
typedef int (*velmora_extension_init_fn)(mrb_state *mrb);
#define VELMORA_EXTENSION_INIT "velmora_extension_init"

}  // extern "C"
