// Orvik::Geometry natives: rect overlap tests over Hashes and objects that answer x, y, w
// and h, a search of the Ruby-built quad tree, and find_collisions over a temporary
// native quad tree.
#include <mruby.h>
#include <mruby/array.h>
#include <mruby/class.h>
#include <mruby/error.h>
#include <mruby/hash.h>
#include <mruby/string.h>

#include <cfloat>
#include <cstdint>
#include <new>
#include <span>

#include "bindings/ffi.h"
#include "geometry/collision_tree.h"
#include "geometry/rect.h"
#include "render/pack/ruby_cache.h"

namespace {

using velmora::geometry::CollisionEntry;
using velmora::geometry::Rect;

// Ruby-built quad trees are searched recursively; a node that contains itself would
// recurse for ever, so the search gives up this deep. Trees made by create_quad_tree are
// at most a few dozen levels deep.
constexpr int kQuadTreeSearchMaxDepth = 4096;
constexpr const char *kQuadTreeMethod = "find_intersect_rect_quad_tree";

struct GeometryNames {
    mrb_sym field[4];  // x, y, w, h
    mrb_sym bounding_box, rects;
    mrb_sym children[3];   // top_left, top_right, bottom_left: searched recursively
    mrb_sym bottom_right;  // searched by the loop that continues there

