// FFI::Misc: the engine services the runtime needs every frame (logging, cvars, sizes).
// Its measurement methods are in ffi_measure.cpp.
#include <SDL.h>
#include <mruby.h>
#include <mruby/array.h>
#include <mruby/class.h>
#include <mruby/string.h>

#include <cstring>

#include "bindings/ffi.h"
#include "host/core/cvar.h"
#include "host/core/log.h"

namespace {

// The "z!" specs accept nil for the subsystem and the message. A nil subsystem is logged under
// "Game" and a nil message as an empty string. The level Integer is narrowed to uint32_t before it
// is written.
mrb_value misc_log(mrb_state *mrb, mrb_value) {
    const char *subsystem;
    mrb_int level;
    const char *message;
    mrb_get_args(mrb, "z!iz!", &subsystem, &level, &message);
    vlm_log_write(subsystem ? subsystem : "Game", static_cast<uint32_t>(level),
                  message ? message : "");
    return mrb_nil_value();
}

// Maps a type name to a code by table position: "string" is 1, "int" 2, "uint" 3, "float" 4 and
// "bool" 5. Anything else gives 0, which callers treat as unknown. The match is exact and
// case-sensitive, so "Int" gives 0.
int cvar_type_code(const char *name) {
    static const char *const names[] = {"string", "int", "uint", "float", "bool"};
    for (int i = 0; i < 5; ++i) {
        if (std::strcmp(name, names[i]) == 0) return i + 1;
    }
    return 0;
}

// The arguments come in the order name, description, type name, default text. An unknown type name
// logs an error and returns false without calling cvar_register. Otherwise the result is true when
// cvar_register returns nonzero.
mrb_value misc_cvar_register(mrb_state *mrb, mrb_value) {
    const char *name, *description, *type_name, *default_text;
    mrb_get_args(mrb, "zzzz", &name, &description, &type_name, &default_text);
    int type = cvar_type_code(type_name);
    if (!type) {
        log_error("Engine",
                  "Can't register cvar '%s' with unknown type '%s' (try 'string', 'int', 'uint', "
                  "'float', or 'bool').",
                  name, type_name);
        return mrb_false_value();
    }
    return mrb_bool_value(cvar_register(name, type, description, nullptr, default_text) != 0);
}

// When cvar_get hands back no slot, the result is nil. Otherwise the slot is read as the C type
// that matches the reported type code, and an unrecognised code also gives nil.
mrb_value misc_cvar_get(mrb_state *mrb, mrb_value) {
    const char *name;
    mrb_get_args(mrb, "z", &name);
    int type = 0;
    void *slot = cvar_get(name, &type, nullptr);
    if (!slot) return mrb_nil_value();
    switch (type) {
        // A string slot holds a char pointer, and a null pointer reads back as "".
        case CVAR_TYPE_STRING: {
            const char *text = *static_cast<char **>(slot);
            return mrb_str_new_cstr(mrb, text ? text : "");
        }
        case CVAR_TYPE_INT:
            return mrb_int_value(mrb, *static_cast<int32_t *>(slot));
        case CVAR_TYPE_UINT:
            return mrb_int_value(mrb, *static_cast<uint32_t *>(slot));
        case CVAR_TYPE_FLOAT:
            return mrb_float_value(mrb, *static_cast<float *>(slot));
        case CVAR_TYPE_BOOL:
            // A bool cvar lives in an int32_t slot, and any nonzero value reads as true.
            return mrb_bool_value(*static_cast<int32_t *>(slot) != 0);
        default:
            return mrb_nil_value();
    }
}

// The new value always arrives as text, so any conversion to the cvar's type happens inside
// cvar_set. Returns true when cvar_set reports nonzero.
mrb_value misc_cvar_set(mrb_state *mrb, mrb_value) {
    const char *name, *value;
    mrb_get_args(mrb, "zz", &name, &value);
    return mrb_bool_value(cvar_set(name, value) != 0);
}

mrb_value misc_cvar_islocked(mrb_state *mrb, mrb_value) {
    const char *name;
    mrb_get_args(mrb, "z", &name);
    return mrb_bool_value(cvar_islocked(name) != 0);
}

// Returns a new empty Array on every call.
mrb_value misc_device_size(mrb_state *mrb, mrb_value) { return mrb_ary_new(mrb); }

}  // namespace

// The six methods are instance methods of FFI::Misc. mrb_define_class_under returns the existing
// class when ffi_measure_init has already made it, so the two init functions can run in either
// order.
extern "C" void ffi_misc_init(mrb_state *mrb) {
    RClass *ffi = mrb_define_module(mrb, "FFI");
    RClass *c = mrb_define_class_under(mrb, ffi, "Misc", mrb->object_class);
    mrb_define_method(mrb, c, "log", misc_log, MRB_ARGS_REQ(3));
    mrb_define_method(mrb, c, "cvar_register", misc_cvar_register, MRB_ARGS_REQ(4));
    mrb_define_method(mrb, c, "cvar_get", misc_cvar_get, MRB_ARGS_REQ(1));
    mrb_define_method(mrb, c, "cvar_set", misc_cvar_set, MRB_ARGS_REQ(2));
    mrb_define_method(mrb, c, "cvar_islocked", misc_cvar_islocked, MRB_ARGS_REQ(1));
    mrb_define_method(mrb, c, "device_size", misc_device_size, MRB_ARGS_NONE());
}
