#pragma once
// The FFI module: the engine services the Ruby framework reaches (files, logging, cvars,
// evaluation, native pointers). ffi_init defines it on the interpreter at start-up.
#include <mruby.h>

struct render_context;
struct ruby_host;

extern "C" {

// Defines FFI and its service classes. Remembers the render context and the host record
// (base and game directories) for the methods that need them. 1 on success.
int ffi_init(mrb_state *mrb, struct render_context *context, struct ruby_host *host);

// The pieces ffi_init registers, one per class.
void ffi_file_init(mrb_state *mrb, struct RClass *ffi);
void ffi_misc_init(mrb_state *mrb, struct RClass *ffi);
void ffi_mrb_init(mrb_state *mrb, struct RClass *ffi);
void ffi_cptr_init(mrb_state *mrb, struct RClass *ffi);
void ffi_draw_init(mrb_state *mrb, struct RClass *ffi);

// FFI::CPtr: an opaque engine pointer handed to Ruby (embedded server requests and such).
mrb_value ffi_cptr_new(mrb_state *mrb, void *pointer);
void ffi_cptr_set(mrb_value object, void *pointer);
void *ffi_cptr_get(mrb_state *mrb, mrb_value object);  // null for a non-CPtr value

// What ffi_init remembered.
struct render_context *ffi_render_context(void);
struct ruby_host *ffi_host(void);

}  // extern "C"
