// Native sprite, line and triangle packers. Sprites and lines are the bulk of a frame, so
// these read attributes with interned keys and write straight into the scene stream:
// no Ruby method runs for a Hash or an entity, and nothing is allocated per primitive.
#include "render/pack/pack_primitives.h"

#include <mruby/array.h>
#include <mruby/class.h>
#include <mruby/hash.h>
#include <mruby/string.h>
#include <mruby/variable.h>

#include <cmath>
#include <cstring>

#include "render/pack/ruby_cache.h"
#include "render/render_context.h"
#include "render/stream/current_scene.h"
#include "render/stream/scene_command.h"
#include "render/stream/threadstream_ruby.h"

namespace {

// Fallback path for a sprite or triangle whose path is neither a String nor a Symbol (and, for
// triangles packed with textured_default zero, not nil either); the length 5 packed with it in
// resolve_path must match this text.
constexpr const char *kPixelPath = "pixel";

// Attribute names in sprite-record order, then the extra names lines and triangles read.
const char *const kSpriteNames[SPRITE_ATTRIBUTE_COUNT] = {"path",
                                                          "x",
                                                          "y",
                                                          "w",
                                                          "h",
                                                          "angle",
                                                          "r",
                                                          "g",
                                                          "b",
                                                          "a",
                                                          "tile_x",
                                                          "tile_y",
                                                          "tile_w",
                                                          "tile_h",
                                                          "source_x",
                                                          "source_y",
                                                          "source_w",
                                                          "source_h",
                                                          "flip_horizontally",
                                                          "flip_vertically",
                                                          "angle_anchor_x",
                                                          "angle_anchor_y",
                                                          "blendmode_enum"};

// Triangle attributes as names, in triangle_attribute order.
const char *const kTriangleNames[TRIANGLE_ATTRIBUTE_COUNT] = {
    "x",        "y",         "x2",        "y2",        "x3",        "y3",
    "r",        "g",         "b",         "a",         "path",      "source_x",
    "source_y", "source_x2", "source_y2", "source_x3", "source_y3", "blendmode_enum"};

// Indexes both kLineNames and PackerNames::line. threadstream_pack_line_object reads l[LINE_X] and
// the rest by these values, so the order here, in kLineNames and in the arguments of
// threadstream_pack_line must agree.
enum line_attribute {
    LINE_X,
    LINE_Y,
    LINE_W,
    LINE_H,
    LINE_X2,
    LINE_Y2,
    LINE_R,
    LINE_G,
    LINE_B,
    LINE_A,
    LINE_BLENDMODE,
    LINE_ATTRIBUTE_COUNT
};
// Kept in line_attribute order: fill interns kLineNames[i] into line[i], and the packer reads slot
// i as the attribute named here.
const char *const kLineNames[LINE_ATTRIBUTE_COUNT] = {
    "x", "y", "w", "h", "x2", "y2", "r", "g", "b", "a", "blendmode_enum"};

// Every attribute name a Hash primitive can carry, each once.
enum hash_key {
// Each KEY(name) expands to the enumerator KEY_name, so the list reads as the names themselves;
// KEY_COUNT lands after the last one and counts them (31).
#define KEY(name) KEY_##name,
    KEY(path) KEY(x) KEY(y) KEY(w) KEY(h) KEY(angle) KEY(r) KEY(g) KEY(b) KEY(a) KEY(tile_x)
        KEY(tile_y) KEY(tile_w) KEY(tile_h) KEY(source_x) KEY(source_y) KEY(source_w) KEY(source_h)
            KEY(flip_horizontally) KEY(flip_vertically) KEY(angle_anchor_x) KEY(angle_anchor_y)
                KEY(blendmode_enum) KEY(x2) KEY(y2) KEY(x3) KEY(y3) KEY(source_x2) KEY(source_y2)
                    KEY(source_x3) KEY(source_y3)
#undef KEY
                        KEY_COUNT
};
// Must stay in hash_key order: fill inserts kKeyNames[i] with key i, so a name out of place would
// deliver its value under another key. KEY_COUNT must also fit the int8_t slots of KeyTable.
const char *const kKeyNames[KEY_COUNT] = {"path",
                                          "x",
                                          "y",
                                          "w",
                                          "h",
                                          "angle",
                                          "r",
                                          "g",
                                          "b",
                                          "a",
                                          "tile_x",
                                          "tile_y",
                                          "tile_w",
                                          "tile_h",
                                          "source_x",
                                          "source_y",
                                          "source_w",
                                          "source_h",
                                          "flip_horizontally",
                                          "flip_vertically",
                                          "angle_anchor_x",
                                          "angle_anchor_y",
                                          "blendmode_enum",
                                          "x2",
                                          "y2",
                                          "x3",
                                          "y3",
                                          "source_x2",
                                          "source_y2",
                                          "source_x3",
                                          "source_y3"};

// Where each record's attributes sit among the keys.
const int kSpriteKeys[SPRITE_ATTRIBUTE_COUNT] = {KEY_path,
                                                 KEY_x,
                                                 KEY_y,
                                                 KEY_w,
                                                 KEY_h,
                                                 KEY_angle,
                                                 KEY_r,
                                                 KEY_g,
                                                 KEY_b,
                                                 KEY_a,
                                                 KEY_tile_x,
                                                 KEY_tile_y,
                                                 KEY_tile_w,
                                                 KEY_tile_h,
                                                 KEY_source_x,
                                                 KEY_source_y,
                                                 KEY_source_w,
                                                 KEY_source_h,
                                                 KEY_flip_horizontally,
                                                 KEY_flip_vertically,
                                                 KEY_angle_anchor_x,
                                                 KEY_angle_anchor_y,
                                                 KEY_blendmode_enum};
// Mirrors kTriangleNames position by position: pick copies keys[kTriangleKeys[i]] into t[i], and
// the triangle packer then reads t[TRIANGLE_X] and so on, so an entry out of place would feed the
// wrong value into the record.
const int kTriangleKeys[TRIANGLE_ATTRIBUTE_COUNT] = {
    KEY_x,        KEY_y,         KEY_x2,        KEY_y2,        KEY_x3,        KEY_y3,
    KEY_r,        KEY_g,         KEY_b,         KEY_a,         KEY_path,      KEY_source_x,
    KEY_source_y, KEY_source_x2, KEY_source_y2, KEY_source_x3, KEY_source_y3, KEY_blendmode_enum};

// Symbol -> hash_key, open addressing. Reading a Hash walks its entries once and looks
// each key up here, instead of searching the Hash once per attribute (most attributes
// are usually missing, and every miss would scan the whole Hash).
constexpr uint32_t kKeyTableSize = 128;  // a power of two, well above KEY_COUNT
// Linear probing over 128 slots; keys[i] of -1 marks an empty slot. With 31 entries and no
// removal, at least 97 slots stay empty, so every probe in insert and find ends.
struct KeyTable {
    mrb_sym syms[kKeyTableSize];
    int8_t keys[kKeyTableSize];

