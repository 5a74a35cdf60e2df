// Exported helpers for native extensions.
#include "host/ruby/vlm_api.h"

#include <mruby/class.h>
#include <mruby/data.h>
#include <mruby/error.h>
#include <mruby/string.h>

#include <cstring>

namespace {

// The name used in type errors: Ruby 2 era "Fixnum" for integers, as extensions expect.
mrb_value described_type(mrb_state *mrb, mrb_value value) {
    if (mrb_integer_p(value)) return mrb_str_new_lit(mrb, "Fixnum");
    if (mrb_symbol_p(value)) return mrb_str_new_lit(mrb, "Symbol");
    // Other immediate values are named by their to_s text: true gives "true", nil gives an empty
    // name.
    if (mrb_immediate_p(value)) return mrb_obj_as_string(mrb, value);
    return mrb_str_new_cstr(mrb, mrb_obj_classname(mrb, value));
}

// Builds a message such as "wrong argument type Fixnum (expected Float)" and raises it as
// TypeError; control does not return.
void raise_wrong_type(mrb_state *mrb, mrb_value value, mrb_value expected) {
    mrb_value text = mrb_str_new_lit(mrb, "wrong argument type ");
    mrb_str_cat_str(mrb, text, described_type(mrb, value));
    mrb_str_cat_lit(mrb, text, " (expected ");
    mrb_str_cat_str(mrb, text, expected);
    mrb_str_cat_lit(mrb, text, ")");
    mrb_exc_raise(mrb, mrb_exc_new_str(mrb, E_TYPE_ERROR, text));
}

}  // namespace

extern "C" {

void vlm_typecheck_float(mrb_state *mrb, mrb_value value) {
    // mrb_check_type raises TypeError when the value's type tag differs.
    mrb_check_type(mrb, value, MRB_TT_FLOAT);
}

void vlm_typecheck_int(mrb_state *mrb, mrb_value value) {
    mrb_check_type(mrb, value, MRB_TT_INTEGER);
}

void vlm_typecheck_bool(mrb_state *mrb, mrb_value value) {
    // nil is accepted alongside true and false.
    if (mrb_true_p(value) || mrb_false_p(value) || mrb_nil_p(value)) return;
    raise_wrong_type(mrb, value, mrb_str_new_lit(mrb, "true or false"));
}

void vlm_typecheck_aggregate(mrb_state *mrb, mrb_value value, RClass *expected_class,
                             const mrb_data_type *expected_type) {
    if (mrb_data_p(value)) {
        const mrb_data_type *type = DATA_TYPE(value);
        // Types match by their struct_name text, not by pointer, so a separately defined data type
        // with the same name passes; expected_class is only used for the message.
        if (type && expected_type && type->struct_name && expected_type->struct_name &&
            std::strcmp(type->struct_name, expected_type->struct_name) == 0) {
            return;
        }
    }
    // Without a class the message names the expected type as "?".
    mrb_value expected = expected_class ? mrb_str_new_cstr(mrb, mrb_class_name(mrb, expected_class))
                                        : mrb_str_new_lit(mrb, "?");
    raise_wrong_type(mrb, value, expected);
}

mrb_value vlm_float_value(mrb_state *mrb, double value) { return mrb_float_value(mrb, value); }

RClass *vlm_getruntime_error(mrb_state *mrb) { return mrb_exc_get(mrb, "RuntimeError"); }

RClass *vlm_getargument_error(mrb_state *mrb) { return mrb_exc_get(mrb, "ArgumentError"); }

void vlm_free_foreign_object(mrb_state *mrb, vlm_foreign_object *object) {
    if (!object) return;
    // The data is freed first, and only for the heap kind with owns_data set; other records leave
    // their data alone.
    if (object->kind == VLM_FOREIGN_KIND_HEAP && object->owns_data) mrb_free(mrb, object->data);
    mrb_free(mrb, object);
}

}  // extern "C"
