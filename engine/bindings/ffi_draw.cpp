// FFI::Draw: the native drawing object. The framework's drawing methods and the grid call
// it with primitive attributes already extracted; every method packs one record into the
// current scene stream (nothing without one) and returns nil.
#include <mruby.h>
#include <mruby/array.h>
#include <mruby/class.h>
#include <mruby/hash.h>
#include <mruby/string.h>

#include <cstring>

#include "bindings/ffi.h"
#include "render/pack/pack_primitives.h"
#include "render/pack/pixel_array.h"
#include "render/render_context.h"
#include "render/stream/current_scene.h"
#include "render/stream/scene_command.h"
#include "render/stream/threadstream_ruby.h"

namespace {

// Every packer goes through this, so a scene stream that has failed is treated like no stream at
// all and each drawing method becomes a no-op that still returns nil.
threadstream *scene() {
    threadstream *stream = engine_current_scene();
    return stream && !stream->failed ? stream : nullptr;
}

// Falls back to 100 when there is no render context; only the sprite and triangle packers take
// this value.
int32_t scale_percent() {
    render_context *context = engine_render_context();
    return context ? context->scale_percent : 100;
}

// Solid (1), border (5) and line (4) share one record: x, y, z, then a size (w, h) or an
// end point (x2, y2), r, g, b, a, blend mode. The line alone stores its z as a float.
void pack_shape(int32_t id, const mrb_value *v, mrb_value blendmode) {
    // The alpha test runs before the command id is packed, so a record the alpha test drops leaves
    // nothing half-written in the stream.
    threadstream *s = scene();
    if (!s || threadstream_alpha_skips(v[7])) return;
    threadstream_pack_int(s, id);
    threadstream_pack_ruby_float(s, v[0]);
    threadstream_pack_ruby_float(s, v[1]);
    // The line record alone carries its z as a float; the solid and border records carry an int,
    // so a reader must pick the z width by the command id.
    if (id == SCENE_CMD_LINE)
        threadstream_pack_float(s, 0.0f);  // z
    else
        threadstream_pack_int(s, 0);  // z
    threadstream_pack_ruby_float(s, v[2]);
    threadstream_pack_ruby_float(s, v[3]);
    threadstream_pack_ruby_int(s, v[4]);
    threadstream_pack_ruby_int(s, v[5]);
    threadstream_pack_ruby_int(s, v[6]);
    // Alpha and blend mode go through the defaulting form with 255 and 1 as the defaults, which is
    // how the eight-argument forms get blend mode 1 from their nil ninth slot.
    threadstream_pack_ruby_int_or_default(s, v[7], 255);
    threadstream_pack_ruby_int_or_default(s, blendmode, 1);
}

// draw_solid, draw_border and draw_line take the eight values; their `_2` forms add the
// blend mode as a ninth argument.
template <int32_t Id, bool WithBlend>
mrb_value draw_shape(mrb_state *mrb, mrb_value) {
    // The ninth slot starts as nil so the forms without a blend mode can share pack_shape with
    // those that have one.
    mrb_value v[9];
    v[8] = mrb_nil_value();
    // The format is picked at compile time: nine objects for the `_2` forms, eight otherwise,
    // matching the MRB_ARGS_REQ counts in the method table.
    if constexpr (WithBlend) {
        mrb_get_args(mrb, "ooooooooo", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                     &v[8]);
    } else {
        mrb_get_args(mrb, "oooooooo", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
    }
    pack_shape(Id, v, v[8]);
    return mrb_nil_value();
}

// x, y, text, size_enum, alignment_enum, r, g, b, a, font, vertical alignment, blendmode.
// Read in full before anything is packed: a bad font raises before the record starts.
mrb_value pack_label(mrb_state *mrb, int variant) {
    mrb_value x, y, text, size, align, r, g, b, a, font;
    mrb_value valign = mrb_nil_value(), blend = mrb_nil_value();
    // Variant 1 reads 10 arguments, 2 adds the vertical alignment (11) and 3 adds the blend mode
    // (12); whatever is not read stays nil and packs its default of 2 or 1.
    if (variant == 1) {
        // The "S" specifier makes the text a String, which the mrb_str_ptr call further down
        // relies on.
        mrb_get_args(mrb, "ooSooooooo", &x, &y, &text, &size, &align, &r, &g, &b, &a, &font);
    } else if (variant == 2) {
        mrb_get_args(mrb, "ooSoooooooo", &x, &y, &text, &size, &align, &r, &g, &b, &a, &font,
                     &valign);
    } else {
        mrb_get_args(mrb, "ooSooooooooo", &x, &y, &text, &size, &align, &r, &g, &b, &a, &font,
                     &valign, &blend);
    }
    // The font is checked before the scene is looked up, so a wrong font type raises even when
    // there is no stream to draw into.
    if (!mrb_nil_p(font) && !mrb_string_p(font)) {
        mrb_raisef(mrb, E_TYPE_ERROR, "label font must be a String or nil, not %C",
                   mrb_obj_class(mrb, font));
    }
    threadstream *s = scene();
    if (!s || threadstream_alpha_skips(a)) return mrb_nil_value();
    threadstream_pack_int(s, SCENE_CMD_LABEL);
    threadstream_pack_ruby_float(s, x);
    threadstream_pack_ruby_float(s, y);
    threadstream_pack_int(s, 0);  // z
    threadstream_pack_ruby_string(s, mrb_str_ptr(text));
    // A nil font is packed as a null string.
    threadstream_pack_ruby_string(s, mrb_nil_p(font) ? nullptr : mrb_str_ptr(font));
    threadstream_pack_ruby_float(s, size);
    threadstream_pack_ruby_int(s, align);
    threadstream_pack_ruby_int(s, r);
    threadstream_pack_ruby_int(s, g);
    threadstream_pack_ruby_int(s, b);
    threadstream_pack_ruby_int_or_default(s, a, 255);
    threadstream_pack_ruby_int_or_default(s, valign, 2);
    threadstream_pack_ruby_int_or_default(s, blend, 1);
    return mrb_nil_value();
}

mrb_value draw_label(mrb_state *mrb, mrb_value) { return pack_label(mrb, 1); }
mrb_value draw_label_2(mrb_state *mrb, mrb_value) { return pack_label(mrb, 2); }
mrb_value draw_label_3(mrb_state *mrb, mrb_value) { return pack_label(mrb, 3); }

// The draw object is registered with the stream before the sprite is packed; any attribute the
// caller did not give reaches the packer as nil.
void pack_sprite_values(mrb_state *mrb, mrb_value self, const mrb_value *values) {
    threadstream *s = scene();
    if (!s) return;
    threadstream_set_ffi_draw(self);
    threadstream_pack_sprite(s, nullptr, scale_percent(), mrb, values);
}

// Every attribute slot starts as nil, so each sprite form reads only the slots it names and leaves
// the rest for the packer's defaults.
void sprite_defaults_array(mrb_value *out) {
    for (int i = 0; i < SPRITE_ATTRIBUTE_COUNT; ++i) out[i] = mrb_nil_value();
}

mrb_value draw_sprite(mrb_state *mrb, mrb_value self) {
    mrb_value v[SPRITE_ATTRIBUTE_COUNT];
    sprite_defaults_array(v);
    // The shortest form: position, size and a path that must be a String.
    mrb_get_args(mrb, "ooooS", &v[SPRITE_X], &v[SPRITE_Y], &v[SPRITE_W], &v[SPRITE_H],
                 &v[SPRITE_PATH]);
    pack_sprite_values(mrb, self, v);
    return mrb_nil_value();
}

mrb_value draw_sprite_2(mrb_state *mrb, mrb_value self) {
    mrb_value v[SPRITE_ATTRIBUTE_COUNT];
    sprite_defaults_array(v);
    mrb_get_args(mrb, "ooooSoo", &v[SPRITE_X], &v[SPRITE_Y], &v[SPRITE_W], &v[SPRITE_H],
                 &v[SPRITE_PATH], &v[SPRITE_ANGLE], &v[SPRITE_A]);
    pack_sprite_values(mrb, self, v);
    return mrb_nil_value();
}

// draw_sprite_3 and draw_sprite_4 (with blendmode).
mrb_value pack_sprite_full(mrb_state *mrb, mrb_value self, bool with_blendmode) {
    mrb_value v[SPRITE_ATTRIBUTE_COUNT];
    sprite_defaults_array(v);
    // The two flip flags are read as C booleans by "b" and turned back into Ruby booleans, because
    // the attribute array holds only Ruby values.
    mrb_bool flip_h = FALSE, flip_v = FALSE;
    // The two formats differ only by a trailing "o" (22 against 23 arguments); without it the last
    // pointer is not filled and the blend mode slot stays nil.
    const char *format = with_blendmode ? "ooooSooooooooobbooooooo" : "ooooSooooooooobboooooo";
    mrb_get_args(mrb, format, &v[SPRITE_X], &v[SPRITE_Y], &v[SPRITE_W], &v[SPRITE_H],
                 &v[SPRITE_PATH], &v[SPRITE_ANGLE], &v[SPRITE_A], &v[SPRITE_R], &v[SPRITE_G],
                 &v[SPRITE_B], &v[SPRITE_TILE_X], &v[SPRITE_TILE_Y], &v[SPRITE_TILE_W],
                 &v[SPRITE_TILE_H], &flip_h, &flip_v, &v[SPRITE_ANGLE_ANCHOR_X],
                 &v[SPRITE_ANGLE_ANCHOR_Y], &v[SPRITE_SOURCE_X], &v[SPRITE_SOURCE_Y],
                 &v[SPRITE_SOURCE_W], &v[SPRITE_SOURCE_H], &v[SPRITE_BLENDMODE]);
    v[SPRITE_FLIP_HORIZONTALLY] = mrb_bool_value(flip_h);
    v[SPRITE_FLIP_VERTICALLY] = mrb_bool_value(flip_v);
    pack_sprite_values(mrb, self, v);
    return mrb_nil_value();
}

mrb_value draw_sprite_3(mrb_state *mrb, mrb_value self) {
    return pack_sprite_full(mrb, self, false);
}
mrb_value draw_sprite_4(mrb_state *mrb, mrb_value self) {
    return pack_sprite_full(mrb, self, true);
}

// Unlike the other sprite forms this one checks no stream here: the Hash goes to the hash packer,
// which is not handed a stream.
mrb_value draw_sprite_hash(mrb_state *mrb, mrb_value self) {
    mrb_value hash;
    mrb_get_args(mrb, "H", &hash);
    threadstream_set_ffi_draw(self);
    threadstream_pack_sprite_hash(mrb, hash);
    return mrb_nil_value();
}

// x, y, x2, y2, x3, y3, r, g, b, a, path, source_x, source_y, source_x2, source_y2,
// source_x3, source_y3, blendmode_enum: the argument order is the triangle_attribute order.
// A nil path draws untextured geometry, which is what a solid triangle is.
mrb_value draw_triangle(mrb_state *mrb, mrb_value) {
    // Eighteen objects, one per triangle attribute in their stored order, read straight into the
    // array the triangle packer takes.
    mrb_value t[TRIANGLE_ATTRIBUTE_COUNT];
    mrb_get_args(mrb, "oooooooooooooooooo", &t[0], &t[1], &t[2], &t[3], &t[4], &t[5], &t[6], &t[7],
                 &t[8], &t[9], &t[10], &t[11], &t[12], &t[13], &t[14], &t[15], &t[16], &t[17]);
    threadstream *s = scene();
    if (s) threadstream_pack_triangle_values(s, scale_percent(), mrb, t, 0);
    return mrb_nil_value();
}

// path, x, y, w, h, angle (the chroma-key tolerance), a, r, g, b, and twelve sprite
// attributes that a screenshot has no use for.
mrb_value draw_screenshot(mrb_state *mrb, mrb_value) {
    // Ten arguments are used and up to twelve more are accepted and dropped; 23 arguments gives 13
    // extras and raises "given 23, expected 10..22".
    mrb_value path, x, y, w, h, angle, a, r, g, b;
    const mrb_value *rest = nullptr;
    mrb_int rest_count = 0;
    mrb_get_args(mrb, "Sooooooooo*", &path, &x, &y, &w, &h, &angle, &a, &r, &g, &b, &rest,
                 &rest_count);
    if (rest_count > 12) {
        mrb_raisef(mrb, E_ARGUMENT_ERROR, "wrong number of arguments (given %i, expected 10..22)",
                   rest_count + 10);
    }
    threadstream *s = scene();
    if (!s) return mrb_nil_value();
    // The record order differs from the argument order: alpha is packed last, after r, g and b,
    // though it is read before them.
    threadstream_pack_int(s, SCENE_CMD_SCREENSHOT);
    threadstream_pack_ruby_string(s, mrb_str_ptr(path));
    threadstream_pack_ruby_float(s, x);
    threadstream_pack_ruby_float(s, y);
    threadstream_pack_ruby_float(s, w);
    threadstream_pack_ruby_float(s, h);
    threadstream_pack_ruby_int(s, angle);
    threadstream_pack_ruby_int(s, r);
    threadstream_pack_ruby_int(s, g);
    threadstream_pack_ruby_int(s, b);
    threadstream_pack_ruby_int(s, a);
    return mrb_nil_value();
}

mrb_value set_grid(mrb_state *mrb, mrb_value) {
    // Origin is packed as floats and the y direction is cut to 32 bits.
    mrb_float origin_x, origin_y;
    mrb_int y_direction;
    mrb_get_args(mrb, "ffi", &origin_x, &origin_y, &y_direction);
    if (threadstream *s = scene()) {
        threadstream_pack_int(s, SCENE_CMD_SET_GRID);
        threadstream_pack_float(s, static_cast<float>(origin_x));
        threadstream_pack_float(s, static_cast<float>(origin_y));
        threadstream_pack_int(s, static_cast<int32_t>(y_direction));
    }
    return mrb_nil_value();
}

// One command carrying one text.
mrb_value pack_text_command(int32_t id, const char *text) {
    if (threadstream *s = scene()) {
        threadstream_pack_int(s, id);
        threadstream_pack_string(s, text);
    }
    return mrb_nil_value();
}

mrb_value unload_sprite(mrb_state *mrb, mrb_value) {
    const char *path;
    mrb_get_args(mrb, "z", &path);
    return pack_text_command(SCENE_CMD_UNLOAD_SPRITE, path);
}

mrb_value set_system_cursor(mrb_state *mrb, mrb_value) {
    const char *name;
    mrb_get_args(mrb, "z", &name);
    return pack_text_command(SCENE_CMD_SYSTEM_CURSOR, name);
}

mrb_value openurl(mrb_state *mrb, mrb_value) {
    const char *url;
    mrb_get_args(mrb, "z", &url);
    return pack_text_command(SCENE_CMD_OPEN_URL, url);
}

mrb_value set_cursor(mrb_state *mrb, mrb_value) {
    const char *path = nullptr;
    mrb_int hot_x, hot_y;
    // "z!" lets the path be nil, which reaches the stream as a null string.
    mrb_get_args(mrb, "z!ii", &path, &hot_x, &hot_y);
    if (threadstream *s = scene()) {
        threadstream_pack_int(s, SCENE_CMD_CURSOR_IMAGE);
        threadstream_pack_string(s, path);  // null packs the absent marker
        threadstream_pack_int(s, static_cast<int32_t>(hot_x));
        threadstream_pack_int(s, static_cast<int32_t>(hot_y));
    }
    return mrb_nil_value();
}

// "b" takes the truthiness of any value, so the flag is packed as 1 or 0.
mrb_value pack_flag_command(mrb_state *mrb, int32_t id) {
    mrb_bool flag = FALSE;
    mrb_get_args(mrb, "b", &flag);
    if (threadstream *s = scene()) {
        threadstream_pack_int(s, id);
        threadstream_pack_int(s, flag ? 1 : 0);
    }
    return mrb_nil_value();
}

mrb_value toggle_cursor(mrb_state *mrb, mrb_value) {
    return pack_flag_command(mrb, SCENE_CMD_CURSOR_VISIBILITY);
}

mrb_value toggle_fullscreen(mrb_state *mrb, mrb_value) {
    return pack_flag_command(mrb, SCENE_CMD_FULLSCREEN);
}

mrb_value set_mouse_grab(mrb_state *mrb, mrb_value) {
    mrb_int mode;
    mrb_get_args(mrb, "i", &mode);
    if (threadstream *s = scene()) {
        threadstream_pack_int(s, SCENE_CMD_MOUSE_GRAB);
        // Only the low 32 bits of the mode are kept: -1 packs as -1, and 2^32 + 3 packs as 3.
        threadstream_pack_int(s, static_cast<int32_t>(static_cast<uint64_t>(mode) & 0xffffffffu));
    }
    return mrb_nil_value();
}

// name, width, height, pixels: one 32-bit word per pixel, 0xAABBGGRR (red in the low
// byte), row by row from the top. Written straight into the stream: no copy is made.
mrb_value upload_pixel_array(mrb_state *mrb, mrb_value) {
    mrb_value name, pixels;
    mrb_int width, height;
    mrb_get_args(mrb, "SiiA", &name, &width, &height, &pixels);
    // Both sides are required to be positive and at most the maximum side before they are
    // multiplied.
    if (width <= 0 || height <= 0 || width > PIXEL_ARRAY_MAX_SIDE ||
        height > PIXEL_ARRAY_MAX_SIDE) {
        mrb_raisef(mrb, E_ARGUMENT_ERROR, "pixel array size %ix%i is out of range", width, height);
    }
    const mrb_int count = width * height;
    // The array must hold exactly width times height elements; for 2x3 that is 6.
    if (RARRAY_LEN(pixels) != count) {
        mrb_raisef(mrb, E_ARGUMENT_ERROR, "pixel array holds %i pixels, %ix%i needs %i",
                   RARRAY_LEN(pixels), width, height, count);
    }
    threadstream *s = scene();
    if (!s) return mrb_nil_value();
    // Converted straight into the stream: no copy of the pixels is made.
    uint8_t *at =
        pixel_array_record_begin(s, RSTRING_PTR(name), static_cast<uint32_t>(RSTRING_LEN(name)),
                                 static_cast<int32_t>(width), static_cast<int32_t>(height));
    // A null start means the record could not be begun, and nothing is written.
    if (!at) return mrb_nil_value();
    const mrb_value *values = RARRAY_PTR(pixels);
    for (mrb_int i = 0; i < count; ++i) {
        // Each element is converted with 0 as the fallback and copied as 4 bytes in native byte
        // order; memcpy writes into the stream without needing the address to be aligned.
        const uint32_t word = static_cast<uint32_t>(threadstream_ruby_to_int(values[i], 0));
        std::memcpy(at + i * 4, &word, 4);
    }
    return mrb_nil_value();
}

}  // namespace

extern "C" void ffi_draw_init(mrb_state *mrb) {
    // The stream's Ruby support is set up before any method that packs Ruby values is defined.
    threadstream_ruby_init(mrb);
    RClass *ffi = mrb_define_module(mrb, "FFI");
    RClass *draw = mrb_define_class_under(mrb, ffi, "Draw", mrb->object_class);
    struct Method {
        const char *name;
        mrb_func_t func;
        mrb_aspec aspec;
    };
    // The required counts match each method's format string; draw_screenshot is declared with any
    // count because it checks its own extra arguments.
    const Method methods[] = {
        {"draw_solid", draw_shape<SCENE_CMD_SOLID, false>, MRB_ARGS_REQ(8)},
        {"draw_solid_2", draw_shape<SCENE_CMD_SOLID, true>, MRB_ARGS_REQ(9)},
        {"draw_border", draw_shape<SCENE_CMD_BORDER, false>, MRB_ARGS_REQ(8)},
        {"draw_border_2", draw_shape<SCENE_CMD_BORDER, true>, MRB_ARGS_REQ(9)},
        {"draw_line", draw_shape<SCENE_CMD_LINE, false>, MRB_ARGS_REQ(8)},
        {"draw_line_2", draw_shape<SCENE_CMD_LINE, true>, MRB_ARGS_REQ(9)},
        {"draw_label", draw_label, MRB_ARGS_REQ(10)},
        {"draw_label_2", draw_label_2, MRB_ARGS_REQ(11)},
        {"draw_label_3", draw_label_3, MRB_ARGS_REQ(12)},
        {"draw_sprite", draw_sprite, MRB_ARGS_REQ(5)},
        {"draw_sprite_2", draw_sprite_2, MRB_ARGS_REQ(7)},
        {"draw_sprite_3", draw_sprite_3, MRB_ARGS_REQ(22)},
        {"draw_sprite_4", draw_sprite_4, MRB_ARGS_REQ(23)},
        {"draw_sprite_hash", draw_sprite_hash, MRB_ARGS_REQ(1)},
        {"draw_triangle", draw_triangle, MRB_ARGS_REQ(18)},
        {"draw_screenshot", draw_screenshot, MRB_ARGS_ANY()},
        {"set_grid", set_grid, MRB_ARGS_REQ(3)},
        {"unload_sprite", unload_sprite, MRB_ARGS_REQ(1)},
        {"set_cursor", set_cursor, MRB_ARGS_REQ(3)},
        {"set_system_cursor", set_system_cursor, MRB_ARGS_REQ(1)},
        {"toggle_cursor", toggle_cursor, MRB_ARGS_REQ(1)},
        {"toggle_fullscreen", toggle_fullscreen, MRB_ARGS_REQ(1)},
        {"set_mouse_grab", set_mouse_grab, MRB_ARGS_REQ(1)},
        {"openurl", openurl, MRB_ARGS_REQ(1)},
        {"upload_pixel_array", upload_pixel_array, MRB_ARGS_REQ(4)},
    };
    for (const Method &m : methods) mrb_define_method(mrb, draw, m.name, m.func, m.aspec);
}
