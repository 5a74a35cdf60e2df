// The frame's native packing of sprite and line elements (the walk of the render passes
// hands every element of a sprite or line collection here).
#include <mruby.h>

#include "host/frame_steps.h"
#include "render/pack_primitives.h"

extern "C" {

int frame_pack_sprite(ruby_host *host, threadstream *, mrb_value element) {
    if (!host || !host->mrb) return 0;
    threadstream_set_ffi_draw(host->ffi_draw);
    threadstream_pack_sprite_primitive(host->mrb, host->runtime, element);
    ruby_report_pending_exception(host->mrb);
    return 1;
}

int frame_pack_line(ruby_host *host, threadstream *, mrb_value element) {
    if (!host || !host->mrb) return 0;
    threadstream_set_ffi_draw(host->ffi_draw);
    threadstream_pack_line_primitive(host->mrb, host->runtime, element);
    ruby_report_pending_exception(host->mrb);
    return 1;
}

}  // extern "C"
