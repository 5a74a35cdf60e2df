#pragma once
// FFI::CPtr: an opaque engine pointer handed to Ruby (embedded server requests and such).
//
// Every kind of pointer is its own data type, so a pointer of one kind is never accepted
// where another kind is expected, and a pointer the engine has released is cleared from
// its object so that it cannot be used again.
#include <mruby.h>
#include <mruby/data.h>

extern "C" {

// The generic kind, for pointers that have no kind of their own.
mrb_value ffi_cptr_new(mrb_state *mrb, void *pointer);
// Sets the pointer of an FFI::CPtr of the generic kind (or one not yet set up); any other
// object is left alone.
void ffi_cptr_set(mrb_value object, void *pointer);
// The pointer of an FFI::CPtr of the generic kind; null for anything else.
void *ffi_cptr_get(mrb_state *mrb, mrb_value object);

// The same for a kind of the caller's own (a static mrb_data_type; its free function, if
// any, runs when the object is collected with a pointer still in it).
mrb_value ffi_cptr_new_kind(mrb_state *mrb, void *pointer, const mrb_data_type *kind);
void *ffi_cptr_get_kind(mrb_state *mrb, mrb_value object, const mrb_data_type *kind);
// Takes the pointer out: the object holds null from now on. Null for another kind, or the
// second time.
void *ffi_cptr_release(mrb_state *mrb, mrb_value object, const mrb_data_type *kind);

}  // extern "C"
