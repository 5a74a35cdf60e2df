// FFI::Misc#orvik_dlopen(name): loads "<name>.so" from the game (see dlopenfile) and calls
// its velmora_extension_init with the interpreter. Answers true once the extension has
// initialised, false when it cannot be loaded, lacks the entry point or reports failure.
//
// Loaded objects stay loaded for the rest of the run: the methods they registered point
// into them, and the interpreter outlives every frame.
#include "bindings/ffi_extension.h"

#include <mruby.h>
#include <mruby/class.h>

#include <memory>
#include <new>
#include <vector>

#include "bindings/ffi.h"
#include "host/core/log.h"
#include "host/package/native_extension.h"

namespace {

// Every extension loaded in this process. At exit only the records go: the objects stay
// loaded until the process is gone (methods registered by them may still be reached while
// the interpreter closes).
struct ForgetRecord {
    void operator()(dl_handle *handle) const { dlforgetfile(handle); }
};
std::vector<std::unique_ptr<dl_handle, ForgetRecord>> g_loaded;

mrb_value misc_orvik_dlopen(mrb_state *mrb, mrb_value) {
    const char *name;
    mrb_get_args(mrb, "z", &name);
    dl_handle *handle = dlopenfile(name);
    if (!handle) return mrb_false_value();
    auto init =
        reinterpret_cast<velmora_extension_init_fn>(dlsymfile(handle, VELMORA_EXTENSION_INIT));
    if (!init) {
        log_error("Engine", "Native extension '%s' has no %s entry point.", name,
                  VELMORA_EXTENSION_INIT);
        dlclosefile(handle);
        return mrb_false_value();
    }
    // The handle is kept and never closed from here on (see above). Nothing native is
    // held across the call, which may raise.
    try {
        g_loaded.emplace_back(handle);
    } catch (const std::bad_alloc &) {
        dlclosefile(handle);
        return mrb_false_value();
    }
    const int ok = init(mrb);
    if (!ok)
        log_error("Engine", "Native extension '%s' failed to initialise.", name);
    else
        log_info("Engine", "Native extension '%s' loaded.", name);
    return mrb_bool_value(ok != 0);
}

}  // namespace

extern "C" void ffi_extension_init(mrb_state *mrb) {
    RClass *ffi = mrb_define_module(mrb, "FFI");
    RClass *misc = mrb_define_class_under(mrb, ffi, "Misc", mrb->object_class);
    mrb_define_method(mrb, misc, "orvik_dlopen", misc_orvik_dlopen, MRB_ARGS_REQ(1));
}
