#include "render/label_draw.h"

extern "C" void render_draw_label(render_context *, const label_draw_args *) {
    // Glyph drawing lives with the font atlas; until it is wired in, labels draw nothing.
}
