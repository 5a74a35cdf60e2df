// The native packers and FFI::Draw: the records they write into the current scene stream.
#include "render/pack/pack_primitives.h"

#include <gtest/gtest.h>
#include <mruby.h>
#include <mruby/array.h>
#include <mruby/compile.h>
#include <mruby/string.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bindings/ffi.h"
#include "render/stream/current_scene.h"

namespace {

// One slot of a record as read back: an int, a float or a buffer.
struct Reader {
    // The stream read back; each call below advances its read position, so slots must be read in
    // the order they were packed.
    threadstream *s;
    int32_t i() { return threadstream_unpack_int(s); }
    float f() { return threadstream_unpack_float(s); }
    // Yields "<absent>" when the unpacked buffer pointer is null, so a test can tell a missing
    // buffer from an empty string; the length is only used when a buffer came back.
    std::string buf() {
        uint32_t length = 0;
        const char *text = threadstream_unpack_buffer(s, &length);
        return text ? std::string(text, length) : std::string("<absent>");
    }
    bool done() { return threadstream_eos(s); }
};

// SetUp order matters: threadstream_init comes before any stream exists, the interpreter gets the
// threadstream and FFI::Draw bindings, and the fresh stream is made the current scene so every
// FFI::Draw call packs into it. TearDown clears the current scene before freeing the stream, so
// nothing can pack into freed memory.
class PackPrimitives : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(threadstream_init());
        mrb = mrb_open();
        ASSERT_NE(mrb, nullptr);
        threadstream_ruby_init(mrb);
        ffi_draw_init(mrb);
        stream = threadstream_allocate();
        engine_set_current_scene(stream);
    }
    void TearDown() override {
        engine_set_current_scene(nullptr);
        threadstream_free(stream);
        mrb_close(mrb);
        threadstream_quit();
    }

    mrb_value eval(const std::string &code) {
        mrb_value v = mrb_load_string(mrb, code.c_str());
        // A raised exception is recorded as a test failure with its inspected text, then cleared
        // so the next eval starts without a pending exception; the returned value is still handed
        // back.
        if (mrb->exc) {
            mrb_value text = mrb_inspect(mrb, mrb_obj_value(mrb->exc));
            mrb->exc = nullptr;
            ADD_FAILURE() << code << " raised " << RSTRING_PTR(text);
        }
        return v;
    }
    // The text of the exception the code raised, or "" when it did not raise.
    std::string raised(const std::string &code) {
        mrb_load_string(mrb, code.c_str());
        if (!mrb->exc) return "";
        // Takes the exception's class rather than its message, so tests compare names such as
        // "TypeError"; the exception is cleared before to_s runs so that call does not start with
        // one pending.
        mrb_value text = mrb_funcall(mrb, mrb_obj_value(mrb->exc), "class", 0);
        mrb->exc = nullptr;
        text = mrb_funcall(mrb, text, "to_s", 0);
        return std::string(RSTRING_PTR(text), RSTRING_LEN(text));
    }
    Reader reader() { return Reader{stream}; }
    // Rewinds both positions so each case writes and reads its record from offset 0, keeping the
    // stream's buffer.
    void reset() {
        stream->write_pos = 0;
        stream->read_pos = 0;
    }
    // True when nothing has been packed since the last reset.
    bool empty() const { return stream->write_pos == 0; }

    mrb_state *mrb = nullptr;
    threadstream *stream = nullptr;
};

// The 27 slots of a sprite record after its id.
struct SpriteRecord {
    // The first slot is a buffer; the 26 after it are floats and ints in the order read_sprite
    // reads them (1 + 8 + 4 + 8 + 2 + 2 + 2 = 27).
    std::string path;
    float x, y, z, w, h, angle_x, angle_y, angle;
    int32_t r, g, b, a;
    float tile_x, tile_y, tile_w, tile_h, source_x, source_y, source_w, source_h;
    int32_t flip_h, flip_v;
    float anchor_x, anchor_y;
    int32_t blend, scale;
};

