// FFI::Draw: the native drawing object the runtime and the grid pack render commands
// through. Only the grid command exists so far (the runtime sets the grid when it is
// created and on every reset); the primitive packers register their methods here when
// they land.
#include <mruby.h>
#include <mruby/class.h>

#include "bindings/ffi.h"
#include "host/frame_loop.h"
#include "render/threadstream.h"

namespace {

constexpr int32_t kCommandSetGrid = 7;

mrb_value draw_set_grid(mrb_state *mrb, mrb_value) {
    mrb_float origin_x, origin_y;
    mrb_int y_direction;
    mrb_get_args(mrb, "ffi", &origin_x, &origin_y, &y_direction);
    threadstream *scene = engine_current_scene();
    if (scene) {
        threadstream_pack_int(scene, kCommandSetGrid);
        threadstream_pack_float(scene, static_cast<float>(origin_x));
        threadstream_pack_float(scene, static_cast<float>(origin_y));
        threadstream_pack_int(scene, static_cast<int32_t>(y_direction));
    }
    return mrb_nil_value();
}

}  // namespace

extern "C" void ffi_draw_init(mrb_state *mrb, RClass *ffi) {
    RClass *draw = mrb_define_class_under(mrb, ffi, "Draw", mrb->object_class);
    mrb_define_method(mrb, draw, "set_grid", draw_set_grid, MRB_ARGS_REQ(3));
}
