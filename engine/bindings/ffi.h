#pragma once
// The FFI module: the engine services the Ruby framework reaches (files, logging, cvars,
// evaluation, native pointers). ffi_init defines it on the interpreter at start-up.
struct mrb_state;
struct RClass;
struct render_context;
struct ruby_host;

extern "C" {

// Defines FFI and its service classes. Remembers the render context and the host record
// (base and game directories) for the methods that need them. 1 on success.
int ffi_init(struct mrb_state *mrb, struct render_context *context, struct ruby_host *host);

// The pieces ffi_init registers, one per class.
void ffi_file_init(struct mrb_state *mrb, struct RClass *ffi);
void ffi_misc_init(struct mrb_state *mrb, struct RClass *ffi);
void ffi_mrb_init(struct mrb_state *mrb, struct RClass *ffi);
void ffi_cptr_init(struct mrb_state *mrb, struct RClass *ffi);
// FFI::Draw, defined at its own start-up step (define_draw_class), after ffi_init.
void ffi_draw_init(struct mrb_state *mrb);

// What ffi_init remembered.
struct render_context *ffi_render_context(void);
struct ruby_host *ffi_host(void);

}  // extern "C"