// Checks the record id 2 first, then reads every slot in packing order; EXPECT rather than ASSERT
// lets reading go on after a mismatch so later slots still report.
SpriteRecord read_sprite(Reader &in) {
    SpriteRecord s{};
    EXPECT_EQ(in.i(), 2);
    s.path = in.buf();
    s.x = in.f();
    s.y = in.f();
    s.z = in.f();
    s.w = in.f();
    s.h = in.f();
    s.angle_x = in.f();
    s.angle_y = in.f();
    s.angle = in.f();
    s.r = in.i();
    s.g = in.i();
    s.b = in.i();
    s.a = in.i();
    s.tile_x = in.f();
    s.tile_y = in.f();
    s.tile_w = in.f();
    s.tile_h = in.f();
    s.source_x = in.f();
    s.source_y = in.f();
    s.source_w = in.f();
    s.source_h = in.f();
    s.flip_h = in.i();
    s.flip_v = in.i();
    s.anchor_x = in.f();
    s.anchor_y = in.f();
    s.blend = in.i();
    s.scale = in.i();
    return s;
}

// The values a sprite slot takes when the script gives nothing: -1 for unset tile and source
// sizes, a centred anchor of 0.5, blend 1 and scale 100.
void expect_default_sprite_slots(const SpriteRecord &s) {
    EXPECT_EQ(s.z, 0.0f);
    EXPECT_EQ(s.angle_x, 0.0f);
    EXPECT_EQ(s.angle_y, 0.0f);
    EXPECT_EQ(s.angle, 0.0f);
    EXPECT_EQ(s.r, 255);
    EXPECT_EQ(s.g, 255);
    EXPECT_EQ(s.b, 255);
    EXPECT_EQ(s.a, 255);
    EXPECT_EQ(s.tile_x, 0.0f);
    EXPECT_EQ(s.tile_y, 0.0f);
    EXPECT_EQ(s.tile_w, -1.0f);
    EXPECT_EQ(s.tile_h, -1.0f);
    EXPECT_EQ(s.source_x, 0.0f);
    EXPECT_EQ(s.source_y, 0.0f);
    EXPECT_EQ(s.source_w, -1.0f);
    EXPECT_EQ(s.source_h, -1.0f);
    EXPECT_EQ(s.flip_h, 0);
    EXPECT_EQ(s.flip_v, 0);
    EXPECT_EQ(s.anchor_x, 0.5f);
    EXPECT_EQ(s.anchor_y, 0.5f);
    EXPECT_EQ(s.blend, 1);
    EXPECT_EQ(s.scale, 100);
}

TEST_F(PackPrimitives, SpriteMethodWithOnlyAPathPacksEveryDefault) {
    // Every optional argument after the path is nil, so each of those slots must carry its
    // default.
    eval(
        "FFI::Draw.new.draw_sprite_3(1, 2, 3, 4, 'player.png', nil, nil, nil, nil, nil, nil, "
        "nil, nil, nil, nil, nil, nil, nil, nil, nil, nil, nil)");
    Reader in = reader();
    SpriteRecord s = read_sprite(in);
    EXPECT_EQ(s.path, "player.png");
    EXPECT_EQ(s.x, 1.0f);
    EXPECT_EQ(s.y, 2.0f);
    EXPECT_EQ(s.w, 3.0f);
    EXPECT_EQ(s.h, 4.0f);
    expect_default_sprite_slots(s);
    EXPECT_TRUE(in.done());
}