    // Must run before the first insert: the arrays are not initialized otherwise, and a stale
    // non-negative key would read as occupied.
    void clear() {
        for (uint32_t i = 0; i < kKeyTableSize; ++i) {
            syms[i] = 0;
            keys[i] = -1;
        }
    }
    void insert(mrb_sym sym, int key) {
        // The probe starts at the low seven bits of the symbol and steps by one, wrapping through
        // the mask: a symbol of 130 starts at slot 2, then tries 3, 4 and so on, and slot 127 is
        // followed by 0.
        for (uint32_t i = sym & (kKeyTableSize - 1);; i = (i + 1) & (kKeyTableSize - 1)) {
            // Reusing a slot that already holds the same symbol replaces its key, so a name
            // inserted twice keeps the later index.
            if (keys[i] < 0 || syms[i] == sym) {
                syms[i] = sym;
                keys[i] = static_cast<int8_t>(key);
                return;
            }
        }
    }
    // Stops with -1 at the first empty slot; since entries are never removed, a chain has no gaps
    // and an empty slot proves the symbol was never inserted.
    int find(mrb_sym sym) const {
        for (uint32_t i = sym & (kKeyTableSize - 1);; i = (i + 1) & (kKeyTableSize - 1)) {
            if (keys[i] < 0) return -1;
            if (syms[i] == sym) return keys[i];
        }
    }
};

// The interned names of one interpreter (kept with it, render/pack/ruby_cache.h).
struct PackerNames {
    // Maps a Hash key symbol to its hash_key index for collect_key.
    KeyTable key_table;
    // Plain names, used as method names when reading arbitrary objects.
    mrb_sym sprite[SPRITE_ATTRIBUTE_COUNT];
    // The same names with an @ prefix, read as instance variables of strict entities.
    mrb_sym sprite_ivar[SPRITE_ATTRIBUTE_COUNT];
    mrb_sym triangle[TRIANGLE_ATTRIBUTE_COUNT];
    mrb_sym triangle_ivar[TRIANGLE_ATTRIBUTE_COUNT];
    mrb_sym line[LINE_ATTRIBUTE_COUNT];
    // ivar_source_x3 is read only to decide whether a strict entity is a triangle; ivar_hash holds
    // the Hash behind an open entity.
    mrb_sym ivar_source_x3, ivar_hash;
    // Method names looked up or called on Ruby objects: the per-object override, the runtime's
    // Array drawing methods and the conversion of an open entity to a Hash.
    mrb_sym draw_override, draw_sprite, draw_line, as_hash;

