#pragma once
// The FFI module: the engine services the Ruby framework reaches (files, logging, cvars,
// evaluation, native pointers). ffi_init defines it on the interpreter at start-up.
struct mrb_state;
struct render_context;
struct ruby_host;

extern "C" {

// Defines FFI and its service classes. Remembers the render context and the host record
// (base and game directories) for the methods that need them. 1 on success.
int ffi_init(struct mrb_state *mrb, struct render_context *context, struct ruby_host *host);

// One per binding file (ffi_<module>.cpp), each at the bottom of its file: defines that
// module's classes and methods. ffi_init runs all but ffi_draw_init, which start-up runs
// on its own (define_draw_class), after ffi_init.
void ffi_file_init(struct mrb_state *mrb);     // FFI::File
void ffi_misc_init(struct mrb_state *mrb);     // FFI::Misc
void ffi_measure_init(struct mrb_state *mrb);  // FFI::Misc's measurement methods
void ffi_mrb_init(struct mrb_state *mrb);      // FFI::MRB
void ffi_cptr_init(struct mrb_state *mrb);     // FFI::CPtr
void ffi_outputs_init(struct mrb_state *mrb);  // Fn, Array and Orvik::OutputsArray natives
void ffi_draw_init(struct mrb_state *mrb);     // FFI::Draw

// What ffi_init remembered.
struct render_context *ffi_render_context(void);
struct ruby_host *ffi_host(void);

}  // extern "C"