TEST_F(PackPrimitives, SpriteHashPacksEveryAttributeInRecordOrder) {
    eval(
        "FFI::Draw.new.draw_sprite_hash({x: 1, y: 2, w: 3, h: 4, path: 'a.png', angle: 45, "
        "r: 10, g: 20, b: 30, a: 40.9, tile_x: 5, tile_y: 6, tile_w: 7, tile_h: 8, "
        "source_x: 9, source_y: 10, source_w: 11, source_h: 12, flip_horizontally: 1, "
        "flip_vertically: false, angle_anchor_x: 0.25, angle_anchor_y: 0.75, blendmode_enum: 2})");
    Reader in = reader();
    SpriteRecord s = read_sprite(in);
    EXPECT_EQ(s.path, "a.png");
    EXPECT_EQ(s.angle, 45.0f);
    EXPECT_EQ(s.r, 10);
    EXPECT_EQ(s.g, 20);
    EXPECT_EQ(s.b, 30);
    // An alpha of 40.9 is packed as 40: fractions are truncated, not rounded.
    EXPECT_EQ(s.a, 40);
    EXPECT_EQ(s.tile_x, 5.0f);
    EXPECT_EQ(s.tile_y, 6.0f);
    EXPECT_EQ(s.tile_w, 7.0f);
    EXPECT_EQ(s.tile_h, 8.0f);
    EXPECT_EQ(s.source_x, 9.0f);
    EXPECT_EQ(s.source_y, 10.0f);
    EXPECT_EQ(s.source_w, 11.0f);
    EXPECT_EQ(s.source_h, 12.0f);
    // flip_horizontally 1 packs as 1 and flip_vertically false as 0.
    EXPECT_EQ(s.flip_h, 1);
    EXPECT_EQ(s.flip_v, 0);
    EXPECT_EQ(s.anchor_x, 0.25f);
    EXPECT_EQ(s.anchor_y, 0.75f);
    EXPECT_EQ(s.blend, 2);
    EXPECT_TRUE(in.done());
}

TEST_F(PackPrimitives, SpritePathRules) {
    struct Case {
        const char *path_expression;
        const char *packed;
    } cases[] = {
        {"'hero.png'", "hero.png"},
        {":hero", "hero"},
        {"nil", "pixel"},
        {"42", "pixel"},
        {"true", "pixel"},
        {"Object.new", "pixel"},
        {"\"cut\\0off.png\"", "cut"},
    };
    // A String is packed as is, a Symbol by its name, any other value (nil, numbers, booleans,
    // objects) as "pixel", and a string with an embedded NUL only up to that NUL.
    for (const Case &c : cases) {
        reset();
        eval(std::string("FFI::Draw.new.draw_sprite_hash({x: 0, y: 0, w: 1, h: 1, path: ") +
             c.path_expression + "})");
        Reader in = reader();
        SpriteRecord s = read_sprite(in);
        EXPECT_EQ(s.path, c.packed) << c.path_expression;
        expect_default_sprite_slots(s);
    }
}

TEST_F(PackPrimitives, AlphaRuleSkipsZeroFractionsAndNonNumbers) {
    struct Case {
        const char *alpha;
        bool packed;
    } cases[] = {
        {"nil", true},   {"255", true},    {"1", true},     {"1.5", true},  {"-3", true},
        {"0", false},    {"0.5", false},   {"-0.9", false}, {"'x'", false}, {":a", false},
        {"true", false}, {"false", false}, {"[]", false},
    };
    // Alpha is truncated before the test: 0.5 and -0.9 both become 0 and drop the record, while -3
    // and 1.5 keep it; nil counts as opaque, and non-numbers other than nil drop it.
    for (const Case &c : cases) {
        // The same alpha rule is checked for solids, sprite hashes, labels and lines.
        for (const char *form : {"FFI::Draw.new.draw_solid(0, 0, 1, 1, 0, 0, 0, %s)",
                                 "FFI::Draw.new.draw_sprite_hash({x: 0, y: 0, w: 1, h: 1, a: %s})",
                                 "FFI::Draw.new.draw_label(0, 0, 'text', 0, 0, 0, 0, 0, %s, nil)",
                                 "FFI::Draw.new.draw_line(0, 0, 1, 1, 0, 0, 0, %s)"}) {
            reset();
            char code[256];
            std::snprintf(code, sizeof code, form, c.alpha);
            eval(code);
            EXPECT_EQ(!empty(), c.packed) << code;
        }
    }
    // nil alpha is opaque.
    reset();
    eval("FFI::Draw.new.draw_solid(1, 2, 3, 4, 5, 6, 7, nil)");
    Reader in = reader();
    // The solid record: id 1, x and y, an int 0, w and h, r, g, b, alpha 255 for nil, then a
    // trailing 1.
    EXPECT_EQ(in.i(), 1);
    EXPECT_EQ(in.f(), 1.0f);
    EXPECT_EQ(in.f(), 2.0f);
    EXPECT_EQ(in.i(), 0);
    EXPECT_EQ(in.f(), 3.0f);
    EXPECT_EQ(in.f(), 4.0f);
    EXPECT_EQ(in.i(), 5);
    EXPECT_EQ(in.i(), 6);
    EXPECT_EQ(in.i(), 7);
    EXPECT_EQ(in.i(), 255);
    EXPECT_EQ(in.i(), 1);
    EXPECT_TRUE(in.done());
}

