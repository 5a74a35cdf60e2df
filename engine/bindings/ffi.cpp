// FFI module registration.
#include "bindings/ffi.h"

#include <mruby.h>
#include <mruby/class.h>

namespace {

// Set only by ffi_init and handed back unchanged by the accessors below. Both stay null until
// ffi_init runs with an interpreter.
render_context *g_context = nullptr;
ruby_host *g_host = nullptr;

}  // namespace

extern "C" {

render_context *ffi_render_context(void) { return g_context; }
ruby_host *ffi_host(void) { return g_host; }

int ffi_init(mrb_state *mrb, render_context *context, ruby_host *host) {
    // Without an interpreter, nothing is remembered and 0 is returned.
    if (!mrb) return 0;
    g_context = context;
    g_host = host;
    // The FFI module is defined before the per-file init functions run, so that they can add their
    // classes to it.
    mrb_define_module(mrb, "FFI");
    ffi_file_init(mrb);
    ffi_file_watch_init(mrb);
    ffi_file_image_init(mrb);
    ffi_misc_init(mrb);
    ffi_literal_init(mrb);
    ffi_measure_init(mrb);
    ffi_parse_init(mrb);
    ffi_devices_init(mrb);
    ffi_extension_init(mrb);
    ffi_http_client_init(mrb);
    ffi_http_server_init(mrb);
    ffi_mrb_init(mrb);
    ffi_cptr_init(mrb);
    ffi_compiler_init(mrb);
    ffi_geometry_init(mrb);
    ffi_outputs_init(mrb);
    ffi_matrix_init(mrb);
    ffi_hash_keys_init(mrb);
    return 1;
}

}  // extern "C"
