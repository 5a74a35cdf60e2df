// The Orvik::Geometry natives on a bare interpreter: Hash rects, object rects, the quad
// tree search and find_collisions, with their errors.
#include <gtest/gtest.h>
#include <mruby.h>
#include <mruby/array.h>
#include <mruby/hash.h>
#include <mruby/variable.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "bindings/ffi.h"
#include "geometry/rect.h"
#include "ruby_fixture.h"

namespace {

class FfiGeometry : public RubyFixture {
  protected:
    void SetUp() override {
        RubyFixture::SetUp();
        ffi_geometry_init(mrb);
        run(R"RUBY(
            G = Orvik::Geometry
            class Hash; include Orvik::Geometry; end
            # A rect that answers x, y, w and h through methods.
            class Box
              include Orvik::Geometry
              attr_accessor :x, :y, :w, :h
              def initialize(x, y, w, h); @x, @y, @w, @h = x, y, w, h; end
              def to_s; "Box(#{x}, #{y}, #{w}, #{h})"; end
            end
            def r(x, y, w, h); { x: x, y: y, w: w, h: h }; end
        )RUBY");
    }
};

TEST_F(FfiGeometry, IntersectRectTable) {
    const EvalCase cases[] = {
        // Touching edges do not intersect with the default tolerance, do with 0.
        {"G.intersect_rect?(r(0, 0, 10, 10), r(10, 0, 10, 10))", "false"},
        {"G.intersect_rect?(r(0, 0, 10, 10), r(10, 0, 10, 10), 0)", "true"},
        // Overlap 0.3 is more than twice the tolerance; 0.1 is not.
        {"G.intersect_rect?(r(0, 0, 10, 10), r(9.7, 0, 10, 10))", "true"},
        {"G.intersect_rect?(r(0, 0, 10, 10), r(9.9, 0, 10, 10))", "false"},
        // Anything but a number as tolerance means 0.1.
        {"G.intersect_rect?(r(0, 0, 10, 10), r(9.9, 0, 10, 10), nil)", "false"},
        {"G.intersect_rect?(r(0, 0, 10, 10), r(9.9, 0, 10, 10), 'wide')", "false"},
        {"G.intersect_rect?(r(0, 0, 10, 10), r(9.9, 0, 10, 10), 0.0)", "true"},
        // Receiver-first and object rects.
        {"r(0, 0, 10, 10).intersect_rect?(r(5, 5, 1, 1))", "true"},
        {"Box.new(0, 0, 10, 10).intersect_rect?(Box.new(20, 0, 1, 1))", "false"},
        {"G.intersect_rect?(Box.new(0, 0, 10, 10), r(5, 5, 1, 1))", "true"},
        // Hash rects are read by key: the Hash's own methods play no part.
        {"h = r(0, 0, 10, 10); def h.x; 100; end; G.intersect_rect?(h, r(5, 5, 1, 1))", "true"},
        {"G.intersect_rect?(r(2**40, 0, 10, 10), r(2**40, 0, 10, 10))", "true"},
    };
    for (const EvalCase &c : cases) EXPECT_EQ(eval(c.code), c.expected) << c.code;
}

TEST_F(FfiGeometry, InvalidRectsNameBothInTheError) {
    const std::string expected =
        "raised ArgumentError: * ERROR: ~Geometry::intersect_rect~\n"
        "I was given arguments that look invalid.\n"
        "** rect_one:\n{:x=>0, :y=>0, :w=>nil, :h=>10}\n"
        "** rect_two:\nBox(1, 1, 1, 1)\n"
        "** NOTE:\n~intersect_rect?~ must be given two objects that ~respond_to?~ ~:x~, ~:y~, "
        "~:w~, and ~:h~ all of which must return ~Numeric~ values.";
    EXPECT_EQ(eval("G.intersect_rect?({x: 0, y: 0, w: nil, h: 10}, Box.new(1, 1, 1, 1))"),
              expected);
    // A String or a missing key is no number either; find_intersect_rect reports the
    // rect and the element it was comparing.
    EXPECT_NE(eval("G.intersect_rect?(r(0, 0, '10', 10), r(0, 0, 1, 1))")
                  .find("raised ArgumentError: * ERROR: ~Geometry::intersect_rect~"),
              std::string::npos);
    EXPECT_NE(eval("G.find_intersect_rect(r(0, 0, 1, 1), [r(5, 5, 1, 1), {x: 1}])")
                  .find("** rect_two:\n{:x=>1}\n"),
              std::string::npos);
}

TEST_F(FfiGeometry, NonObjectsAreTypeErrors) {
    const char *calls[] = {
        "G.intersect_rect?(nil, r(0, 0, 1, 1))",
        "G.intersect_rect?(r(0, 0, 1, 1), 5)",
        "G.find_intersect_rect(r(0, 0, 1, 1), 5)",
        "G.find_intersect_rect(r(0, 0, 1, 1), [r(5, 5, 1, 1), :rect])",
        "G.find_intersect_rect(false, [r(0, 0, 1, 1)])",
        "G.find_collisions(5)",
        "G.find_collisions([r(0, 0, 1, 1), nil])",
        "G.find_intersect_rect_quad_tree(r(0, 0, 1, 1), 3)",
        "G.find_intersect_rect_quad_tree(r(0, 0, 1, 1), {bounding_box: r(0, 0, 9, 9), rects: 4})",
    };
    for (const char *code : calls) {
        EXPECT_EQ(eval(code).rfind("raised TypeError: ", 0), 0u) << code << " -> " << eval(code);
    }
}

TEST_F(FfiGeometry, FindIntersectRect) {
    const EvalCase cases[] = {
        {"G.find_intersect_rect(r(0, 0, 10, 10), [])", "nil"},
        {"G.find_intersect_rect(r(0, 0, 10, 10), nil)", "nil"},
        {"G.find_intersect_rect(nil, [r(0, 0, 10, 10)])", "nil"},
        {"G.find_intersect_rect(r(0, 0, 10, 10), [r(20, 0, 5, 5), r(5, 5, 5, 5), r(1, 1, 1, 1)])",
         "{:x=>5, :y=>5, :w=>5, :h=>5}"},
        {"G.find_intersect_rect?(r(0, 0, 10, 10), [r(10, 0, 5, 5)], 0)",
         "{:x=>10, :y=>0, :w=>5, :h=>5}"},
        {"G.find_intersect_rect?(r(0, 0, 10, 10), [r(10, 0, 5, 5)])", "nil"},
        // The instance form ignores its receiver.
        {"r(100, 100, 1, 1).find_intersect_rect(Box.new(0, 0, 2, 2), [r(1, 1, 1, 1)]).to_s",
         "\"{:x=>1, :y=>1, :w=>1, :h=>1}\""},
    };
    for (const EvalCase &c : cases) EXPECT_EQ(eval(c.code), c.expected) << c.code;
}

TEST_F(FfiGeometry, FindCollisions) {
    const EvalCase cases[] = {
        {"G.find_collisions(nil)", "{}"},
        {"G.find_collisions([])", "{}"},
        // Touching counts here, unlike intersect_rect?: each maps to the other.
        {"a = r(0, 0, 10, 10); b = r(10, 0, 10, 10); h = G.find_collisions([a, b]); "
         "[h[a].equal?(b), h[b].equal?(a), h.size]",
         "[true, true, 2]"},
        {"G.find_collisions([r(0, 0, 10, 10), r(5, 5, 10, 10), r(2, 2, 10, 10)]).size", "3"},
        // One object listed twice does not collide with itself.
        {"a = r(0, 0, 10, 10); G.find_collisions([a, a])", "{}"},
        // Object rects, and values that are not numbers reading as 0.
        {"a = Box.new(0, 0, 5, 5); b = Box.new(nil, 'y', 1, 1); c = Box.new(50, 50, 1, 1); "
         "h = G.find_collisions([a, b, c]); [h[a].equal?(b), h.key?(c)]",
         "[true, false]"},
    };
    for (const EvalCase &c : cases) EXPECT_EQ(eval(c.code), c.expected) << c.code;
}

TEST_F(FfiGeometry, ReadersThatRaiseOrMeddleLeaveNothingBehind) {
    // The error of a rect's reader comes through; under the sanitizers this also shows that
    // nothing native was left allocated.
    run(R"RUBY(
        class Bad
          attr_reader :x, :y, :h
          def initialize; @x = @y = 0; @h = 5; end
          def w; raise "no width"; end
        end
    )RUBY");
    EXPECT_EQ(eval("G.find_collisions([r(0, 0, 5, 5)] * 50 + [Bad.new])"),
              "raised RuntimeError: no width");
    EXPECT_EQ(eval("G.intersect_rect?(Bad.new, r(0, 0, 5, 5))"), "raised RuntimeError: no width");
    // A reader that empties the list being searched: the answer is still about the rects
    // as they were handed over, and no freed object is touched.
    run(R"RUBY(
        class Meddler
          attr_reader :x, :y, :w, :h
          def initialize(list); @list = list; @x = @y = 0; @w = @h = 5; end
          def w; @list.clear; GC.start; @w; end
        end
    )RUBY");
    EXPECT_EQ(
        eval("list = []; m = Meddler.new(list); list.concat([m, r(1, 1, 1, 1), r(2, 2, 1, 1)]); "
             "G.find_collisions(list).size"),
        "3");
    EXPECT_EQ(eval("list = []; m = Meddler.new(list); list.concat([r(9, 9, 1, 1), m]); "
                   "G.find_intersect_rect(r(0, 0, 1, 1), list).equal?(m)"),
              "true");
}

TEST_F(FfiGeometry, QuadTreeSearch) {
    run(R"RUBY(
        $inner = r(60, 60, 10, 10)
        $straddler = r(45, 45, 10, 10)
        $tree = {
          bounding_box: r(0, 0, 100, 100),
          rects: [$straddler],
          top_left: { bounding_box: r(0, 50, 50, 50), rects: [] },
          top_right: { bounding_box: r(50, 50, 50, 50), rects: [$inner] },
          bottom_left: { bounding_box: r(0, 0, 50, 50), rects: [nil, r(1, 1, 1, 1)] },
          bottom_right: { bounding_box: r(50, 0, 50, 50), rects: [r(90, 1, 5, 5)] },
        }
    )RUBY");
    const EvalCase cases[] = {
        {"G.find_intersect_rect_quad_tree(r(62, 62, 1, 1), $tree).equal?($inner)", "true"},
        {"G.find_intersect_rect_quad_tree(r(50, 50, 1, 1), $tree).equal?($straddler)", "true"},
        {"G.find_intersect_rect_quad_tree(r(91, 2, 1, 1), $tree)", "{:x=>90, :y=>1, :w=>5, :h=>5}"},
        // A nil element ends the scan of its list.
        {"G.find_intersect_rect_quad_tree(r(1, 1, 1, 1), $tree, 0)", "nil"},
        {"G.find_intersect_rect_quad_tree(r(500, 500, 1, 1), $tree)", "nil"},
        {"G.find_intersect_rect_quad_tree(r(62, 62, 1, 1), nil)", "nil"},
        {"r(0, 0, 0, 0).find_intersect_rect_quad_tree(r(62, 62, 1, 1), $tree).equal?($inner)",
         "true"},
    };
    for (const EvalCase &c : cases) EXPECT_EQ(eval(c.code), c.expected) << c.code;

    // A node that contains itself is an error, not a crash.
    EXPECT_EQ(eval("t = { bounding_box: r(0, 0, 9, 9), rects: [] }; t[:top_left] = t; "
                   "G.find_intersect_rect_quad_tree(r(1, 1, 1, 1), t)")
                  .rfind("raised ArgumentError: ~find_intersect_rect_quad_tree~: the quad tree is "
                         "more than 4096 levels deep",
                         0),
              0u);
    EXPECT_EQ(eval("t = { bounding_box: r(0, 0, 9, 9), rects: [] }; t[:bottom_right] = t; "
                   "G.find_intersect_rect_quad_tree(r(1, 1, 1, 1), t)")
                  .rfind("raised ArgumentError", 0),
              0u);
}

// Over random Hash rects the native answer names a partner for exactly the rects that
// overlap another (touching counts), and every partner overlaps its key.
TEST_F(FfiGeometry, FindCollisionsAgreesWithPairwiseChecks) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pos(-200, 1280);
    std::uniform_int_distribution<int> size(0, 40);
    for (int round = 0; round < 20; ++round) {
        const int count = 50 + round * 40;
        std::vector<velmora::geometry::Rect> boxes;
        const int arena = mrb_gc_arena_save(mrb);
        mrb_value list = mrb_ary_new(mrb);
        for (int i = 0; i < count; ++i) {
            const velmora::geometry::Rect b{
                static_cast<float>(pos(rng)), static_cast<float>(pos(rng) / 2),
                static_cast<float>(size(rng)), static_cast<float>(size(rng))};
            boxes.push_back(b);
            mrb_value h = mrb_hash_new(mrb);
            const char *keys[] = {"x", "y", "w", "h"};
            const float values[] = {b.x, b.y, b.w, b.h};
            for (int k = 0; k < 4; ++k) {
                mrb_hash_set(mrb, h, mrb_symbol_value(mrb_intern_cstr(mrb, keys[k])),
                             mrb_fixnum_value(static_cast<mrb_int>(values[k])));
            }
            mrb_hash_set(mrb, h, mrb_symbol_value(mrb_intern_lit(mrb, "i")), mrb_fixnum_value(i));
            mrb_ary_push(mrb, list, h);
        }
        mrb_gv_set(mrb, mrb_intern_lit(mrb, "$list"), list);
        mrb_gc_arena_restore(mrb, arena);
        // Pairs [key index, partner index].
        const std::string text =
            eval("G.find_collisions($list).map { |k, v| [k[:i], v[:i]] }.flatten");
        std::vector<int> flat;
        for (size_t at = 1; at < text.size();) {
            size_t end = text.find_first_of(",]", at);
            flat.push_back(std::stoi(text.substr(at, end - at)));
            at = end + 2;
        }
        std::set<int> keys;
        for (size_t k = 0; k + 1 < flat.size(); k += 2) {
            keys.insert(flat[k]);
            ASSERT_NE(flat[k], flat[k + 1]);
            ASSERT_TRUE(velmora::geometry::overlaps(boxes[flat[k]], boxes[flat[k + 1]]));
        }
        for (int i = 0; i < count; ++i) {
            bool any = false;
            for (int j = 0; j < count && !any; ++j) {
                any = j != i && velmora::geometry::overlaps(boxes[i], boxes[j]);
            }
            ASSERT_EQ(keys.count(i) == 1, any) << "round " << round << " rect " << i;
        }
    }
}

}  // namespace