TEST_F(PackPrimitives, AtlasVariantReplacesPathAndScaleForKnownScalesOnly) {
    // Seven levels; the first three name the base file at scale 100, the rest the @200 file at
    // scale 200.
    texture_atlas_value atlas{};
    atlas.found = 1;
    const char *paths[TEXTURE_ATLAS_LEVELS] = {"h.png",     "h.png",     "h.png",    "h@200.png",
                                               "h@200.png", "h@200.png", "h@200.png"};
    const int32_t scales[TEXTURE_ATLAS_LEVELS] = {100, 100, 100, 200, 200, 200, 200};
    for (int i = 0; i < TEXTURE_ATLAS_LEVELS; ++i) atlas.variants[i] = {paths[i], scales[i]};
    mrb_value values[SPRITE_ATTRIBUTE_COUNT];
    for (mrb_value &v : values) v = mrb_nil_value();
    values[SPRITE_PATH] = mrb_str_new_cstr(mrb, "h.png");

    struct Case {
        int32_t scale_percent;
        const char *path;
        int32_t scale;
    } cases[] = {{200, "h@200.png", 200}, {100, "h.png", 100}, {175, "h.png", 100}};
    for (const Case &c : cases) {
        reset();
        // Packs straight through threadstream_pack_sprite with the atlas and display scale,
        // bypassing FFI::Draw; a packed record returns 1.
        ASSERT_EQ(threadstream_pack_sprite(stream, &atlas, c.scale_percent, mrb, values), 1);
        Reader in = reader();
        SpriteRecord s = read_sprite(in);
        EXPECT_EQ(s.path, c.path) << c.scale_percent;
        EXPECT_EQ(s.scale, c.scale) << c.scale_percent;
    }
    // A Symbol path never looks in the atlas.
    reset();
    // With a Symbol path the record keeps scale 100 even at a display scale of 200.
    values[SPRITE_PATH] = mrb_symbol_value(mrb_intern_lit(mrb, "h.png"));
    threadstream_pack_sprite(stream, &atlas, 200, mrb, values);
    Reader in = reader();
    EXPECT_EQ(read_sprite(in).scale, 100);
}

