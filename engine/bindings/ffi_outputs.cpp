// Fn, Array and OutputsArray natives: tight loops games and the framework run every frame.
#include <mruby.h>
#include <mruby/array.h>
#include <mruby/class.h>
#include <mruby/hash.h>
#include <mruby/variable.h>

#include "bindings/ffi.h"
#include "render/pack/ruby_cache.h"

namespace {

// Names the natives call, kept with the interpreter (render/pack/ruby_cache.h).
struct OutputsNames {
    // Interned symbols the natives send or compare against. They are filled by fill and kept per
    // interpreter through ruby_names.
    mrb_sym call, primitive_marker, draw_override, add_dwim, mark_and_id, array_primitive, resolved,
        pending, to_a;

    static void fill(mrb_state *mrb, OutputsNames &n) {
        n.call = mrb_intern_lit(mrb, "call");
        n.primitive_marker = mrb_intern_lit(mrb, "primitive_marker");
        n.draw_override = mrb_intern_lit(mrb, "draw_override");
        n.add_dwim = mrb_intern_lit(mrb, "add_dwim");
        n.mark_and_id = mrb_intern_lit(mrb, "mark_and_id!");
        n.array_primitive = mrb_intern_lit(mrb, "array_primitive?");
        n.resolved = mrb_intern_lit(mrb, "resolved?");
        n.pending = mrb_intern_lit(mrb, "pending");
        n.to_a = mrb_intern_lit(mrb, "to_a");
    }
};

// A null result from ruby_names raises RuntimeError, so callers always get a usable table.
const OutputsNames &names(mrb_state *mrb) {
    const OutputsNames *n = velmora::ruby_names<OutputsNames>(mrb);
    if (!n) mrb_raise(mrb, E_RUNTIME_ERROR, "out of memory for the outputs natives' names");
    return *n;
}

// A null class means the framework type is not defined yet, and it is treated as "not a kind of",
// so the tests below fall through to the next case.
bool kind_of(mrb_state *mrb, mrb_value value, RClass *klass) {
    return klass && mrb_obj_is_kind_of(mrb, value, klass);
}

// The framework's classes the natives test values against; null while undefined.
struct Kinds {
    RClass *open_entity, *structure, *value_type, *enumerable, *outputs_array;
};

// Looks the classes up on every native call, so classes the framework defines after init are still
// seen.
Kinds kinds(mrb_state *mrb) {
    return Kinds{
        ruby_cache_class(mrb, RUBY_CLASS_OPEN_ENTITY), ruby_cache_class(mrb, RUBY_CLASS_STRUCT),
        ruby_cache_class(mrb, RUBY_CLASS_VALUE_TYPE), ruby_cache_class(mrb, RUBY_CLASS_ENUMERABLE),
        ruby_cache_class(mrb, RUBY_CLASS_OUTPUTS_ARRAY)};
}

// Resolved: a value the collection can draw as it is.
bool resolved(mrb_state *mrb, const Kinds &k, mrb_value value) {
    if (mrb_hash_p(value)) return true;
    if (kind_of(mrb, value, k.open_entity)) return true;
    if (kind_of(mrb, value, k.structure)) return true;
    const OutputsNames &n = names(mrb);
    // Hashes, OpenEntity and Struct instances and anything with draw_override resolve without a
    // call. Every other value gets primitive_marker sent, so it must respond to that method.
    if (mrb_respond_to(mrb, value, n.draw_override)) return true;
    mrb_value marker = mrb_funcall_argv(mrb, value, n.primitive_marker, 0, nullptr);
    // A nil marker or the symbol :pending means unresolved; any other marker, for example :sprite,
    // means resolved.
    return !mrb_nil_p(marker) && !(mrb_symbol_p(marker) && mrb_symbol(marker) == n.pending);
}

// Collections nested deeper than this are refused instead of overflowing the C stack
// (an Array that contains itself would otherwise recurse forever).
constexpr int kMaxNesting = 64;

void add_dwim(mrb_state *mrb, const Kinds &k, mrb_value collection, mrb_value value, int depth) {
    // depth starts at 0 and grows by one per nested Array, so reaching depth 65 raises
    // ArgumentError before anything at that level is added.
    if (depth > kMaxNesting) {
        mrb_raise(mrb, E_ARGUMENT_ERROR, "primitives are nested too deeply to add to outputs");
    }
    if (mrb_nil_p(value)) return;
    const OutputsNames &n = names(mrb);
    mrb_value candidate = value;
    // Hashes and Structs go straight to the resolve test. Value types are dropped, and an empty
    // Array adds nothing.
    if (mrb_hash_p(value) || kind_of(mrb, value, k.structure)) {
        candidate = value;
    } else if (kind_of(mrb, value, k.value_type)) {
        return;
    } else if (mrb_array_p(value)) {
        if (RARRAY_LEN(value) == 0) return;
    } else if (kind_of(mrb, value, k.enumerable)) {
        // Any other Enumerable is converted with to_a, and it is dropped unless that yields a
        // non-empty Array.
        candidate = mrb_funcall_argv(mrb, value, n.to_a, 0, nullptr);
        if (!mrb_array_p(candidate) || RARRAY_LEN(candidate) == 0) return;
    }

    // When the candidate resolves, the original value is pushed, not the Array that to_a produced.
    if (resolved(mrb, k, candidate)) {
        mrb_ary_push(mrb, collection, value);
        return;
    }
    // For an unresolved non-Array value, a subclass's resolved? is sent so it can raise. Its
    // return value is ignored, and the value is pushed regardless.
    if (!mrb_array_p(candidate)) {
        // A subclass may refuse what it cannot draw (the generic collections raise).
        if (mrb_obj_class(mrb, collection) != k.outputs_array) {
            mrb_funcall_argv(mrb, collection, n.resolved, 1, &value);
        }
        mrb_ary_push(mrb, collection, value);
        return;
    }
    // The length is re-read each step: a primitive_marker method may change the Array.
    bool all_resolved = true;
    for (mrb_int i = 0; i < RARRAY_LEN(candidate); ++i) {
        if (!resolved(mrb, k, mrb_ary_ref(mrb, candidate, i))) {
            all_resolved = false;
            break;
        }
    }
    // When every element resolves, they are appended flat. For example, adding [hash_a, hash_b]
    // grows the collection by two elements, not one.
    if (all_resolved) {
        mrb_ary_concat(mrb, collection, candidate);
        return;
    }
    // Otherwise the collection's array_primitive? decides whether the whole Array is itself one
    // primitive. If so, it is marked with mark_and_id! and pushed as a single element.
    if (mrb_test(mrb_funcall_argv(mrb, collection, n.array_primitive, 1, &candidate))) {
        mrb_funcall_argv(mrb, collection, n.mark_and_id, 1, &candidate);
        mrb_ary_push(mrb, collection, candidate);
        return;
    }
    // Otherwise each element is added recursively at depth + 1, so mixed nesting flattens into the
    // collection. Restoring the arena per element keeps temporaries from piling up.
    for (mrb_int i = 0; i < RARRAY_LEN(candidate); ++i) {
        const int arena = mrb_gc_arena_save(mrb);
        add_dwim(mrb, k, collection, mrb_ary_ref(mrb, candidate, i), depth + 1);
        mrb_gc_arena_restore(mrb, arena);
    }
}

// Returns the receiver so calls can be chained.
mrb_value outputs_add_dwim(mrb_state *mrb, mrb_value self) {
    mrb_value value;
    mrb_get_args(mrb, "o", &value);
    add_dwim(mrb, kinds(mrb), self, value, 0);
    return self;
}

mrb_value outputs_resolved(mrb_state *mrb, mrb_value) {
    mrb_value value;
    mrb_get_args(mrb, "o", &value);
    return mrb_bool_value(resolved(mrb, kinds(mrb), value));
}

// ---- Fn ------------------------------------------------------------------------------

mrb_value call_block(mrb_state *mrb, mrb_value block, mrb_int argc, const mrb_value *argv) {
    // The block is invoked by sending call, so any object that responds to call can stand in for
    // it.
    return mrb_funcall_argv(mrb, block, names(mrb).call, argc, argv);
}

// Returns the value unchanged, or raises TypeError naming its class.
mrb_value require_array(mrb_state *mrb, mrb_value value) {
    if (!mrb_array_p(value)) {
        mrb_raisef(mrb, E_TYPE_ERROR, "expected an Array, got %C", mrb_obj_class(mrb, value));
    }
    return value;
}

// The iteration count is the length when the call starts; each step reads the element
// at its index from the current contents.
template <typename Step>
void iterate(mrb_state *mrb, mrb_value array, Step step) {
    // Because the count is fixed, elements appended during the loop are not visited. An index past
    // a shortened end reads nil from mrb_ary_ref.
    const mrb_int count = RARRAY_LEN(array);
    for (mrb_int i = 0; i < count; ++i) {
        // Restoring the arena after each step lets the step's temporaries be collected.
        const int arena = mrb_gc_arena_save(mrb);
        step(mrb_ary_ref(mrb, array, i), i);
        mrb_gc_arena_restore(mrb, arena);
    }
}

// Takes (array, target, method) and sends method to target once per element. For example,
// each_send([a, b], obj, :foo) calls obj.foo(a) then obj.foo(b), and the index variant calls
// obj.foo(a, 0) then obj.foo(b, 1). A nil array returns nil without iterating.
mrb_value send_each(mrb_state *mrb, bool with_index) {
    mrb_value array, target;
    mrb_sym method;
    mrb_get_args(mrb, "oon", &array, &target, &method);
    if (mrb_nil_p(array)) return mrb_nil_value();
    require_array(mrb, array);
    iterate(mrb, array, [&](mrb_value e, mrb_int i) {
        // Both slots are always filled; an argc of 1 passes only the element.
        mrb_value argv[2] = {e, mrb_int_value(mrb, i)};
        mrb_funcall_argv(mrb, target, method, with_index ? 2 : 1, argv);
    });
    return mrb_nil_value();
}

mrb_value fn_each_send(mrb_state *mrb, mrb_value) { return send_each(mrb, false); }
mrb_value fn_each_with_index_send(mrb_state *mrb, mrb_value) { return send_each(mrb, true); }

mrb_value each_with_block(mrb_state *mrb, mrb_value array, mrb_value block, bool with_index) {
    iterate(mrb, array, [&](mrb_value e, mrb_int i) {
        mrb_value argv[2] = {e, mrb_int_value(mrb, i)};
        call_block(mrb, block, with_index ? 2 : 1, argv);
    });
    return mrb_nil_value();
}

// The result Array is created before the arena save, so each restore keeps it rooted. Each block
// result stays reachable once pushed into it. As with iterate, the count is the length at the
// start.
mrb_value map_with_block(mrb_state *mrb, mrb_value array, mrb_value block) {
    const mrb_int count = RARRAY_LEN(array);
    mrb_value result = mrb_ary_new_capa(mrb, count);
    const int arena = mrb_gc_arena_save(mrb);
    for (mrb_int i = 0; i < count; ++i) {
        mrb_value e = mrb_ary_ref(mrb, array, i);
        mrb_ary_push(mrb, result, call_block(mrb, block, 1, &e));
        mrb_gc_arena_restore(mrb, arena);
    }
    return result;
}

mrb_value fn_each(mrb_state *mrb, mrb_value) {
    mrb_value array, block;
    mrb_get_args(mrb, "o&", &array, &block);
    return each_with_block(mrb, require_array(mrb, array), block, false);
}

mrb_value fn_each_with_index(mrb_state *mrb, mrb_value) {
    mrb_value array, block;
    mrb_get_args(mrb, "o&", &array, &block);
    return each_with_block(mrb, require_array(mrb, array), block, true);
}

mrb_value fn_map(mrb_state *mrb, mrb_value) {
    mrb_value array, block;
    mrb_get_args(mrb, "o&", &array, &block);
    return map_with_block(mrb, require_array(mrb, array), block);
}

// ---- Array ---------------------------------------------------------------------------

mrb_value array_a_map(mrb_state *mrb, mrb_value self) {
    mrb_value block;
    mrb_get_args(mrb, "&", &block);
    return map_with_block(mrb, self, block);
}

mrb_value array_a_each(mrb_state *mrb, mrb_value self) {
    mrb_value block;
    mrb_get_args(mrb, "&", &block);
    return each_with_block(mrb, self, block, false);
}

mrb_value array_value(mrb_state *mrb, mrb_value self) {
    mrb_int index;
    mrb_get_args(mrb, "i", &index);
    return mrb_ary_ref(mrb, self, index);  // negative counts from the end; nil outside
}

// Top-level Fn's iteration helpers.
void define_fn(mrb_state *mrb) {
    // Reuses whatever class or module is bound to the top-level constant Fn; otherwise it defines
    // class Fn. The helpers are singleton methods, called as Fn.each(array) { ... }.
    RClass *fn = nullptr;
    const mrb_sym fn_name = mrb_intern_lit(mrb, "Fn");
    const mrb_value top = mrb_obj_value(mrb->object_class);
    if (mrb_const_defined_at(mrb, top, fn_name)) {
        const mrb_value bound = mrb_const_get(mrb, top, fn_name);
        if (mrb_class_p(bound) || mrb_module_p(bound)) fn = mrb_class_ptr(bound);
    }
    if (!fn) fn = mrb_define_class(mrb, "Fn", mrb->object_class);
    mrb_define_class_method(mrb, fn, "each_send", fn_each_send, MRB_ARGS_REQ(3));
    mrb_define_class_method(mrb, fn, "each_with_index_send", fn_each_with_index_send,
                            MRB_ARGS_REQ(3));
    mrb_define_class_method(mrb, fn, "each", fn_each, MRB_ARGS_REQ(1) | MRB_ARGS_BLOCK());
    mrb_define_class_method(mrb, fn, "each_with_index", fn_each_with_index,
                            MRB_ARGS_REQ(1) | MRB_ARGS_BLOCK());
    mrb_define_class_method(mrb, fn, "map", fn_map, MRB_ARGS_REQ(1) | MRB_ARGS_BLOCK());
}

void define_array_methods(mrb_state *mrb) {
    // Block variants on every Array. They skip require_array because the receiver is already the
    // Array.
    mrb_define_method(mrb, mrb->array_class, "a_map", array_a_map, MRB_ARGS_BLOCK());
    mrb_define_method(mrb, mrb->array_class, "a_each", array_a_each, MRB_ARGS_BLOCK());
}

void define_outputs_array(mrb_state *mrb) {
    // OutputsArray subclasses Array, so add_dwim's pushes and concatenations act on the receiver
    // itself. An existing Orvik::OutputsArray is reused.
    RClass *orvik = mrb_define_module(mrb, "Orvik");
    RClass *outputs_array = mrb_define_class_under(mrb, orvik, "OutputsArray", mrb->array_class);
    mrb_define_method(mrb, outputs_array, "add_dwim", outputs_add_dwim, MRB_ARGS_REQ(1));
    mrb_define_method(mrb, outputs_array, "resolved?", outputs_resolved, MRB_ARGS_REQ(1));
}

void define_array_value(mrb_state *mrb) {
    mrb_define_method(mrb, mrb->array_class, "value", array_value, MRB_ARGS_REQ(1));
}

}  // namespace

// Fn's iteration helpers, Array#a_map, #a_each and #value, and Orvik::OutputsArray#add_dwim
// and #resolved? (the class is created under Orvik when the framework has not defined it).
extern "C" void ffi_outputs_init(mrb_state *mrb) {
    define_fn(mrb);
    define_outputs_array(mrb);
    define_array_methods(mrb);
    define_array_value(mrb);
}
