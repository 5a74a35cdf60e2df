#pragma once
// Native packers: turn sprite, line and triangle primitives (Hashes, open and strict
// entities, plain objects) into scene-stream records without running Ruby code per
// attribute. All of them pack into the simulation thread's current scene stream; without
// one, or when it has failed, they do nothing.
//
// Record layouts (after the command id):
//   sprite 2:    buf path, f x, f y, f z(0), f w, f h, f angle_x(0), f angle_y(0), f angle,
//                i r, i g, i b, i a, f tile_x, f tile_y, f tile_w, f tile_h, f source_x,
//                f source_y, f source_w, f source_h, i flip_h, i flip_v, f anchor_x,
//                f anchor_y, i blendmode, i texture scale
//   line 4:      f x, f y, f z(0), f x2, f y2, i r, i g, i b, i a, i blendmode
//   triangle 17: f x, f y, i z(0), f x2, f y2, i z, f x3, f y3, i z, i r, i g, i b, i a,
//                buf path (absent: untextured), f source_x, f source_y, f source_x2,
//                f source_y2, f source_x3, f source_y3, i blendmode, i texture scale
#include <mruby.h>

#include "render/pack/texture_atlas.h"
#include "render/stream/threadstream.h"

extern "C" {

// The attribute values of a sprite, in the order of the sprite record.
enum sprite_attribute {
    SPRITE_PATH,
    SPRITE_X,
    SPRITE_Y,
    SPRITE_W,
    SPRITE_H,
    SPRITE_ANGLE,
    SPRITE_R,
    SPRITE_G,
    SPRITE_B,
    SPRITE_A,
    SPRITE_TILE_X,
    SPRITE_TILE_Y,
    SPRITE_TILE_W,
    SPRITE_TILE_H,
    SPRITE_SOURCE_X,
    SPRITE_SOURCE_Y,
    SPRITE_SOURCE_W,
    SPRITE_SOURCE_H,
    SPRITE_FLIP_HORIZONTALLY,
    SPRITE_FLIP_VERTICALLY,
    SPRITE_ANGLE_ANCHOR_X,
    SPRITE_ANGLE_ANCHOR_Y,
    SPRITE_BLENDMODE,
    SPRITE_ATTRIBUTE_COUNT
};

// The attribute values of a triangle (solid or textured).
enum triangle_attribute {
    TRIANGLE_X,
    TRIANGLE_Y,
    TRIANGLE_X2,
    TRIANGLE_Y2,
    TRIANGLE_X3,
    TRIANGLE_Y3,
    TRIANGLE_R,
    TRIANGLE_G,
    TRIANGLE_B,
    TRIANGLE_A,
    TRIANGLE_PATH,
    TRIANGLE_SOURCE_X,
    TRIANGLE_SOURCE_Y,
    TRIANGLE_SOURCE_X2,
    TRIANGLE_SOURCE_Y2,
    TRIANGLE_SOURCE_X3,
    TRIANGLE_SOURCE_Y3,
    TRIANGLE_BLENDMODE,
    TRIANGLE_ATTRIBUTE_COUNT
};

// Interns the attribute names (methods, Hash keys, instance variables) the packers use.
// Runs once per interpreter before the first frame (packers called with an interpreter
// they have not seen run it themselves).
void threadstream_ruby_init(mrb_state *mrb);

// The alpha rule shared by every drawing method with an alpha argument: 1 when a
// primitive with this alpha is not drawn at all (given, and zero, fractional below one,
// or not a number). nil means opaque and draws.
int threadstream_alpha_skips(mrb_value alpha);

// Packs one sprite record. `atlas` is the texture-atlas entry for the path, or null to
// look it up (String paths only). Returns 0 when the stream failed, 1 otherwise
// (including when the alpha rule skipped the sprite).
int threadstream_pack_sprite(threadstream *stream, const texture_atlas_value *atlas,
                             int32_t scale_percent, mrb_state *mrb,
                             const mrb_value attributes[SPRITE_ATTRIBUTE_COUNT]);

// Packs one triangle record. `textured_default` chooses what a nil path means: 1 the
// "pixel" texture (sprite triangles), 0 untextured geometry (solid triangles). Colour
// channels default to 255 for textured and to 0 (alpha 255) for untextured triangles.
int threadstream_pack_triangle_values(threadstream *stream, int32_t scale_percent, mrb_state *mrb,
                                      const mrb_value attributes[TRIANGLE_ATTRIBUTE_COUNT],
                                      int textured_default);

// Packs one line record; with y2 nil the end point is (x + w, y + h), nil counting as 0.
int threadstream_pack_line(threadstream *stream, mrb_state *mrb, mrb_value x, mrb_value y,
                           mrb_value w, mrb_value h, mrb_value x2, mrb_value y2, mrb_value r,
                           mrb_value g, mrb_value b, mrb_value a, mrb_value blendmode);

// Readers of one primitive form each. The sprite readers pack a triangle instead when the
// primitive is one (a non-nil source_x3, or nil w and h with an x3).
void threadstream_pack_sprite_hash(mrb_state *mrb, mrb_value hash);
void threadstream_pack_sprite_strict_entity(mrb_state *mrb, mrb_value entity);
// Calls draw_override(ffi_draw) instead when the object answers it.
void threadstream_pack_sprite_object(mrb_state *mrb, mrb_value object);
void threadstream_pack_line_hash(mrb_state *mrb, mrb_value hash);
void threadstream_pack_line_object(mrb_state *mrb, mrb_value object);

// Entry points for one element of a sprite or line collection: nil packs nothing, Hashes,
// entities and objects are packed natively, Arrays go through the runtime's draw_sprite
// and draw_line. Exceptions raised by Ruby code on the way stay pending on the
// interpreter when there is no Ruby caller; the caller reports them.
void threadstream_pack_sprite_primitive(mrb_state *mrb, mrb_value runtime, mrb_value value);
void threadstream_pack_line_primitive(mrb_state *mrb, mrb_value runtime, mrb_value value);

// The texture-atlas entry of a sprite path value. Only a String path can be found (its
// text up to the first zero byte); Symbols, nil and other values never are.
void get_texture_atlas_value(texture_atlas_value *out, void *unused, mrb_value path);

// The FFI::Draw instance draw_override receives (registered by the binding).
void threadstream_set_ffi_draw(mrb_value ffi_draw);

}  // extern "C"
