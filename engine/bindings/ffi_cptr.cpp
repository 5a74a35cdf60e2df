// FFI::CPtr: a Ruby object wrapping one engine pointer, of one kind.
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

RClass *cptr_class(mrb_state *mrb) {
    return mrb_class_get_under(mrb, mrb_module_get(mrb, "FFI"), "CPtr");
}

// Kinds are told apart by their data type's address, never by name: two kinds that happen
// to share a name are still two kinds.
bool is_kind(mrb_value object, const mrb_data_type *kind) {
    return mrb_data_p(object) && DATA_TYPE(object) == kind;
}

}  // namespace

extern "C" {

mrb_value ffi_cptr_new_kind(mrb_state *mrb, void *pointer, const mrb_data_type *kind) {
    return mrb_obj_value(mrb_data_object_alloc(mrb, cptr_class(mrb), pointer, kind));
}

void *ffi_cptr_get_kind(mrb_state *, mrb_value object, const mrb_data_type *kind) {
    return is_kind(object, kind) ? DATA_PTR(object) : nullptr;
}

void *ffi_cptr_release(mrb_state *, mrb_value object, const mrb_data_type *kind) {
    if (!is_kind(object, kind)) return nullptr;
    void *pointer = DATA_PTR(object);
    DATA_PTR(object) = nullptr;
    return pointer;
}

mrb_value ffi_cptr_new(mrb_state *mrb, void *pointer) {
    return ffi_cptr_new_kind(mrb, pointer, &cptr_type);
}

void ffi_cptr_set(mrb_value object, void *pointer) {
    if (!mrb_data_p(object)) return;
    if (DATA_TYPE(object) != &cptr_type && DATA_TYPE(object) != nullptr) return;
    mrb_data_init(object, pointer, &cptr_type);
}

void *ffi_cptr_get(mrb_state *mrb, mrb_value object) {
    return ffi_cptr_get_kind(mrb, object, &cptr_type);
}

void ffi_cptr_init(mrb_state *mrb) {
    RClass *ffi = mrb_define_module(mrb, "FFI");
    RClass *cptr = mrb_define_class_under(mrb, ffi, "CPtr", mrb->object_class);
    MRB_SET_INSTANCE_TT(cptr, MRB_TT_DATA);
    mrb_define_method(mrb, cptr, "initialize", cptr_initialize, MRB_ARGS_NONE());
}

}  // extern "C"