    // Interns every name above into mrb; symbols belong to one interpreter, so a PackerNames is
    // only valid with the state it was filled from.
    static void fill(mrb_state *mrb, PackerNames &names);
};

// The names of the interpreter the packer entry point was called with (set by ready()).
const PackerNames *g_names = nullptr;
// Passed as the single argument to draw_override; nil until threadstream_set_ffi_draw stores a
// value.
mrb_value g_ffi_draw = mrb_nil_value();

// Builds "@name" in a 64-byte buffer; the longest name in these tables, flip_horizontally, needs
// 19 bytes with the @ and the terminator, so none is cut short.
mrb_sym ivar_sym(mrb_state *mrb, const char *name) {
    char buffer[64];
    SDL_snprintf(buffer, sizeof buffer, "@%s", name);
    return mrb_intern_cstr(mrb, buffer);
}

// Fills every table in this order: sprite and triangle names with their ivar forms, line names,
// then the key table from a clean start, then the single names.
void PackerNames::fill(mrb_state *mrb, PackerNames &names) {
    for (int i = 0; i < SPRITE_ATTRIBUTE_COUNT; ++i) {
        names.sprite[i] = mrb_intern_cstr(mrb, kSpriteNames[i]);
        names.sprite_ivar[i] = ivar_sym(mrb, kSpriteNames[i]);
    }
    for (int i = 0; i < TRIANGLE_ATTRIBUTE_COUNT; ++i) {
        names.triangle[i] = mrb_intern_cstr(mrb, kTriangleNames[i]);
        names.triangle_ivar[i] = ivar_sym(mrb, kTriangleNames[i]);
    }
    for (int i = 0; i < LINE_ATTRIBUTE_COUNT; ++i)
        names.line[i] = mrb_intern_cstr(mrb, kLineNames[i]);
    // The table must be emptied before the inserts below; see KeyTable::clear.
    names.key_table.clear();
    for (int i = 0; i < KEY_COUNT; ++i)
        names.key_table.insert(mrb_intern_cstr(mrb, kKeyNames[i]), i);
    names.ivar_source_x3 = mrb_intern_lit(mrb, "@source_x3");
    names.ivar_hash = mrb_intern_lit(mrb, "@hash");
    names.draw_override = mrb_intern_lit(mrb, "draw_override");
    names.draw_sprite = mrb_intern_lit(mrb, "draw_sprite");
    names.draw_line = mrb_intern_lit(mrb, "draw_line");
    names.as_hash = mrb_intern_lit(mrb, "as_hash");
}

// Looked up again on each entry point, so that g_names always belongs to the interpreter of the
// current call; collect_key and the read helpers use g_names without a check, so every path that
// reaches them passes through here first.
bool ready(mrb_state *mrb) {
    g_names = velmora::ruby_names<PackerNames>(mrb);
    return g_names != nullptr;
}

// A failed stream is treated as absent, so a primitive packed after a failure is dropped quietly
// instead of writing further into the stream.
threadstream *current_stream() {
    threadstream *stream = engine_current_scene();
    return stream && !stream->failed ? stream : nullptr;
}

// Without a render context the packers assume 100 percent, which picks no texture variant in
// resolve_path.
int32_t current_scale_percent() {
    render_context *context = engine_render_context();
    return context ? context->scale_percent : 100;
}

mrb_value ivar_value(mrb_state *mrb, mrb_value object, mrb_sym name) {
    return mrb_iv_get(mrb, object, name);
}

// An attribute read through the object's own method; an object without the method has
// no such attribute. Returns false when the call raised (the exception is pending).
bool method_value(mrb_state *mrb, mrb_value object, mrb_sym name, mrb_value *out) {
    *out = mrb_nil_value();
    // An object without the method reports success with nil, so the attribute takes its default;
    // only a raising call returns false.
    if (!mrb_respond_to(mrb, object, name)) return true;
    *out = mrb_funcall_argv(mrb, object, name, 0, nullptr);
    // Reports failure when an exception is pending after the call; the caller then stops reading
    // attributes and packs nothing.
    return mrb->exc == nullptr;
}

// Ruby truthiness: nil and false are false, every other value, 0 included, is true.
bool truthy(mrb_value v) { return mrb_test(v); }

// Most attributes of a sprite are left out (nil): those take their default here, without a
// call into the converters.
float to_float(mrb_value v, float fallback) {
    return mrb_nil_p(v) ? fallback : threadstream_ruby_to_float(v, fallback);
}
int32_t to_int(mrb_value v, int32_t fallback) {
    return mrb_nil_p(v) ? fallback : threadstream_ruby_to_int(v, fallback);
}

// Maps the display scale to an index into the atlas variants: 150 gives 2, 400 gives 6. Any other
// scale, say 175, gives -1 and the path keeps its own text at scale 100.
int scale_level(int32_t scale_percent) {
    switch (scale_percent) {
        case 100:
            return 0;
        case 125:
            return 1;
        case 150:
            return 2;
        case 200:
            return 3;
        case 250:
            return 4;
        case 300:
            return 5;
        case 400:
            return 6;
        default:
            return -1;
    }
}

// A resolved sprite path: bytes to pack and the texture scale that goes with them.
struct SpritePath {
    const char *text;
    uint32_t length;
    int32_t scale;
};

// A String path is measured up to its first NUL byte and may be replaced by the atlas variant for
// the current scale. A Symbol is used by name at scale 100. nil yields no path at all only when
// nil_is_untextured; anything else becomes the pixel path.
SpritePath resolve_path(mrb_state *mrb, mrb_value path, const texture_atlas_value *atlas,
                        int32_t scale_percent, bool nil_is_untextured) {
    if (mrb_string_p(path)) {
        const char *text = RSTRING_PTR(path);
        SpritePath result{
            text, static_cast<uint32_t>(strnlen(text, static_cast<size_t>(RSTRING_LEN(path)))),
            100};
        texture_atlas_value found;
        if (!atlas) {
            // With no atlas from the caller, the lookup goes into a local here; the pointer to it
            // is used only inside this branch, before the result is returned.
            get_texture_atlas_value(&found, nullptr, path);
            atlas = &found;
        }
        const int level = scale_level(scale_percent);
        // The variant replaces the path only when the atlas knows the path, the scale is one of
        // the listed ones and that scale has a variant; the variant's own scale then travels with
        // the record.
        if (atlas->found && level >= 0 && atlas->variants[level].path) {
            result.text = atlas->variants[level].path;
            result.length = static_cast<uint32_t>(std::strlen(result.text));
            result.scale = atlas->variants[level].scale;
        }
        return result;
    }
    if (mrb_symbol_p(path)) {
        mrb_int length = 0;
        const char *name = mrb_sym_name_len(mrb, mrb_symbol(path), &length);
        return SpritePath{name, static_cast<uint32_t>(length), 100};
    }
    if (nil_is_untextured && mrb_nil_p(path)) return SpritePath{nullptr, 0, 100};
    return SpritePath{kPixelPath, 5, 100};
}

// True when the path bytes were written; a null text with length zero writes an empty buffer.
bool pack_path(threadstream *stream, const SpritePath &path) {
    return threadstream_pack_buffer(stream, path.text, path.length) != 0;
}

// mrb_hash_foreach callback. Keys that are not Symbols (a String "x", say) and Symbols not in the
// key table are ignored, and returning 0 keeps the walk going to the next entry.
int collect_key(mrb_state *, mrb_value key, mrb_value value, void *data) {
    if (mrb_symbol_p(key)) {
        const int slot = g_names->key_table.find(mrb_symbol(key));
        if (slot >= 0) static_cast<mrb_value *>(data)[slot] = value;
    }
    return 0;
}

// Every known attribute of a Hash in one walk over its entries; missing ones are nil.
void read_hash_keys(mrb_state *mrb, mrb_value hash, mrb_value (&out)[KEY_COUNT]) {
    // Every slot starts as nil so that a key the Hash lacks reads as nil and takes its default
    // when packed.
    for (mrb_value &v : out) v = mrb_nil_value();
    mrb_hash_foreach(mrb, mrb_hash_ptr(hash), collect_key, out);
}

// Gathers the values one record needs from the full key array: out[i] = keys[index[i]].
template <size_t N>
void pick(const mrb_value (&keys)[KEY_COUNT], const int (&index)[N], mrb_value (&out)[N]) {
    for (size_t i = 0; i < N; ++i) out[i] = keys[index[i]];
}

// Reads one instance variable per name; an unset variable reads as nil, so a missing attribute
// takes its default.
template <size_t N>
void read_ivars(mrb_state *mrb, mrb_value object, const mrb_sym (&names)[N], mrb_value (&out)[N]) {
    for (size_t i = 0; i < N; ++i) out[i] = ivar_value(mrb, object, names[i]);
}

// Stops at the first call that raised and returns false; the later slots of out are then left
// unwritten, and the callers pack nothing in that case.
template <size_t N>
bool read_methods(mrb_state *mrb, mrb_value object, const mrb_sym (&names)[N],
                  mrb_value (&out)[N]) {
    for (size_t i = 0; i < N; ++i) {
        if (!method_value(mrb, object, names[i], &out[i])) return false;
    }
    return true;
}

// Calls object.draw_override(ffi_draw) when the object has one; true when it did.
bool handed_to_draw_override(mrb_state *mrb, mrb_value object) {
    // An object with draw_override is drawn only by that method: the native packers skip it, and
    // the method's return value is not used. This answers true even when the call raised, so the
    // exception stays pending for the caller.
    if (!mrb_respond_to(mrb, object, g_names->draw_override)) return false;
    mrb_value draw = g_ffi_draw;
    mrb_funcall_argv(mrb, object, g_names->draw_override, 1, &draw);
    return true;
}

// The runtime's Ruby drawing method for an Array primitive. Called from Ruby, an exception
// propagates to the caller; called from native code it stays pending for the caller to
// report.
void call_runtime(mrb_state *mrb, mrb_value runtime, mrb_sym method, mrb_value value) {
    // With no runtime object an Array primitive is dropped without drawing.
    if (mrb_nil_p(runtime)) return;
    mrb_funcall_argv(mrb, runtime, method, 1, &value);
}

// textured_default is 1 here, so a triangle without a path is drawn with the pixel path and white
// tint instead of as untextured.
void pack_triangle_from(mrb_state *mrb, const mrb_value (&t)[TRIANGLE_ATTRIBUTE_COUNT]) {
    threadstream *stream = current_stream();
    if (!stream) return;
    threadstream_pack_triangle_values(stream, current_scale_percent(), mrb, t, 1);
}

// No atlas entry is passed, so resolve_path looks the path up itself.
void pack_sprite_from(mrb_state *mrb, const mrb_value (&s)[SPRITE_ATTRIBUTE_COUNT]) {
    threadstream *stream = current_stream();
    if (!stream) return;
    threadstream_pack_sprite(stream, nullptr, current_scale_percent(), mrb, s);
}

// A source_x3 alone makes a triangle. Otherwise both w and h must be nil and x3 present: {x3: 5}
// is a triangle, {x3: 5, w: 10} is a sprite, and {x: 1} with no w, h or x3 is a sprite.
bool is_triangle(mrb_value w, mrb_value h, mrb_value x3, mrb_value source_x3) {
    return !mrb_nil_p(source_x3) || (mrb_nil_p(w) && mrb_nil_p(h) && !mrb_nil_p(x3));
}

// Immediate values such as Integers, Symbols and nil are never counted as instances, and a class
// the cache does not have (null) matches nothing.
bool instance_of_or_below(mrb_state *mrb, mrb_value value, RClass *klass) {
    return klass && !mrb_immediate_p(value) && mrb_obj_is_kind_of(mrb, value, klass);
}

}  // namespace

