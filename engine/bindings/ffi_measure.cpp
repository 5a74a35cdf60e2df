// FFI::Misc measurement methods. They run on the simulation thread and measure through
// render/text/measure.h, which never touches the render thread's caches.
#include <mruby.h>
#include <mruby/array.h>
#include <mruby/class.h>

#include "bindings/ffi.h"
#include "render/text/font_atlas.h"
#include "render/text/measure.h"

namespace {

// calcstringbox(text, size_enum, font) -> [width, height] as Floats.
mrb_value misc_calcstringbox(mrb_state *mrb, mrb_value) {
    const char *text = nullptr;
    mrb_int size_enum = 0;
    const char *font = nullptr;
    mrb_get_args(mrb, "ziz", &text, &size_enum, &font);
    float w = 0, h = 0;
    const int pixel_size = fontatlas_label_pixel_size(static_cast<double>(size_enum));
    if (!measure_text(text, pixel_size, font, &w, &h)) {
        return mrb_nil_value();
    }
    mrb_value pair[2] = {mrb_float_value(mrb, w), mrb_float_value(mrb, h)};
    return mrb_ary_new_from_values(mrb, 2, pair);
}

// calcspritebox(path) -> [width, height] as Integers.
mrb_value misc_calcspritebox(mrb_state *mrb, mrb_value) {
    const char *path = nullptr;
    mrb_get_args(mrb, "z", &path);
    int w = 0, h = 0;
    measure_sprite(path, &w, &h);
    mrb_value pair[2] = {mrb_int_value(mrb, w), mrb_int_value(mrb, h)};
    return mrb_ary_new_from_values(mrb, 2, pair);
}

}  // namespace

extern "C" void ffi_measure_init(mrb_state *mrb) {
    RClass *ffi = mrb_define_module(mrb, "FFI");
    RClass *c = mrb_define_class_under(mrb, ffi, "Misc", mrb->object_class);
    mrb_define_method(mrb, c, "calcstringbox", misc_calcstringbox, MRB_ARGS_REQ(3));
    mrb_define_method(mrb, c, "calcspritebox", misc_calcspritebox, MRB_ARGS_REQ(1));
}
