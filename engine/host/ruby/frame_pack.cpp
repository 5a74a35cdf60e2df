// The frame's native packing of sprite and line elements (the walk of the render passes
// hands every element of a sprite or line collection here).
#include <mruby.h>

#include "host/frame/frame_steps.h"
#include "render/pack/pack_primitives.h"

namespace {

// Packs one element with the host's drawing object in place, then reports anything the
// packing raised; 0 without an interpreter.
int pack_with(ruby_host *host, mrb_value element,
              void (*pack)(mrb_state *, mrb_value runtime, mrb_value value)) {
    if (!host || !host->mrb) return 0;
    threadstream_set_ffi_draw(host->ffi_draw);
    pack(host->mrb, host->runtime, element);
    ruby_report_pending_exception(host->mrb);
    return 1;
}

}  // namespace

extern "C" {

int frame_pack_sprite(ruby_host *host, threadstream *, mrb_value element) {
    return pack_with(host, element, threadstream_pack_sprite_primitive);
}

int frame_pack_line(ruby_host *host, threadstream *, mrb_value element) {
    return pack_with(host, element, threadstream_pack_line_primitive);
}

}  // extern "C"
