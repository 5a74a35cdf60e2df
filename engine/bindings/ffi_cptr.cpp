// FFI::CPtr: a Ruby object wrapping one engine pointer it does not own.
#include "bindings/ffi_cptr.h"

#include <mruby.h>
#include <mruby/class.h>
#include <mruby/data.h>

#include "bindings/ffi.h"

namespace {

const mrb_data_type cptr_type = {"CPtr", nullptr};

mrb_value cptr_initialize(mrb_state *mrb, mrb_value self) {
    mrb_data_init(self, nullptr, &cptr_type);
    return self;
}

}  // namespace

extern "C" {

mrb_value ffi_cptr_new(mrb_state *mrb, void *pointer) {
    RClass *ffi = mrb_module_get(mrb, "FFI");
    RClass *klass = mrb_class_get_under(mrb, ffi, "CPtr");
    return mrb_obj_value(mrb_data_object_alloc(mrb, klass, pointer, &cptr_type));
}

void ffi_cptr_set(mrb_value object, void *pointer) {
    if (mrb_data_p(object)) mrb_data_init(object, pointer, &cptr_type);
}

void *ffi_cptr_get(mrb_state *mrb, mrb_value object) {
    if (!mrb_data_p(object)) return nullptr;
    return mrb_data_check_get_ptr(mrb, object, &cptr_type);
}

void ffi_cptr_init(mrb_state *mrb) {
    RClass *ffi = mrb_define_module(mrb, "FFI");
    RClass *cptr = mrb_define_class_under(mrb, ffi, "CPtr", mrb->object_class);
    MRB_SET_INSTANCE_TT(cptr, MRB_TT_DATA);
    mrb_define_method(mrb, cptr, "initialize", cptr_initialize, MRB_ARGS_NONE());
}

}  // extern "C"