    static void fill(mrb_state *mrb, GeometryNames &n) {
        n.field[0] = mrb_intern_lit(mrb, "x");
        n.field[1] = mrb_intern_lit(mrb, "y");
        n.field[2] = mrb_intern_lit(mrb, "w");
        n.field[3] = mrb_intern_lit(mrb, "h");
        n.bounding_box = mrb_intern_lit(mrb, "bounding_box");
        n.rects = mrb_intern_lit(mrb, "rects");
        n.children[0] = mrb_intern_lit(mrb, "top_left");
        n.children[1] = mrb_intern_lit(mrb, "top_right");
        n.children[2] = mrb_intern_lit(mrb, "bottom_left");
        n.bottom_right = mrb_intern_lit(mrb, "bottom_right");
    }
};

const GeometryNames &names(mrb_state *mrb) {
    const GeometryNames *n = velmora::ruby_names<GeometryNames>(mrb);
    if (!n) mrb_raise(mrb, E_RUNTIME_ERROR, "out of memory for the geometry natives' names");
    return *n;
}

// A double narrowed to single precision; values beyond the float range become infinities
// instead of undefined behaviour.
float to_single(double d) {
    if (d > FLT_MAX) return HUGE_VALF;
    if (d < -FLT_MAX) return -HUGE_VALF;
    return static_cast<float>(d);
}

bool number_of(mrb_value v, float *out) {
    if (mrb_integer_p(v)) {
        *out = static_cast<float>(mrb_integer(v));
        return true;
    }
    if (mrb_float_p(v)) {
        *out = to_single(mrb_float(v));
        return true;
    }
    return false;
}

mrb_value fetch(mrb_state *mrb, mrb_value hash, mrb_sym key) {
    return mrb_hash_fetch(mrb, hash, mrb_symbol_value(key), mrb_nil_value());
}

// A rect must be an object: a Hash read by key, anything else through its x, y, w and h
// methods. nil, numbers, Symbols and the like are refused before anything is read.
void check_rect_object(mrb_state *mrb, mrb_value rect, const char *method) {
    if (!mrb_immediate_p(rect)) return;
    mrb_raisef(mrb, E_TYPE_ERROR,
               "~%s~ was given %!v where a rect (a Hash with :x, :y, :w and :h, or an object "
               "that answers x, y, w and h) was expected",
               method, rect);
}

void read_rect_values(mrb_state *mrb, mrb_value rect, mrb_value out[4]) {
    const GeometryNames &n = names(mrb);
    if (mrb_hash_p(rect)) {
        for (int k = 0; k < 4; ++k) out[k] = fetch(mrb, rect, n.field[k]);
    } else {
        for (int k = 0; k < 4; ++k) out[k] = mrb_funcall_argv(mrb, rect, n.field[k], 0, nullptr);
    }
}

// The rect's four numbers; false when one of them is not a number.
bool read_rect(mrb_state *mrb, mrb_value rect, Rect *out) {
    mrb_value v[4];
    read_rect_values(mrb, rect, v);
    return number_of(v[0], &out->x) & number_of(v[1], &out->y) & number_of(v[2], &out->w) &
           number_of(v[3], &out->h);
}

void raise_invalid_rects(mrb_state *mrb, mrb_value one, mrb_value two) {
    mrb_value text = mrb_str_new_lit(
        mrb,
        "* ERROR: ~Geometry::intersect_rect~\nI was given arguments that look invalid.\n"
        "** rect_one:\n");
    mrb_str_cat_str(mrb, text, mrb_obj_as_string(mrb, one));
    mrb_str_cat_lit(mrb, text, "\n** rect_two:\n");
    mrb_str_cat_str(mrb, text, mrb_obj_as_string(mrb, two));
    mrb_str_cat_lit(mrb, text,
                    "\n** NOTE:\n~intersect_rect?~ must be given two objects that ~respond_to?~ "
                    "~:x~, ~:y~, ~:w~, and ~:h~ all of which must return ~Numeric~ values.");
    mrb_exc_raise(mrb, mrb_exc_new_str(mrb, E_ARGUMENT_ERROR, text));
}

// Reads one rect of a comparison; false when one of its values is not a number.
bool read_checked(mrb_state *mrb, mrb_value rect, Rect *out, const char *method) {
    check_rect_object(mrb, rect, method);
    return read_rect(mrb, rect, out);
}

// Reads both rects, raising the invalid-arguments error naming both when a value is not a
// number.
void read_rect_pair(mrb_state *mrb, mrb_value one, mrb_value two, Rect *a, Rect *b,
                    const char *method) {
    check_rect_object(mrb, one, method);
    check_rect_object(mrb, two, method);
    const bool a_ok = read_rect(mrb, one, a);
    const bool b_ok = read_rect(mrb, two, b);
    if (!a_ok || !b_ok) raise_invalid_rects(mrb, one, two);
}

float tolerance_of(mrb_value v) {
    float t;
    return number_of(v, &t) ? t : velmora::geometry::kDefaultTolerance;
}

mrb_value intersect_rect_function(mrb_state *mrb, mrb_value) {
    mrb_value one, two, tolerance = mrb_nil_value();
    mrb_get_args(mrb, "oo|o", &one, &two, &tolerance);
    Rect a, b;
    read_rect_pair(mrb, one, two, &a, &b, "intersect_rect?");
    return mrb_bool_value(velmora::geometry::intersect_rect(a, b, tolerance_of(tolerance)));
}

mrb_value intersect_rect_method(mrb_state *mrb, mrb_value self) {
    mrb_value other, tolerance = mrb_nil_value();
    mrb_get_args(mrb, "o|o", &other, &tolerance);
    Rect a, b;
    read_rect_pair(mrb, self, other, &a, &b, "intersect_rect?");
    return mrb_bool_value(velmora::geometry::intersect_rect(a, b, tolerance_of(tolerance)));
}

// The first element of rects that intersects rect, or nil. Also the instance method; the
// receiver plays no part.
mrb_value find_intersect_rect(mrb_state *mrb, mrb_value) {
    mrb_value rect, rects, tolerance = mrb_nil_value();
    mrb_get_args(mrb, "oo|o", &rect, &rects, &tolerance);
    if (mrb_nil_p(rect) || mrb_nil_p(rects)) return mrb_nil_value();
    if (!mrb_array_p(rects)) {
        mrb_raisef(mrb, E_TYPE_ERROR, "~find_intersect_rect~ needs an Array of rects, not %!v",
                   rects);
    }
    const float t = tolerance_of(tolerance);
    Rect r;
    bool r_ok = true;
    // Indexed afresh each time, and the element held: a rect's reader may change the Array
    // while we walk it.
    const int arena = mrb_gc_arena_save(mrb);
    for (mrb_int i = 0; i < RARRAY_LEN(rects); ++i) {
        mrb_gc_arena_restore(mrb, arena);
        if (i == 0) r_ok = read_checked(mrb, rect, &r, "find_intersect_rect");
        const mrb_value element = mrb_ary_ref(mrb, rects, i);
        mrb_gc_protect(mrb, element);
        Rect e;
        const bool e_ok = read_checked(mrb, element, &e, "find_intersect_rect");
        if (!r_ok || !e_ok) raise_invalid_rects(mrb, rect, element);
        if (velmora::geometry::intersect_rect(r, e, t)) return element;
    }
    return mrb_nil_value();
}

void check_node(mrb_state *mrb, mrb_value node) {
    if (!mrb_hash_p(node)) {
        mrb_raisef(mrb, E_TYPE_ERROR,
                   "~find_intersect_rect_quad_tree~ was given %!v where a quad tree node (a Hash "
                   "with :bounding_box and :rects) was expected",
                   node);
    }
}

// The tree walk: a node's own rects, then its top-left, top-right and bottom-left
// subtrees, then on to its bottom-right node, for as long as the node's box intersects.
// Nothing is allocated here, so a rect's reader may raise at any point.
mrb_value search_quad_tree(mrb_state *mrb, mrb_value rect, const Rect &r, mrb_value node, float t,
                           int depth) {
    const GeometryNames &n = names(mrb);
    // Readers may change the tree while it is walked; what is being looked at stays
    // protected from the collector until the walk moves on.
    const int arena = mrb_gc_arena_save(mrb);
    while (!mrb_nil_p(node)) {
        mrb_gc_arena_restore(mrb, arena);
        mrb_gc_protect(mrb, node);
        if (++depth > kQuadTreeSearchMaxDepth) {
            mrb_raisef(mrb, E_ARGUMENT_ERROR,
                       "~find_intersect_rect_quad_tree~: the quad tree is more than %d levels deep "
                       "(does a node contain itself?)",
                       kQuadTreeSearchMaxDepth);
        }
        check_node(mrb, node);
        const mrb_value box = fetch(mrb, node, n.bounding_box);
        mrb_gc_protect(mrb, box);
        Rect b;
        if (!read_checked(mrb, box, &b, kQuadTreeMethod)) raise_invalid_rects(mrb, box, rect);
        if (!velmora::geometry::intersect_rect(b, r, t)) return mrb_nil_value();

        const mrb_value list = fetch(mrb, node, n.rects);
        mrb_gc_protect(mrb, list);
        if (mrb_array_p(list)) {
            const int list_arena = mrb_gc_arena_save(mrb);
            for (mrb_int i = 0; i < RARRAY_LEN(list); ++i) {
                mrb_gc_arena_restore(mrb, list_arena);
                const mrb_value element = mrb_ary_ref(mrb, list, i);
                if (mrb_nil_p(element)) break;
                mrb_gc_protect(mrb, element);
                Rect e;
                if (!read_checked(mrb, element, &e, kQuadTreeMethod)) {
                    raise_invalid_rects(mrb, rect, element);
                }
                if (velmora::geometry::intersect_rect(r, e, t)) return element;
            }
        } else if (!mrb_nil_p(list)) {
            mrb_raisef(mrb, E_TYPE_ERROR,
                       "~find_intersect_rect_quad_tree~: a node's :rects must be an Array, not %!v",
                       list);
        }
        for (mrb_sym child : n.children) {
            const mrb_value hit = search_quad_tree(mrb, rect, r, fetch(mrb, node, child), t, depth);
            if (!mrb_nil_p(hit)) return hit;
        }
        node = fetch(mrb, node, n.bottom_right);
    }
    return mrb_nil_value();
}

mrb_value find_intersect_rect_quad_tree(mrb_state *mrb, mrb_value) {
    mrb_value rect, node, tolerance = mrb_nil_value();
    mrb_get_args(mrb, "oo|o", &rect, &node, &tolerance);
    if (mrb_nil_p(node)) return mrb_nil_value();
    check_rect_object(mrb, rect, "find_intersect_rect_quad_tree");
    check_node(mrb, node);
    Rect r;
    const bool r_ok = read_rect(mrb, rect, &r);
    if (!r_ok) {
        // Named with the root's box, the first rect it would have been compared with.
        raise_invalid_rects(mrb, fetch(mrb, node, names(mrb).bounding_box), rect);
    }
    return search_quad_tree(mrb, rect, r, node, tolerance_of(tolerance), 0);
}

// Scratch memory owned by the interpreter (a String's buffer), so that nothing leaks when
// a rect's reader raises half way through.
template <class T>
T *scratch(mrb_state *mrb, mrb_int count) {
    if (count > static_cast<mrb_int>(INT32_MAX / sizeof(T))) {
        mrb_raise(mrb, E_ARGUMENT_ERROR, "~find_collisions~: too many rects");
    }
    mrb_value buffer = mrb_str_new_capa(mrb, static_cast<size_t>(count) * sizeof(T));
    return reinterpret_cast<T *>(RSTRING_PTR(buffer));
}

mrb_value find_collisions(mrb_state *mrb, mrb_value) {
    mrb_value rects;
    mrb_get_args(mrb, "o", &rects);
    if (mrb_nil_p(rects)) return mrb_hash_new(mrb);
    if (!mrb_array_p(rects)) {
        mrb_raisef(mrb, E_TYPE_ERROR, "~find_collisions~ needs an Array of rects, not %!v", rects);
    }
    const mrb_int count = RARRAY_LEN(rects);
    if (count == 0) return mrb_hash_new(mrb);

    // A private copy keeps every element alive and in place however the readers behave.
    const mrb_value objects = mrb_ary_new_from_values(mrb, count, RARRAY_PTR(rects));
    CollisionEntry *entries = scratch<CollisionEntry>(mrb, count);
    int32_t *partners = scratch<int32_t>(mrb, count);

    // Every rect is read before any native structure exists: readers may raise.
    const int arena = mrb_gc_arena_save(mrb);
    for (mrb_int i = 0; i < count; ++i) {
        const mrb_value rect = RARRAY_PTR(objects)[i];
        check_rect_object(mrb, rect, "find_collisions");
        mrb_value v[4];
        read_rect_values(mrb, rect, v);
        float *slots[4] = {&entries[i].box.x, &entries[i].box.y, &entries[i].box.w,
                           &entries[i].box.h};
        for (int k = 0; k < 4; ++k) {
            if (!number_of(v[k], slots[k])) *slots[k] = 0.0f;
        }
        entries[i].identity = static_cast<uint64_t>(mrb_obj_id(rect));
        mrb_gc_arena_restore(mrb, arena);
    }

    bool out_of_memory = false;
    try {
        velmora::geometry::find_collision_partners(
            std::span<const CollisionEntry>(entries, static_cast<size_t>(count)),
            std::span<int32_t>(partners, static_cast<size_t>(count)));
    } catch (const std::bad_alloc &) {
        out_of_memory = true;
    }
    if (out_of_memory) mrb_raise(mrb, E_RUNTIME_ERROR, "~find_collisions~ ran out of memory");

    // The tree is gone; building the answer may call Ruby (Hash keys are hashed). Sized
    // up front: growing a table of rect keys rehashes every key each time.
    mrb_int answered = 0;
    for (mrb_int i = 0; i < count; ++i) answered += partners[i] >= 0;
    mrb_value result = mrb_hash_new_capa(mrb, answered);
    const int result_arena = mrb_gc_arena_save(mrb);
    for (mrb_int i = 0; i < count; ++i) {
        if (partners[i] < 0) continue;
        mrb_hash_set(mrb, result, RARRAY_PTR(objects)[i], RARRAY_PTR(objects)[partners[i]]);
        mrb_gc_arena_restore(mrb, result_arena);
    }
    return result;
}

}  // namespace

extern "C" void ffi_geometry_init(mrb_state *mrb) {
    names(mrb);
    RClass *orvik = mrb_define_module(mrb, "Orvik");
    RClass *geometry = mrb_define_module_under(mrb, orvik, "Geometry");
    mrb_define_class_method(mrb, geometry, "intersect_rect?", intersect_rect_function,
                            MRB_ARGS_ARG(2, 1));
    mrb_define_method(mrb, geometry, "intersect_rect?", intersect_rect_method, MRB_ARGS_ARG(1, 1));
    mrb_define_module_function(mrb, geometry, "find_intersect_rect", find_intersect_rect,
                               MRB_ARGS_ARG(2, 1));
    mrb_define_class_method(mrb, geometry, "find_intersect_rect?", find_intersect_rect,
                            MRB_ARGS_ARG(2, 1));
    mrb_define_module_function(mrb, geometry, "find_intersect_rect_quad_tree",
                               find_intersect_rect_quad_tree, MRB_ARGS_ARG(2, 1));
    mrb_define_class_method(mrb, geometry, "find_collisions", find_collisions, MRB_ARGS_REQ(1));
}
