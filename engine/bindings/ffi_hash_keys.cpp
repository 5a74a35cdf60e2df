// Hash#hash, Hash#eql?, Array#hash and Array#eql?. The interpreter's own codes give every
// Hash of Float values the same code (they are built from the low bits of each element's
// code, and a Float's code is its bit pattern, whose low bits are mostly zero), so a Hash
// keyed by n rects compared every key with every other: find_collisions over 10,000 rects
// took minutes to answer. These codes mix every bit of each element's code. The table
// still compares a key with eql? at every probe, which the interpreter runs as Ruby; here
// it is native for the common contents (numbers, Symbols, Strings, nested Hashes and
// Arrays) and asks Ruby only about other objects.
#include <mruby.h>
#include <mruby/array.h>
#include <mruby/class.h>
#include <mruby/hash.h>
#include <mruby/string.h>

#include <cstdint>
#include <cstring>

#include "bindings/ffi.h"

namespace {

// Containers nested deeper than this count as equal to one another from here down. Codes
// stay consistent with eql? and a Hash that contains itself still gets one.
constexpr int kMaxDepth = 32;

uint64_t mix(uint64_t z) {
    z += 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

uint64_t code_of(mrb_state *mrb, mrb_value v, int depth);

// Leaves are hashed without running any Ruby. A container holding anything else (objects
// with their own `hash`, or containers that may hold such objects) is hashed from a copy,
// because Ruby code may change the container while it is being walked.
bool is_leaf(mrb_value v) {
    switch (mrb_type(v)) {
        case MRB_TT_FALSE:
        case MRB_TT_TRUE:
        case MRB_TT_SYMBOL:
        case MRB_TT_INTEGER:
        case MRB_TT_FLOAT:
        case MRB_TT_STRING:
            return true;
        default:
            return false;
    }
}

struct PairSum {
    int depth;
    uint64_t sum;
    bool leaves_only;
};

int sum_pair(mrb_state *mrb, mrb_value key, mrb_value value, void *data) {
    auto *p = static_cast<PairSum *>(data);
    p->sum += mix((code_of(mrb, key, p->depth) * 31) ^ code_of(mrb, value, p->depth));
    return 0;
}

int check_leaves(mrb_state *, mrb_value key, mrb_value value, void *data) {
    auto *p = static_cast<PairSum *>(data);
    if (!is_leaf(key) || !is_leaf(value)) p->leaves_only = false;
    return 0;
}

// Pairs are combined by a sum, so insertion order does not matter (it does not for eql?).
uint64_t hash_code(mrb_state *mrb, mrb_value hash, int depth) {
    PairSum p{depth + 1, 0x68617368ULL + static_cast<uint64_t>(mrb_hash_size(mrb, hash)), true};
    if (depth >= kMaxDepth) return p.sum;
    mrb_hash_foreach(mrb, mrb_hash_ptr(hash), check_leaves, &p);
    if (p.leaves_only) {
        mrb_hash_foreach(mrb, mrb_hash_ptr(hash), sum_pair, &p);
        return mix(p.sum);
    }
    const int arena = mrb_gc_arena_save(mrb);
    const mrb_value keys = mrb_hash_keys(mrb, hash);
    const mrb_value values = mrb_hash_values(mrb, hash);
    for (mrb_int i = 0; i < RARRAY_LEN(keys) && i < RARRAY_LEN(values); ++i) {
        sum_pair(mrb, RARRAY_PTR(keys)[i], RARRAY_PTR(values)[i], &p);
    }
    mrb_gc_arena_restore(mrb, arena);
    return mix(p.sum);
}

uint64_t array_code(mrb_state *mrb, mrb_value array, int depth) {
    uint64_t h = 0x6172726179ULL + static_cast<uint64_t>(RARRAY_LEN(array));
    if (depth >= kMaxDepth) return h;
    bool leaves_only = true;
    for (mrb_int i = 0; i < RARRAY_LEN(array) && leaves_only; ++i) {
        leaves_only = is_leaf(RARRAY_PTR(array)[i]);
    }
    const int arena = mrb_gc_arena_save(mrb);
    const mrb_value items =
        leaves_only ? array : mrb_ary_new_from_values(mrb, RARRAY_LEN(array), RARRAY_PTR(array));
    for (mrb_int i = 0; i < RARRAY_LEN(items); ++i) {
        h = mix(h ^ code_of(mrb, mrb_ary_ref(mrb, items, i), depth + 1));
    }
    mrb_gc_arena_restore(mrb, arena);
    return h;
}

uint64_t code_of(mrb_state *mrb, mrb_value v, int depth) {
    switch (mrb_type(v)) {
        case MRB_TT_FALSE:
            return mrb_nil_p(v) ? 0x6e696cULL : 0x66616c7365ULL;
        case MRB_TT_TRUE:
            return 0x74727565ULL;
        case MRB_TT_SYMBOL:
            return mix(0x73796dULL ^ mrb_symbol(v));
        case MRB_TT_INTEGER:
            return mix(static_cast<uint64_t>(mrb_integer(v)));
        case MRB_TT_FLOAT: {
            double d = mrb_float(v);
            if (d == 0.0) d = 0.0;  // -0.0 is eql? to 0.0
            uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            return mix(bits ^ 0x666c6f6174ULL);
        }
        case MRB_TT_STRING:
            return mix(mrb_str_hash(mrb, v));
        case MRB_TT_HASH:
            return hash_code(mrb, v, depth);
        case MRB_TT_ARRAY:
            return array_code(mrb, v, depth);
        default: {
            const mrb_value code =
                mrb_funcall_argv(mrb, v, mrb_intern_lit(mrb, "hash"), 0, nullptr);
            return mix(mrb_integer_p(code) ? static_cast<uint64_t>(mrb_integer(code)) : 0);
        }
    }
}

// eql? of two values, natively when either is a leaf (a leaf is never eql? to anything
// but a leaf of its own type).
bool values_eql(mrb_state *mrb, mrb_value a, mrb_value b) {
    if (is_leaf(a) != is_leaf(b)) return false;
    if (is_leaf(a)) {
        if (mrb_type(a) != mrb_type(b)) return false;
        switch (mrb_type(a)) {
            case MRB_TT_INTEGER:
                return mrb_integer(a) == mrb_integer(b);
            case MRB_TT_FLOAT:
                return mrb_float(a) == mrb_float(b);
            case MRB_TT_STRING:
                return mrb_str_equal(mrb, a, b);
            default:
                return mrb_obj_eq(mrb, a, b);
        }
    }
    if (mrb_obj_eq(mrb, a, b)) return true;
    return mrb_test(mrb_funcall_argv(mrb, a, mrb_intern_lit(mrb, "eql?"), 1, &b));
}

struct PairMatch {
    mrb_value other;
    bool equal;
};

int match_pair(mrb_state *mrb, mrb_value key, mrb_value value, void *data) {
    auto *p = static_cast<PairMatch *>(data);
    const mrb_value theirs = mrb_hash_fetch(mrb, p->other, key, mrb_undef_value());
    if (mrb_undef_p(theirs) || !values_eql(mrb, value, theirs)) {
        p->equal = false;
        return 1;  // stop
    }
    return 0;
}

mrb_value hash_eql(mrb_state *mrb, mrb_value self) {
    mrb_value other;
    mrb_get_args(mrb, "o", &other);
    if (mrb_obj_eq(mrb, self, other)) return mrb_true_value();
    if (!mrb_hash_p(other) || mrb_hash_size(mrb, self) != mrb_hash_size(mrb, other)) {
        return mrb_false_value();
    }
    PairSum leaves{0, 0, true};
    mrb_hash_foreach(mrb, mrb_hash_ptr(self), check_leaves, &leaves);
    PairMatch p{other, true};
    if (leaves.leaves_only) {
        // Looking a leaf key up in the other Hash and comparing leaves run no Ruby.
        mrb_hash_foreach(mrb, mrb_hash_ptr(self), match_pair, &p);
        return mrb_bool_value(p.equal);
    }
    const mrb_value keys = mrb_hash_keys(mrb, self);
    const mrb_value values = mrb_hash_values(mrb, self);
    for (mrb_int i = 0; i < RARRAY_LEN(keys) && i < RARRAY_LEN(values) && p.equal; ++i) {
        match_pair(mrb, RARRAY_PTR(keys)[i], RARRAY_PTR(values)[i], &p);
    }
    return mrb_bool_value(p.equal);
}

mrb_value array_eql(mrb_state *mrb, mrb_value self) {
    mrb_value other;
    mrb_get_args(mrb, "o", &other);
    if (mrb_obj_eq(mrb, self, other)) return mrb_true_value();
    if (!mrb_array_p(other) || RARRAY_LEN(self) != RARRAY_LEN(other)) return mrb_false_value();
    // Indexed afresh each time: an element's eql? may change either Array.
    for (mrb_int i = 0; i < RARRAY_LEN(self); ++i) {
        if (i >= RARRAY_LEN(other)) return mrb_false_value();
        if (!values_eql(mrb, mrb_ary_ref(mrb, self, i), mrb_ary_ref(mrb, other, i))) {
            return mrb_false_value();
        }
    }
    return mrb_bool_value(RARRAY_LEN(self) == RARRAY_LEN(other));
}

// Immediate Integers keep the code cheap to box.
mrb_value to_code(uint64_t h) { return mrb_fixnum_value(static_cast<mrb_int>(h >> 34)); }

mrb_value hash_hash(mrb_state *mrb, mrb_value self) { return to_code(hash_code(mrb, self, 0)); }

mrb_value array_hash(mrb_state *mrb, mrb_value self) { return to_code(array_code(mrb, self, 0)); }

}  // namespace

extern "C" void ffi_hash_keys_init(mrb_state *mrb) {
    mrb_define_method(mrb, mrb->hash_class, "hash", hash_hash, MRB_ARGS_NONE());
    mrb_define_method(mrb, mrb->hash_class, "eql?", hash_eql, MRB_ARGS_REQ(1));
    mrb_define_method(mrb, mrb->array_class, "hash", array_hash, MRB_ARGS_NONE());
    mrb_define_method(mrb, mrb->array_class, "eql?", array_eql, MRB_ARGS_REQ(1));
}
