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
void ffi_file_init(struct mrb_state *mrb);        // FFI::File
void ffi_file_watch_init(struct mrb_state *mrb);  // FFI::FileWatch
void ffi_misc_init(struct mrb_state *mrb);        // FFI::Misc
void ffi_literal_init(struct mrb_state *mrb);     // FFI::Literal
void ffi_measure_init(struct mrb_state *mrb);     // FFI::Misc's measurement methods
void ffi_mrb_init(struct mrb_state *mrb);         // FFI::MRB
void ffi_cptr_init(struct mrb_state *mrb);        // FFI::CPtr
void ffi_outputs_init(struct mrb_state *mrb);     // Fn, Array and Orvik::OutputsArray natives
void ffi_draw_init(struct mrb_state *mrb);        // FFI::Draw
void ffi_file_image_init(struct mrb_state *mrb);  // FFI::File#load_image
void ffi_parse_init(struct mrb_state *mrb);       // FFI::Misc's XML and JSON parsing
void ffi_devices_init(struct mrb_state *mrb);     // FFI::Misc's window, clipboard, joysticks
void ffi_extension_init(struct mrb_state *mrb);   // FFI::Misc#orvik_dlopen
void ffi_compiler_init(struct mrb_state *mrb);    // FFI::Compiler
void ffi_geometry_init(struct mrb_state *mrb);    // Orvik::Geometry's rect natives
void ffi_matrix_init(struct mrb_state *mrb);      // MatrixFunctions: vectors and matrices
// Hash#hash, Hash#eql?, Array#hash and Array#eql? in native code: contents that are eql?
// give equal codes, and different contents spread over the whole range, so that a Hash
// keyed by thousands of rects (find_collisions answers one) stays a table.
void ffi_hash_keys_init(struct mrb_state *mrb);
void ffi_http_client_init(struct mrb_state *mrb);  // FFI::Misc's outgoing requests
void ffi_http_server_init(struct mrb_state *mrb);  // FFI::Misc's embedded server methods

// What ffi_init remembered.
struct render_context *ffi_render_context(void);
struct ruby_host *ffi_host(void);

}  // extern "C"