extern "C" {

// Interns the names for mrb ahead of the first packed primitive; a null state is ignored.
void threadstream_ruby_init(mrb_state *mrb) {
    if (mrb) ready(mrb);
}

// The value is kept as is and later handed to every draw_override call.
void threadstream_set_ffi_draw(mrb_value ffi_draw) { g_ffi_draw = ffi_draw; }

// The output is zeroed first, so a path that is not a String comes back with nothing found. For a
// String, the lookup uses its bytes up to the first NUL.
void get_texture_atlas_value(texture_atlas_value *out, void *, mrb_value path) {
    if (!out) return;
    *out = texture_atlas_value{};
    if (!mrb_string_p(path)) return;
    const char *text = RSTRING_PTR(path);
    texture_atlas_find(out, text, strnlen(text, static_cast<size_t>(RSTRING_LEN(path))));
}

// Answers 1 when the primitive should be skipped as invisible. nil is kept (alpha then defaults to
// 255). Integer 0 skips. A Float skips when NaN or below 1 in magnitude: 0.5 and -0.9 skip, 1.0 is
// kept. Any other type skips.
int threadstream_alpha_skips(mrb_value alpha) {
    if (mrb_nil_p(alpha)) return 0;
    if (mrb_integer_p(alpha)) return mrb_integer(alpha) == 0;
    if (mrb_float_p(alpha)) {
        const double a = mrb_float(alpha);
        return std::isnan(a) || std::fabs(a) < 1.0;
    }
    return 1;  // false, true, Symbols, Strings and any other object
}

// The record is the sprite command, the path buffer, then 26 four-byte slots. Answers 1 also for a
// primitive skipped by alpha; 0 when the stream failed before or during packing.
int threadstream_pack_sprite(threadstream *stream, const texture_atlas_value *atlas,
                             int32_t scale_percent, mrb_state *mrb,
                             const mrb_value s[SPRITE_ATTRIBUTE_COUNT]) {
    if (!stream || stream->failed) return 0;
    if (threadstream_alpha_skips(s[SPRITE_A])) return 1;
    const SpritePath path = resolve_path(mrb, s[SPRITE_PATH], atlas, scale_percent, false);
    // The 26 slots after the path are assembled here and copied in one go: writing them
    // one by one through the stream would reload its position after every store.
    constexpr uint32_t kSlots = 26;
    // The space for all slots is claimed before any slot is filled, so the single copy below has
    // room; a failed claim leaves the command and path written and answers 0.
    if (!threadstream_pack_int(stream, SCENE_CMD_SPRITE) || !pack_path(stream, path) ||
        !threadstream_claim_space(stream, kSlots * 4)) {
        return 0;
    }
    // n must reach exactly kSlots; the f and i calls below are 26, in record order, so adding a
    // field means raising kSlots too.
    uint32_t slots[kSlots];
    uint32_t n = 0;
    auto f = [&](float v) { std::memcpy(&slots[n++], &v, 4); };
    auto i = [&](int32_t v) { std::memcpy(&slots[n++], &v, 4); };
    f(to_float(s[SPRITE_X], 0.0f));
    f(to_float(s[SPRITE_Y], 0.0f));
    f(0.0f);  // z
    f(to_float(s[SPRITE_W], 0.0f));
    f(to_float(s[SPRITE_H], 0.0f));
    f(0.0f);  // angle_x
    f(0.0f);  // angle_y
    f(to_float(s[SPRITE_ANGLE], 0.0f));
    i(to_int(s[SPRITE_R], 255));
    i(to_int(s[SPRITE_G], 255));
    i(to_int(s[SPRITE_B], 255));
    i(to_int(s[SPRITE_A], 255));
    f(to_float(s[SPRITE_TILE_X], 0.0f));
    f(to_float(s[SPRITE_TILE_Y], 0.0f));
    f(to_float(s[SPRITE_TILE_W], -1.0f));
    f(to_float(s[SPRITE_TILE_H], -1.0f));
    f(to_float(s[SPRITE_SOURCE_X], 0.0f));
    f(to_float(s[SPRITE_SOURCE_Y], 0.0f));
    f(to_float(s[SPRITE_SOURCE_W], -1.0f));
    f(to_float(s[SPRITE_SOURCE_H], -1.0f));
    i(truthy(s[SPRITE_FLIP_HORIZONTALLY]) ? 1 : 0);
    i(truthy(s[SPRITE_FLIP_VERTICALLY]) ? 1 : 0);
    f(to_float(s[SPRITE_ANGLE_ANCHOR_X], 0.5f));
    f(to_float(s[SPRITE_ANGLE_ANCHOR_Y], 0.5f));
    i(to_int(s[SPRITE_BLENDMODE], 1));
    i(path.scale);
    // Writes straight into the stream's buffer at write_pos, which the claim above guarantees has
    // room for the slots.
    std::memcpy(stream->data + stream->write_pos, slots, sizeof slots);
    stream->write_pos += sizeof slots;
    // The stream may have failed during the writes above; 0 tells the caller the record is not in
    // the stream.
    return stream->failed ? 0 : 1;
}

// A triangle is untextured only when textured_default is zero and the path is nil; its colours
// then default to 0 instead of 255, and an empty path buffer is written. Alpha still defaults to
// 255.
int threadstream_pack_triangle_values(threadstream *stream, int32_t scale_percent, mrb_state *mrb,
                                      const mrb_value t[TRIANGLE_ATTRIBUTE_COUNT],
                                      int textured_default) {
    if (!stream || stream->failed) return 0;
    if (threadstream_alpha_skips(t[TRIANGLE_A])) return 1;
    const bool untextured = !textured_default && mrb_nil_p(t[TRIANGLE_PATH]);
    const SpritePath path =
        resolve_path(mrb, t[TRIANGLE_PATH], nullptr, scale_percent, !textured_default);
    const int32_t channel = untextured ? 0 : 255;
    // Each field is written by its own call and the results are not checked one by one;
    // stream->failed is read once at the end.
    threadstream_pack_int(stream, SCENE_CMD_TRIANGLE);
    for (int v = 0; v < 3; ++v) {
        // Relies on x, y, x2, y2, x3, y3 being consecutive in triangle order: for v = 1,
        // TRIANGLE_X + 2 reads x2 and TRIANGLE_Y + 2 reads y2.
        threadstream_pack_float(stream, to_float(t[TRIANGLE_X + 2 * v], 0.0f));
        threadstream_pack_float(stream, to_float(t[TRIANGLE_Y + 2 * v], 0.0f));
        threadstream_pack_int(stream, 0);  // z
    }
    threadstream_pack_int(stream, to_int(t[TRIANGLE_R], channel));
    threadstream_pack_int(stream, to_int(t[TRIANGLE_G], channel));
    threadstream_pack_int(stream, to_int(t[TRIANGLE_B], channel));
    threadstream_pack_int(stream, to_int(t[TRIANGLE_A], 255));
    if (untextured) {
        // An empty buffer marks the triangle as having no texture; the path is not packed.
        threadstream_pack_buffer(stream, nullptr, 0);
    } else {
        pack_path(stream, path);
    }
    // Reads six consecutive attributes starting at source_x: source_x, source_y, source_x2,
    // source_y2, source_x3, source_y3.
    for (int v = 0; v < 6; ++v) {
        threadstream_pack_float(stream, to_float(t[TRIANGLE_SOURCE_X + v], 0.0f));
    }
    threadstream_pack_int(stream, to_int(t[TRIANGLE_BLENDMODE], 1));
    threadstream_pack_int(stream, path.scale);
    return stream->failed ? 0 : 1;
}

// The endpoint comes from x2 and y2 only when y2 is set; otherwise it is the start plus w and h,
// so x = 10, w = 5 gives x2 = 15, and an x2 given without y2 is ignored. Colours default to black
// and alpha to 255; lines have no alpha skip.
int threadstream_pack_line(threadstream *stream, mrb_state *, mrb_value x, mrb_value y, mrb_value w,
                           mrb_value h, mrb_value x2, mrb_value y2, mrb_value r, mrb_value g,
                           mrb_value b, mrb_value a, mrb_value blendmode) {
    if (!stream || stream->failed) return 0;
    const float fx = to_float(x, 0.0f), fy = to_float(y, 0.0f);
    float fx2, fy2;
    if (mrb_nil_p(y2)) {
        fx2 = fx + to_float(w, 0.0f);
        fy2 = fy + to_float(h, 0.0f);
    } else {
        fx2 = to_float(x2, 0.0f);
        fy2 = to_float(y2, 0.0f);
    }
    threadstream_pack_int(stream, SCENE_CMD_LINE);
    threadstream_pack_float(stream, fx);
    threadstream_pack_float(stream, fy);
    // The third value after the start point is z.
    threadstream_pack_float(stream, 0.0f);
    threadstream_pack_float(stream, fx2);
    threadstream_pack_float(stream, fy2);
    threadstream_pack_int(stream, to_int(r, 0));
    threadstream_pack_int(stream, to_int(g, 0));
    threadstream_pack_int(stream, to_int(b, 0));
    threadstream_pack_int(stream, to_int(a, 255));
    threadstream_pack_int(stream, to_int(blendmode, 1));
    return stream->failed ? 0 : 1;
}

// Non-Hash values are ignored. The key walk happens once and serves both the triangle test and the
// record.
void threadstream_pack_sprite_hash(mrb_state *mrb, mrb_value hash) {
    if (!mrb_hash_p(hash) || !ready(mrb)) return;
    mrb_value keys[KEY_COUNT];
    read_hash_keys(mrb, hash, keys);
    if (is_triangle(keys[KEY_w], keys[KEY_h], keys[KEY_x3], keys[KEY_source_x3])) {
        mrb_value t[TRIANGLE_ATTRIBUTE_COUNT];
        pick(keys, kTriangleKeys, t);
        pack_triangle_from(mrb, t);
        return;
    }
    mrb_value s[SPRITE_ATTRIBUTE_COUNT];
    pick(keys, kSpriteKeys, s);
    pack_sprite_from(mrb, s);
}

// Immediate values have no instance variables and are ignored. The triangle test reads @w and @h
// from the sprite read plus @x3 and @source_x3; a triangle then reads all its variables again.
void threadstream_pack_sprite_strict_entity(mrb_state *mrb, mrb_value entity) {
    if (mrb_immediate_p(entity) || !ready(mrb)) return;
    mrb_value s[SPRITE_ATTRIBUTE_COUNT];
    read_ivars(mrb, entity, g_names->sprite_ivar, s);
    if (is_triangle(s[SPRITE_W], s[SPRITE_H],
                    ivar_value(mrb, entity, g_names->triangle_ivar[TRIANGLE_X3]),
                    ivar_value(mrb, entity, g_names->ivar_source_x3))) {
        mrb_value t[TRIANGLE_ATTRIBUTE_COUNT];
        read_ivars(mrb, entity, g_names->triangle_ivar, t);
        pack_triangle_from(mrb, t);
        return;
    }
    pack_sprite_from(mrb, s);
}

// Unlike the Hash and strict entity paths, an object whose w and h are both nil becomes a triangle
// without checking x3 or source_x3. A raising w or h method ends the call with the exception
// pending.
void threadstream_pack_sprite_object(mrb_state *mrb, mrb_value object) {
    if (!ready(mrb) || handed_to_draw_override(mrb, object)) return;
    mrb_value w, h;
    if (!method_value(mrb, object, g_names->sprite[SPRITE_W], &w) ||
        !method_value(mrb, object, g_names->sprite[SPRITE_H], &h)) {
        return;
    }
    if (mrb_nil_p(w) && mrb_nil_p(h)) {
        mrb_value t[TRIANGLE_ATTRIBUTE_COUNT];
        if (read_methods(mrb, object, g_names->triangle, t)) pack_triangle_from(mrb, t);
        return;
    }
    mrb_value s[SPRITE_ATTRIBUTE_COUNT];
    if (!read_methods(mrb, object, g_names->sprite, s)) return;
    pack_sprite_from(mrb, s);
}

// The line is packed only into a current, unfailed stream; a Hash without a key leaves that
// attribute at its default.
void threadstream_pack_line_hash(mrb_state *mrb, mrb_value hash) {
    if (!mrb_hash_p(hash) || !ready(mrb)) return;
    threadstream *stream = current_stream();
    if (!stream) return;
    mrb_value k[KEY_COUNT];
    read_hash_keys(mrb, hash, k);
    threadstream_pack_line(stream, mrb, k[KEY_x], k[KEY_y], k[KEY_w], k[KEY_h], k[KEY_x2],
                           k[KEY_y2], k[KEY_r], k[KEY_g], k[KEY_b], k[KEY_a],
                           k[KEY_blendmode_enum]);
}

// Attributes are read before the stream is checked, so a raising method returns with its exception
// pending even when no scene is open.
void threadstream_pack_line_object(mrb_state *mrb, mrb_value object) {
    if (!ready(mrb) || handed_to_draw_override(mrb, object)) return;
    mrb_value l[LINE_ATTRIBUTE_COUNT];
    if (!read_methods(mrb, object, g_names->line, l)) return;
    threadstream *stream = current_stream();
    if (!stream) return;
    threadstream_pack_line(stream, mrb, l[LINE_X], l[LINE_Y], l[LINE_W], l[LINE_H], l[LINE_X2],
                           l[LINE_Y2], l[LINE_R], l[LINE_G], l[LINE_B], l[LINE_A],
                           l[LINE_BLENDMODE]);
}

// Dispatch order matters: Hashes first, then open entities through their @hash, then strict
// entities through their instance variables, Arrays through the runtime's Ruby method, and any
// other object through its own methods. nil is ignored.
void threadstream_pack_sprite_primitive(mrb_state *mrb, mrb_value runtime, mrb_value value) {
    if (mrb_nil_p(value) || !ready(mrb)) return;
    if (mrb_hash_p(value)) {
        threadstream_pack_sprite_hash(mrb, value);
    } else if (instance_of_or_below(mrb, value, ruby_cache_class(mrb, RUBY_CLASS_OPEN_ENTITY))) {
        // The open entity's @hash is packed as a Hash; if it holds no Hash, nothing is drawn.
        threadstream_pack_sprite_hash(mrb, ivar_value(mrb, value, g_names->ivar_hash));
    } else if (instance_of_or_below(mrb, value, ruby_cache_class(mrb, RUBY_CLASS_STRICT_ENTITY))) {
        threadstream_pack_sprite_strict_entity(mrb, value);
    } else if (mrb_array_p(value)) {
        call_runtime(mrb, runtime, g_names->draw_sprite, value);
    } else {
        threadstream_pack_sprite_object(mrb, value);
    }
}

// Same order as for sprites, except that open entities are converted through as_hash and strict
// entities have no branch of their own, so they are read through their methods like any other
// object.
void threadstream_pack_line_primitive(mrb_state *mrb, mrb_value runtime, mrb_value value) {
    if (mrb_nil_p(value) || !ready(mrb)) return;
    if (mrb_hash_p(value)) {
        threadstream_pack_line_hash(mrb, value);
    } else if (instance_of_or_below(mrb, value, ruby_cache_class(mrb, RUBY_CLASS_OPEN_ENTITY))) {
        mrb_value hash = mrb_funcall_argv(mrb, value, g_names->as_hash, 0, nullptr);
        if (mrb->exc) return;  // pending: the caller reports it
        threadstream_pack_line_hash(mrb, hash);
    } else if (mrb_array_p(value)) {
        call_runtime(mrb, runtime, g_names->draw_line, value);
    } else {
        threadstream_pack_line_object(mrb, value);
    }
}

}  // extern "C"
