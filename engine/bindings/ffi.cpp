// FFI module registration.
#include "bindings/ffi.h"

#include <mruby.h>
#include <mruby/class.h>

#include "bindings/ffi_measure.h"
#include "bindings/ffi_outputs.h"

namespace {

render_context *g_context = nullptr;
ruby_host *g_host = nullptr;

}  // namespace

extern "C" {

render_context *ffi_render_context(void) { return g_context; }
ruby_host *ffi_host(void) { return g_host; }

int ffi_init(mrb_state *mrb, render_context *context, ruby_host *host) {
    if (!mrb) return 0;
    g_context = context;
    g_host = host;
    RClass *ffi = mrb_define_module(mrb, "FFI");
    ffi_file_init(mrb, ffi);
    ffi_misc_init(mrb, ffi);
    ffi_measure_init(mrb, ffi);
    ffi_mrb_init(mrb, ffi);
    ffi_cptr_init(mrb, ffi);
    ffi_init_fn(mrb);
    ffi_init_outputs(mrb);
    ffi_init_array(mrb);
    ffi_define_array_value(mrb);
    return 1;
}

}  // extern "C"