TEST_F(PackPrimitives, TrianglesPackCommand17) {
    // A sprite Hash with source_x3 is a textured triangle; "pixel" when it names no path.
    eval(
        "FFI::Draw.new.draw_sprite_hash({x: 1, y: 2, x2: 3, y2: 4, x3: 5, y3: 6, "
        "source_x: 7, source_y: 8, source_x2: 9, source_y2: 10, source_x3: 11, source_y3: 12})");
    Reader in = reader();
    // The triangle record: id 17, three vertices of x, y and an int 0, four colour channels, the
    // path, six source coordinates, then 1 and 100.
    EXPECT_EQ(in.i(), 17);
    for (float coordinate : {1.0f, 2.0f}) EXPECT_EQ(in.f(), coordinate);
    EXPECT_EQ(in.i(), 0);
    EXPECT_EQ(in.f(), 3.0f);
    EXPECT_EQ(in.f(), 4.0f);
    EXPECT_EQ(in.i(), 0);
    EXPECT_EQ(in.f(), 5.0f);
    EXPECT_EQ(in.f(), 6.0f);
    EXPECT_EQ(in.i(), 0);
    for (int channel = 0; channel < 4; ++channel) EXPECT_EQ(in.i(), 255);
    // No path key in the hash, yet the textured triangle packs "pixel".
    EXPECT_EQ(in.buf(), "pixel");
    for (float source : {7.0f, 8.0f, 9.0f, 10.0f, 11.0f, 12.0f}) EXPECT_EQ(in.f(), source);
    EXPECT_EQ(in.i(), 1);
    EXPECT_EQ(in.i(), 100);
    EXPECT_TRUE(in.done());

    // A solid triangle (nil path) is untextured, its colour defaults to opaque black.
    reset();
    eval(
        "FFI::Draw.new.draw_triangle(0, 0, 10, 0, 0, 10, nil, nil, nil, nil, nil, nil, nil, "
        "nil, nil, nil, nil, 1)");
    Reader solid = reader();
    EXPECT_EQ(solid.i(), 17);
    // Skips the three vertices (x, y and the int each); reading them as ints only advances the
    // stream.
    for (int slot = 0; slot < 9; ++slot) solid.i();
    EXPECT_EQ(solid.i(), 0);
    EXPECT_EQ(solid.i(), 0);
    EXPECT_EQ(solid.i(), 0);
    EXPECT_EQ(solid.i(), 255);
    // A solid triangle carries no path buffer at all, not "pixel".
    EXPECT_EQ(solid.buf(), "<absent>");
}

// Without x2 and y2 the end point is x + w, y: here 10 + 5 = 15 and 20, with the colour defaulting
// to opaque black.
TEST_F(PackPrimitives, LineEndPointsFromWidthAndHeightWhenY2IsMissing) {
    mrb_value hash = eval("{x: 10, y: 20, w: 5}");
    threadstream_pack_line_hash(mrb, hash);
    Reader in = reader();
    EXPECT_EQ(in.i(), 4);
    EXPECT_EQ(in.f(), 10.0f);
    EXPECT_EQ(in.f(), 20.0f);
    EXPECT_EQ(in.f(), 0.0f);
    EXPECT_EQ(in.f(), 15.0f);
    EXPECT_EQ(in.f(), 20.0f);
    EXPECT_EQ(in.i(), 0);
    EXPECT_EQ(in.i(), 0);
    EXPECT_EQ(in.i(), 0);
    EXPECT_EQ(in.i(), 255);
    EXPECT_EQ(in.i(), 1);
    EXPECT_TRUE(in.done());
    // Lines from Hashes are not subject to the alpha rule.
    reset();
    // An alpha of 0 would drop a line packed through draw_line, but this Hash line still packs.
    threadstream_pack_line_hash(mrb, eval("{x: 0, y: 0, x2: 1, y2: 1, a: 0}"));
    EXPECT_FALSE(empty());
}

