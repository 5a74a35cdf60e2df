// FFI::File#load_image(path): an image file's pixels, as [pixels, width, height] where
// pixels is an Array of one Integer per pixel, 0xAABBGGRR (red in the low byte), row by
// row from the top: the same words a pixel array takes, so a game can copy an image into
// one. nil when the file is missing, cannot be decoded or is too large.
#include <mruby.h>
#include <mruby/array.h>
#include <mruby/class.h>

#include <cstdint>

#include "bindings/ffi.h"
#include "host/core/log.h"
#include "render/texture/image.h"

namespace {

// 4096 x 4096: an Array of that many Integers already takes 128 MiB.
constexpr int64_t kMaxPixels = 4096LL * 4096LL;

mrb_value file_load_image(mrb_state *mrb, mrb_value) {
    const char *path;
    mrb_get_args(mrb, "z", &path);
    int width = 0, height = 0;
    if (!load_image_only_dimensions(path, &width, &height) || width <= 0 || height <= 0) {
        return mrb_nil_value();
    }
    const int64_t count = static_cast<int64_t>(width) * height;
    if (count > kMaxPixels) {
        log_error("Engine", "load_image: '%s' is %dx%d, more than %lld pixels.", path, width,
                  height, static_cast<long long>(kMaxPixels));
        return mrb_nil_value();
    }
    // Every Ruby object is made before the decoded pixels exist; filling the Array below
    // cannot raise.
    const mrb_value pixels = mrb_ary_new_capa(mrb, static_cast<mrb_int>(count));
    const mrb_value result = mrb_ary_new_capa(mrb, 3);
    int w = 0, h = 0;
    unsigned char *rgba = load_image(path, &w, &h);
    if (!rgba) return mrb_nil_value();
    if (w != width || h != height) {  // the file changed between the two reads
        free_image(rgba);
        return mrb_nil_value();
    }
    mrb_value *slots = RARRAY_PTR(pixels);
    for (int64_t i = 0; i < count; ++i) {
        const unsigned char *p = rgba + i * 4;
        const uint32_t word = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
        slots[i] = mrb_fixnum_value(static_cast<mrb_int>(word));
    }
    ARY_SET_LEN(mrb_ary_ptr(pixels), static_cast<mrb_int>(count));
    free_image(rgba);
    mrb_ary_push(mrb, result, pixels);
    mrb_ary_push(mrb, result, mrb_fixnum_value(width));
    mrb_ary_push(mrb, result, mrb_fixnum_value(height));
    return result;
}

}  // namespace

extern "C" void ffi_file_image_init(mrb_state *mrb) {
    RClass *ffi = mrb_define_module(mrb, "FFI");
    RClass *file = mrb_define_class_under(mrb, ffi, "File", mrb->object_class);
    mrb_define_method(mrb, file, "load_image", file_load_image, MRB_ARGS_REQ(1));
}
