#pragma once
// Helpers for native extensions: type checks, values and errors on the engine's interpreter.
// Extensions receive the interpreter and call these instead of reaching into engine code.
#include <mruby.h>
#include <mruby/data.h>

#include <cstdint>

extern "C" {

// The record extensions and the engine share for foreign objects. kind 1 means `data`
// points at heap memory; with `owns_data` set the record owns it.
struct vlm_foreign_object {
    uint32_t kind;
    void *data;
    uint32_t owns_data;
};

enum { VLM_FOREIGN_KIND_HEAP = 1 };

// Each raises the interpreter's TypeError unless the value has the expected type.
void vlm_typecheck_float(mrb_state *mrb, mrb_value value);
void vlm_typecheck_int(mrb_state *mrb, mrb_value value);
void vlm_typecheck_bool(mrb_state *mrb, mrb_value value);  // true, false and nil pass
void vlm_typecheck_aggregate(mrb_state *mrb, mrb_value value, struct RClass *expected_class,
                             const mrb_data_type *expected_type);

mrb_value vlm_float_value(mrb_state *mrb, double value);
struct RClass *vlm_getruntime_error(mrb_state *mrb);
struct RClass *vlm_getargument_error(mrb_state *mrb);

// Frees a foreign-object record allocated with the interpreter's allocator (mrb_malloc),
// and its data first when it is heap data the record owns.
void vlm_free_foreign_object(mrb_state *mrb, struct vlm_foreign_object *object);

}  // extern "C"