TEST_F(PackPrimitives, EntitiesAndObjectsAreReadWithoutAttributeMethods) {
    // StrictEntity raises on any method call and Drawn raises if x is read, so reaching no
    // exception proves these objects are read without attribute methods.
    eval(R"(
      module Orvik
        class OpenEntity
          def initialize(h); @hash = h; end
        end
        class StrictEntity
          def initialize; @x = 3; @y = 4; @w = 5; @h = 6; @path = 'e.png'; end
          def method_missing(*) raise 'strict entity read through a method'; end
        end
      end
      class Drawn
        def draw_override(ffi); $received = ffi; ffi.draw_solid(1, 1, 1, 1, 0, 0, 0, 255); end
        def x; raise 'read attribute by attribute'; end
      end
      class Plain
        def w; 7; end
        def h; 8; end
        def path; 'o.png'; end
      end)");
    // OpenEntity keeps its attributes in a Hash held in @hash; the packer reads path and x from
    // it.
    threadstream_pack_sprite_primitive(
        mrb, mrb_nil_value(), eval("Orvik::OpenEntity.new({x: 1, w: 2, h: 2, path: 'open.png'})"));
    threadstream_pack_sprite_primitive(mrb, mrb_nil_value(), eval("Orvik::StrictEntity.new"));
    threadstream_pack_sprite_primitive(mrb, mrb_nil_value(), eval("Plain.new"));
    EXPECT_EQ(mrb->exc, nullptr);
    Reader in = reader();
    SpriteRecord open = read_sprite(in);
    EXPECT_EQ(open.path, "open.png");
    EXPECT_EQ(open.x, 1.0f);
    SpriteRecord strict = read_sprite(in);
    EXPECT_EQ(strict.path, "e.png");
    EXPECT_EQ(strict.w, 5.0f);
    SpriteRecord plain = read_sprite(in);
    EXPECT_EQ(plain.path, "o.png");
    EXPECT_EQ(plain.h, 8.0f);
    EXPECT_TRUE(in.done());

    // draw_override receives the drawing object and nothing is read attribute by attribute.
    reset();
    mrb_value draw = eval("$draw = FFI::Draw.new");
    // Registers the drawing object that draw_override must receive; the check below compares
    // identity, not equality.
    threadstream_set_ffi_draw(draw);
    threadstream_pack_sprite_primitive(mrb, mrb_nil_value(), eval("Drawn.new"));
    EXPECT_EQ(mrb->exc, nullptr);
    EXPECT_TRUE(mrb_test(eval("$received.equal?($draw)")));
    Reader solid = reader();
    // The record comes from draw_override's own draw_solid call, id 1.
    EXPECT_EQ(solid.i(), 1);
}

TEST_F(PackPrimitives, CommandMethods) {
    // Each command packs its id then its integer argument: nil packs as 0 and true as 1.
    struct Case {
        const char *code;
        std::vector<int32_t> words;  // the record's integer slots
    } cases[] = {
        {"set_mouse_grab(2)", {18, 2}},
        {"toggle_cursor(nil)", {11, 0}},
        {"toggle_cursor(1)", {11, 1}},
        {"toggle_fullscreen(true)", {12, 1}},
    };
    for (const Case &c : cases) {
        reset();
        eval(std::string("FFI::Draw.new.") + c.code);
        Reader in = reader();
        for (int32_t word : c.words) EXPECT_EQ(in.i(), word) << c.code;
        EXPECT_TRUE(in.done()) << c.code;
    }
    reset();
    // Two calls pack two records back to back: set_cursor (id 15) with no path buffer for nil,
    // then openurl (id 14) with its text.
    eval("FFI::Draw.new.set_cursor(nil, 3, 4); FFI::Draw.new.openurl('http://example.com')");
    Reader in = reader();
    EXPECT_EQ(in.i(), 15);
    EXPECT_EQ(in.buf(), "<absent>");
    EXPECT_EQ(in.i(), 3);
    EXPECT_EQ(in.i(), 4);
    EXPECT_EQ(in.i(), 14);
    EXPECT_EQ(in.buf(), "http://example.com");
}

TEST_F(PackPrimitives, PixelArrayCarriesOneWordPerPixel) {
    // Record id 13: name, width, height, then one buffer of width × height 32-bit words, here 2 ×
    // 1 × 4 = 8 bytes.
    eval("FFI::Draw.new.upload_pixel_array('pa', 2, 1, [0xff0000ff, 0x11223344])");
    Reader in = reader();
    EXPECT_EQ(in.i(), 13);
    EXPECT_EQ(in.buf(), "pa");
    EXPECT_EQ(in.i(), 2);
    EXPECT_EQ(in.i(), 1);
    uint32_t length = 0;
    const char *bytes = threadstream_unpack_buffer(stream, &length);
    // The word values round-trip unchanged, byte order included.
    ASSERT_EQ(length, 8u);
    uint32_t words[2];
    std::memcpy(words, bytes, 8);
    EXPECT_EQ(words[0], 0xff0000ffu);
    EXPECT_EQ(words[1], 0x11223344u);
    EXPECT_TRUE(in.done());
}

