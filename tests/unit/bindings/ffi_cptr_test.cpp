// FFI::CPtr kinds: one kind is never taken for another, and a released pointer is gone.
#include "bindings/ffi_cptr.h"

#include <gtest/gtest.h>

#include "bindings/ffi.h"
#include "ruby_fixture.h"

namespace {

const mrb_data_type kRequestKind = {"Request", nullptr};
// Same name, different kind.
const mrb_data_type kOtherRequestKind = {"Request", nullptr};
const mrb_data_type kForeignType = {"SoundHandle", nullptr};

class FfiCptr : public RubyFixture {
  protected:
    void SetUp() override {
        RubyFixture::SetUp();
        ffi_cptr_init(mrb);
    }
};

TEST_F(FfiCptr, KindsAreNotInterchangeable) {
    int a = 1, b = 2;
    const mrb_value generic = ffi_cptr_new(mrb, &a);
    const mrb_value request = ffi_cptr_new_kind(mrb, &b, &kRequestKind);
    EXPECT_EQ(ffi_cptr_get(mrb, generic), &a);
    EXPECT_EQ(ffi_cptr_get(mrb, request), nullptr);
    EXPECT_EQ(ffi_cptr_get_kind(mrb, request, &kRequestKind), &b);
    EXPECT_EQ(ffi_cptr_get_kind(mrb, request, &kOtherRequestKind), nullptr);
    EXPECT_EQ(ffi_cptr_get_kind(mrb, generic, &kRequestKind), nullptr);
    EXPECT_EQ(ffi_cptr_get(mrb, mrb_fixnum_value(5)), nullptr);
    EXPECT_EQ(ffi_cptr_get(mrb, mrb_nil_value()), nullptr);

    // Setting never turns an object of another kind (or another data class) into a generic one.
    ffi_cptr_set(request, &a);
    EXPECT_EQ(ffi_cptr_get_kind(mrb, request, &kRequestKind), &b);
    RData *foreign = mrb_data_object_alloc(mrb, mrb->object_class, &b, &kForeignType);
    ffi_cptr_set(mrb_obj_value(foreign), &a);
    EXPECT_EQ(foreign->data, &b);
    EXPECT_EQ(foreign->type, &kForeignType);
    // FFI::CPtr.new gives a null pointer that can be filled.
    const mrb_value made = run("FFI::CPtr.new");
    EXPECT_EQ(ffi_cptr_get(mrb, made), nullptr);
    ffi_cptr_set(made, &a);
    EXPECT_EQ(ffi_cptr_get(mrb, made), &a);
}

TEST_F(FfiCptr, ReleasedPointersAreGone) {
    int a = 1;
    const mrb_value request = ffi_cptr_new_kind(mrb, &a, &kRequestKind);
    EXPECT_EQ(ffi_cptr_release(mrb, request, &kOtherRequestKind), nullptr);
    EXPECT_EQ(ffi_cptr_release(mrb, request, &kRequestKind), &a);
    EXPECT_EQ(ffi_cptr_release(mrb, request, &kRequestKind), nullptr);
    EXPECT_EQ(ffi_cptr_get_kind(mrb, request, &kRequestKind), nullptr);
}

}  // namespace