TEST_F(PackPrimitives, WrongArgumentsRaiseAndPackNothing) {
    // Wrong types raise TypeError and wrong counts ArgumentError (three words for a 2 × 2 array,
    // two arguments for a solid); none of them leaves even part of a record.
    EXPECT_EQ(raised("FFI::Draw.new.draw_sprite(0, 0, 1, 1, :not_a_string)"), "TypeError");
    EXPECT_EQ(raised("FFI::Draw.new.draw_sprite_hash([1])"), "TypeError");
    EXPECT_EQ(raised("FFI::Draw.new.draw_label(0, 0, 'x', 0, 0, 0, 0, 0, 255, 5)"), "TypeError");
    EXPECT_EQ(raised("FFI::Draw.new.upload_pixel_array('p', 2, 2, [1, 2, 3])"), "ArgumentError");
    EXPECT_EQ(raised("FFI::Draw.new.draw_solid(1, 2)"), "ArgumentError");
    EXPECT_TRUE(empty());
}

// Counts the interpreter's allocations while armed.
struct CountingAllocator {
    // Static so the allocator function, which receives no object of its own, can reach the flag
    // and the count.
    static inline bool armed = false;
    static inline int count = 0;
    static void *allocf(mrb_state *, void *p, size_t size, void *) {
        // A size of 0 means free; every other request goes to realloc and is counted only while
        // armed.
        if (size == 0) {
            std::free(p);
            return nullptr;
        }
        if (armed) ++count;
        return std::realloc(p, size);
    }
};

TEST_F(PackPrimitives, SpriteHashesPackWithoutAllocatingOrRunningRuby) {
    // A separate interpreter whose every allocation passes through CountingAllocator.
    mrb_state *counted = mrb_open_allocf(CountingAllocator::allocf, nullptr);
    ASSERT_NE(counted, nullptr);
    threadstream_ruby_init(counted);
    // A default proc would run for every attribute read with a Hash lookup that can miss.
    mrb_value sprites = mrb_load_string(counted, R"(
      Array.new(100) do |i|
        h = Hash.new { |_, k| raise "Ruby ran for #{k}" }
        h.merge!(x: i, y: i, w: 32, h: 32, path: 'bunny.png', dx: 1.5, dy: -2.5)
        h
      end)");
    ASSERT_EQ(counted->exc, nullptr);
    // Grows the stream before arming so its own allocations stay out of the count.
    threadstream_claim_space(stream, 100 * 200);  // the stream's own growth is not the packer's
    CountingAllocator::count = 0;
    CountingAllocator::armed = true;
    // 100 hashes with a raising default proc and extra keys: any Hash lookup that missed would
    // raise, and any allocation would bump the count.
    for (mrb_int i = 0; i < 100; ++i) {
        threadstream_pack_sprite_primitive(counted, mrb_nil_value(),
                                           mrb_ary_ref(counted, sprites, i));
    }
    CountingAllocator::armed = false;
    EXPECT_EQ(counted->exc, nullptr);
    EXPECT_EQ(CountingAllocator::count, 0);
    Reader in = reader();
    // Each record's x matches its index, proving all 100 packed in order.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(read_sprite(in).x, static_cast<float>(i));
    EXPECT_TRUE(in.done());
    mrb_close(counted);
    // Re-runs threadstream_ruby_init for the fixture's interpreter now that the counted one is
    // closed, so TearDown sees the same setup SetUp made.
    threadstream_ruby_init(mrb);
}

TEST_F(PackPrimitives, NothingIsPackedWithoutACurrentScene) {
    // With no current scene every FFI::Draw call and the line packer must pack nothing and raise
    // nothing, since eval would fail the test on an exception.
    engine_set_current_scene(nullptr);
    eval(
        "d = FFI::Draw.new; d.draw_solid(0, 0, 1, 1, 0, 0, 0, 255); "
        "d.draw_sprite_hash({x: 0}); d.set_grid(0.0, 0.0, 1)");
    threadstream_pack_line_hash(mrb, eval("{x: 1, y: 1}"));
    EXPECT_TRUE(empty());
}

}  // namespace
