// MatrixFunctions natives. Values are plain Hashes of the framework's six classes; every
// component is read as a single-precision number (anything that is not an Integer or a
// Float reads as 0) and every result is a new Float widened from single precision.
//
// Rest arguments are read with "*" (copied into an Array) rather than as a pointer into the
// interpreter's stack: the natives call `new`, and a call may move that stack.
#include <mruby.h>
#include <mruby/array.h>
#include <mruby/class.h>
#include <mruby/hash.h>
#include <mruby/variable.h>

#include <cfloat>

#include "bindings/ffi.h"
#include "geometry/linear.h"
#include "render/pack/ruby_cache.h"

namespace {

using velmora::geometry::Mat;
using velmora::geometry::Vec;

// The order is relied on by arithmetic elsewhere. Vec2 to Vec4 and then Mat2 to Mat4 must stay
// contiguous and in size order, because size_of, vector_kind, class_slot and kClassNames all work
// from offsets of kVec2 or kMat2. kNone and kNumber sit outside both runs.
enum Kind { kNone, kVec2, kVec3, kVec4, kMat2, kMat3, kMat4, kNumber };

// Indexed by k - kVec2, so the entries must follow the Kind order from Vec2 to Mat4.
constexpr const char *kClassNames[] = {"Vec2", "Vec3", "Vec4", "Mat2", "Mat3", "Mat4"};

bool is_vector(Kind k) { return k >= kVec2 && k <= kVec4; }
bool is_matrix(Kind k) { return k >= kMat2 && k <= kMat4; }
// Meaningful only for vector and matrix kinds; for example, kVec3 gives 3 and kMat4 gives 4. Every
// caller checks the kind before asking.
int size_of(Kind k) { return is_vector(k) ? k - kVec2 + 2 : k - kMat2 + 2; }
// n must be 2 to 4; vector_kind(3) gives kVec3, the row kind of a Mat3.
Kind vector_kind(int n) { return static_cast<Kind>(kVec2 + n - 2); }

// Symbols interned once per interpreter; component[i] is the key of the i-th component, so a Vec
// of size n uses component[0] to component[n-1].
struct MatrixNames {
    mrb_sym component[4];  // x, y, z, w
    mrb_sym new_;

    static void fill(mrb_state *mrb, MatrixNames &n) {
        n.component[0] = mrb_intern_lit(mrb, "x");
        n.component[1] = mrb_intern_lit(mrb, "y");
        n.component[2] = mrb_intern_lit(mrb, "z");
        n.component[3] = mrb_intern_lit(mrb, "w");
        n.new_ = mrb_intern_lit(mrb, "new");
    }
};

// Raises instead of answering null, so every native can hold the reference without checking it.
const MatrixNames &names(mrb_state *mrb) {
    const MatrixNames *n = velmora::ruby_names<MatrixNames>(mrb);
    if (!n) mrb_raise(mrb, E_RUNTIME_ERROR, "out of memory for the matrix natives' names");
    return *n;
}

// The six classes, looked up by name until the framework has defined them.
RClass *class_slot(mrb_state *mrb, Kind k) {
    // Works by offset from RUBY_CLASS_VEC2, so the framework class enum must list Vec2 to Mat4 in
    // the same order as Kind. It may answer null, which callers test.
    return ruby_cache_class(mrb, static_cast<ruby_framework_class>(RUBY_CLASS_VEC2 + (k - kVec2)));
}

// Raises a TypeError naming the class when the framework has not defined it yet.
RClass *class_of_kind(mrb_state *mrb, Kind k) {
    RClass *c = class_slot(mrb, k);
    if (!c) mrb_raisef(mrb, E_TYPE_ERROR, "%s is not defined", kClassNames[k - kVec2]);
    return c;
}

// Kind-of tests against the six classes, so subclasses count as their base kind. Only
// Hashes qualify: everything below reads and writes them as Hashes.
Kind kind_of(mrb_state *mrb, mrb_value v) {
    // Numbers are tested before Hashes. The loop takes the first matching class in Vec2-to-Mat4
    // order.
    if (mrb_integer_p(v) || mrb_float_p(v)) return kNumber;
    if (!mrb_hash_p(v)) return kNone;
    for (int i = 0; i < 6; ++i) {
        const auto k = static_cast<Kind>(kVec2 + i);
        RClass *c = class_slot(mrb, k);
        if (c && mrb_obj_is_kind_of(mrb, v, c)) return k;
    }
    return kNone;
}

// Converting a double outside float range is undefined in C++, so such values become a signed
// infinity; 1e39 gives +inf. NaN fails both tests and converts to a float NaN.
float to_single(double d) {
    if (d > FLT_MAX) return HUGE_VALF;
    if (d < -FLT_MAX) return -HUGE_VALF;
    return static_cast<float>(d);
}

float number(mrb_value v) {
    // Large integers round to the nearest float; 16777217 reads as 16777216.
    if (mrb_integer_p(v)) return static_cast<float>(mrb_integer(v));
    if (mrb_float_p(v)) return to_single(mrb_float(v));
    return 0.0f;
}

// The float widens exactly, so 0.1f becomes the Float 0.100000001490116…, not 0.1.
mrb_value float_value(mrb_state *mrb, float f) { return mrb_float_value(mrb, f); }

// Reads only the first n components. A missing key fetches nil and so reads as 0; extra keys are
// ignored.
Vec read_vector(mrb_state *mrb, mrb_value hash, int n) {
    const MatrixNames &names_ = names(mrb);
    Vec v{n, {}};
    for (int i = 0; i < n; ++i) {
        v.c[i] = number(
            mrb_hash_fetch(mrb, hash, mrb_symbol_value(names_.component[i]), mrb_nil_value()));
    }
    return v;
}

// Row i of a matrix. A row that is missing or is not a Hash is an error, not zeros: a
// malformed matrix would otherwise multiply quietly into a wrong answer.
mrb_value row_of(mrb_state *mrb, mrb_value matrix, int i, int n) {
    // Rows are keyed by the Integers 0 to n-1, not by symbols.
    const mrb_value row = mrb_hash_fetch(mrb, matrix, mrb_fixnum_value(i), mrb_nil_value());
    if (!mrb_hash_p(row)) {
        mrb_raisef(mrb, E_TYPE_ERROR, "row %d of a Mat%d must be a Hash (a Vec%d), not %!v", i, n,
                   n, row);
    }
    return row;
}

// m.m[i][j] is component j of row i.
Mat read_matrix(mrb_state *mrb, mrb_value matrix, int n) {
    Mat m{n, {}};
    for (int i = 0; i < n; ++i) {
        const Vec row = read_vector(mrb, row_of(mrb, matrix, i, n), n);
        for (int j = 0; j < n; ++j) m.m[i][j] = row.c[j];
    }
    return m;
}

// Overwrites the first v.n components in the existing Hash with new Floats and leaves other keys
// alone.
void write_vector(mrb_state *mrb, mrb_value hash, const Vec &v) {
    const MatrixNames &n = names(mrb);
    for (int i = 0; i < v.n; ++i) {
        mrb_hash_set(mrb, hash, mrb_symbol_value(n.component[i]), float_value(mrb, v.c[i]));
    }
}

// Writes into the row Hashes the matrix already holds, so any other object sharing a row sees the
// change. A missing row raises partway through.
void write_matrix(mrb_state *mrb, mrb_value matrix, const Mat &m) {
    for (int i = 0; i < m.n; ++i) {
        Vec row{m.n, {}};
        for (int j = 0; j < m.n; ++j) row.c[j] = m.m[i][j];
        write_vector(mrb, row_of(mrb, matrix, i, m.n), row);
    }
}

// A new object made by the class's own `new` with no arguments, which must give a Hash.
mrb_value instantiate(mrb_state *mrb, RClass *c) {
    // Goes through Ruby's `new`, so an overridden initialize runs and Ruby code may execute here.
    const mrb_value object = mrb_funcall_argv(mrb, mrb_obj_value(c), names(mrb).new_, 0, nullptr);
    if (!mrb_hash_p(object)) {
        mrb_raisef(mrb, E_TYPE_ERROR, "%C.new must make a Hash, not %!v", c, object);
    }
    return object;
}

mrb_value new_vector(mrb_state *mrb, RClass *c, const Vec &v) {
    const mrb_value object = instantiate(mrb, c);
    write_vector(mrb, object, v);
    return object;
}

// Rows are filled first, then stored under 0, 1, 2, 3.
mrb_value new_matrix(mrb_state *mrb, RClass *c, const Mat &m) {
    const mrb_value object = instantiate(mrb, c);
    // Looked up before any row is made, so an undefined VecN raises before rows exist.
    RClass *row_class = class_of_kind(mrb, vector_kind(m.n));
    // At most four rows, since n is 2 to 4.
    mrb_value rows[4];
    for (int i = 0; i < m.n; ++i) {
        Vec row{m.n, {}};
        for (int j = 0; j < m.n; ++j) row.c[j] = m.m[i][j];
        rows[i] = new_vector(mrb, row_class, row);
    }
    // Rows are attached only after all of them are built, so a raise while building leaves the
    // matrix without rows.
    for (int i = 0; i < m.n; ++i) mrb_hash_set(mrb, object, mrb_fixnum_value(i), rows[i]);
    return object;
}

// --- constructors: components stored exactly as given ----------------------------------

mrb_value construct(mrb_state *mrb, Kind kind, const char *name) {
    const mrb_value *argv;
    mrb_int argc;
    mrb_get_args(mrb, "*", &argv, &argc);
    const int n = size_of(kind);
    const int expected = is_vector(kind) ? n : n * n;
    // A vector needs n arguments and a matrix n*n; for example, mat3 needs 9.
    if (argc != expected) {
        mrb_raisef(mrb, E_ARGUMENT_ERROR, "~%s~ must be given %d arguments.", name, expected);
    }
    const MatrixNames &names_ = names(mrb);
    if (is_vector(kind)) {
        const mrb_value object = instantiate(mrb, class_of_kind(mrb, kind));
        for (int i = 0; i < n; ++i) {
            // Arguments are stored untouched, so a String component stays a String; the folding
            // natives later read it as 0.
            mrb_hash_set(mrb, object, mrb_symbol_value(names_.component[i]), argv[i]);
        }
        return object;
    }
    const mrb_value object = instantiate(mrb, class_of_kind(mrb, kind));
    RClass *row_class = class_of_kind(mrb, vector_kind(n));
    mrb_value rows[4];
    for (int i = 0; i < n; ++i) {
        rows[i] = instantiate(mrb, row_class);
        for (int j = 0; j < n; ++j) {
            // Arguments run row by row: mat2(1, 2, 3, 4) gives row 0 {x: 1, y: 2} and row 1 {x: 3,
            // y: 4}.
            mrb_hash_set(mrb, rows[i], mrb_symbol_value(names_.component[j]), argv[i * n + j]);
        }
    }
    for (int i = 0; i < n; ++i) mrb_hash_set(mrb, object, mrb_fixnum_value(i), rows[i]);
    return object;
}

// Each wrapper passes its Ruby name for the argument-count message.
mrb_value vec2(mrb_state *mrb, mrb_value) { return construct(mrb, kVec2, "vec2"); }
mrb_value vec3(mrb_state *mrb, mrb_value) { return construct(mrb, kVec3, "vec3"); }
mrb_value vec4(mrb_state *mrb, mrb_value) { return construct(mrb, kVec4, "vec4"); }
mrb_value mat2(mrb_state *mrb, mrb_value) { return construct(mrb, kMat2, "mat2"); }
mrb_value mat3(mrb_state *mrb, mrb_value) { return construct(mrb, kMat3, "mat3"); }
mrb_value mat4(mrb_state *mrb, mrb_value) { return construct(mrb, kMat4, "mat4"); }

// --- the folding family ----------------------------------------------------------------

// A copy with every component read as a number; rows become new row vectors.
mrb_value copy_of(mrb_state *mrb, mrb_value v, Kind kind) {
    // The copy keeps the argument's own class, possibly a subclass. A matrix's new rows take the
    // base VecN class instead.
    RClass *c = mrb_obj_class(mrb, v);
    const int n = size_of(kind);
    return is_vector(kind) ? new_vector(mrb, c, read_vector(mrb, v, n))
                           : new_matrix(mrb, c, read_matrix(mrb, v, n));
}

// Folds left to right and writes each step into the accumulator. Vec times same-size Mat
// transforms the vector; Mat times the same Mat multiplies; Vec times the same Vec multiplies
// componentwise; two numbers give a Float. Any other pair, such as a number times a vector,
// answers nil. For example, mul(2, 3) gives 6.0.
mrb_value mul(mrb_state *mrb, mrb_value) {
    const mrb_value *argv;
    mrb_int argc;
    mrb_get_args(mrb, "*", &argv, &argc);
    // With no arguments, the answer is nil.
    if (argc == 0) return mrb_nil_value();
    mrb_value acc = mrb_nil_value();
    // Each step's temporaries are dropped from the arena after the step and only the accumulator
    // is protected, so long argument lists do not fill it.
    const int arena = mrb_gc_arena_save(mrb);
    for (mrb_int i = 0; i < argc; ++i) {
        const mrb_value arg = argv[i];
        // A nil anywhere, even after earlier steps, makes the whole answer nil.
        if (mrb_nil_p(arg)) return mrb_nil_value();
        const Kind b = kind_of(mrb, arg);
        if (i == 0) {
            // A vector or matrix is copied first, so the in-place writes below never touch the
            // caller's object. A first argument of any other kind is kept as it is. For a
            // non-number, non-Hash first argument, the next step reads kNone and answers nil.
            acc = (is_vector(b) || is_matrix(b)) ? copy_of(mrb, arg, b) : arg;
        } else {
            const Kind a = kind_of(mrb, acc);
            if (a == kNumber && b == kNumber) {
                acc = float_value(mrb, number(acc) * number(arg));
            } else if (is_vector(a) && is_matrix(b) && size_of(a) == size_of(b)) {
                const int n = size_of(a);
                write_vector(mrb, acc,
                             velmora::geometry::transform(read_vector(mrb, acc, n),
                                                          read_matrix(mrb, arg, n)));
            } else if (is_matrix(a) && a == b) {
                const int n = size_of(a);
                write_matrix(mrb, acc,
                             velmora::geometry::multiply(read_matrix(mrb, acc, n),
                                                         read_matrix(mrb, arg, n)));
            } else if (is_vector(a) && a == b) {
                const int n = size_of(a);
                write_vector(mrb, acc,
                             velmora::geometry::multiply_components(read_vector(mrb, acc, n),
                                                                    read_vector(mrb, arg, n)));
            } else {
                return mrb_nil_value();
            }
        }
        mrb_gc_arena_restore(mrb, arena);
        mrb_gc_protect(mrb, acc);
    }
    return acc;
}

// Unlike mul, nils are skipped, and each step builds a new object of the accumulator's class, so
// arguments are never written. add(1, nil, 2) gives 3.0. A single non-nil argument comes back as
// that same object, and no arguments give nil.
mrb_value add(mrb_state *mrb, mrb_value) {
    const mrb_value *argv;
    mrb_int argc;
    mrb_get_args(mrb, "*", &argv, &argc);
    mrb_value acc = mrb_nil_value();
    bool have = false;
    const int arena = mrb_gc_arena_save(mrb);
    for (mrb_int i = 0; i < argc; ++i) {
        const mrb_value arg = argv[i];
        if (mrb_nil_p(arg)) continue;
        if (!have) {
            acc = arg;
            have = true;
            continue;
        }
        const Kind a = kind_of(mrb, acc);
        const Kind b = kind_of(mrb, arg);
        if (a == kNumber && b == kNumber) {
            acc = float_value(mrb, number(acc) + number(arg));
        } else if (is_vector(a) && a == b) {
            const int n = size_of(a);
            acc = new_vector(
                mrb, mrb_obj_class(mrb, acc),
                velmora::geometry::add(read_vector(mrb, acc, n), read_vector(mrb, arg, n)));
        } else if (is_matrix(a) && a == b) {
            const int n = size_of(a);
            acc = new_matrix(
                mrb, mrb_obj_class(mrb, acc),
                velmora::geometry::add(read_matrix(mrb, acc, n), read_matrix(mrb, arg, n)));
        } else {
            return mrb_nil_value();
        }
        mrb_gc_arena_restore(mrb, arena);
        mrb_gc_protect(mrb, acc);
    }
    return acc;
}

// Uses only the first two non-nil arguments and returns as soon as it has them. Mismatched or
// non-vector kinds give nil. A single non-nil argument comes back unchanged.
mrb_value dot(mrb_state *mrb, mrb_value) {
    const mrb_value *argv;
    mrb_int argc;
    mrb_get_args(mrb, "*", &argv, &argc);
    mrb_value first = mrb_nil_value();
    bool have = false;
    for (mrb_int i = 0; i < argc; ++i) {
        const mrb_value arg = argv[i];
        if (mrb_nil_p(arg)) continue;
        if (!have) {
            first = arg;
            have = true;
            continue;
        }
        const Kind a = kind_of(mrb, first);
        if (!is_vector(a) || kind_of(mrb, arg) != a) return mrb_nil_value();
        const int n = size_of(a);
        return float_value(
            mrb, velmora::geometry::dot(read_vector(mrb, first, n), read_vector(mrb, arg, n)));
    }
    return first;
}

// Folds left over Vec3s only, so cross(a, b, c) is (a × b) × c. Each result takes the base Vec3
// class even when the inputs are subclasses.
mrb_value cross(mrb_state *mrb, mrb_value) {
    const mrb_value *argv;
    mrb_int argc;
    mrb_get_args(mrb, "*", &argv, &argc);
    mrb_value acc = mrb_nil_value();
    bool have = false;
    const int arena = mrb_gc_arena_save(mrb);
    for (mrb_int i = 0; i < argc; ++i) {
        const mrb_value arg = argv[i];
        if (mrb_nil_p(arg)) continue;
        if (!have) {
            acc = arg;
            have = true;
            continue;
        }
        if (kind_of(mrb, acc) != kVec3 || kind_of(mrb, arg) != kVec3) return mrb_nil_value();
        acc = new_vector(
            mrb, class_of_kind(mrb, kVec3),
            velmora::geometry::cross(read_vector(mrb, acc, 3), read_vector(mrb, arg, 3)));
        mrb_gc_arena_restore(mrb, arena);
        mrb_gc_protect(mrb, acc);
    }
    return acc;
}

// Takes exactly two arguments. A nil or mismatched pair reads as kNone or a different kind and
// answers nil.
mrb_value distance(mrb_state *mrb, mrb_value) {
    mrb_value a, b;
    mrb_get_args(mrb, "oo", &a, &b);
    const Kind k = kind_of(mrb, a);
    if (!is_vector(k) || kind_of(mrb, b) != k) return mrb_nil_value();
    const int n = size_of(k);
    return float_value(mrb,
                       velmora::geometry::distance(read_vector(mrb, a, n), read_vector(mrb, b, n)));
}

// Answers a new object of the base class from class_of_kind, not v's own class. Compare
// normalize!, which writes into v itself and answers it.
mrb_value normalize(mrb_state *mrb, mrb_value) {
    mrb_value v;
    mrb_get_args(mrb, "o", &v);
    const Kind k = kind_of(mrb, v);
    if (!is_vector(k)) return mrb_nil_value();
    return new_vector(mrb, class_of_kind(mrb, k),
                      velmora::geometry::normalize(read_vector(mrb, v, size_of(k))));
}

mrb_value normalize_bang(mrb_state *mrb, mrb_value) {
    mrb_value v;
    mrb_get_args(mrb, "o", &v);
    const Kind k = kind_of(mrb, v);
    if (!is_vector(k)) return mrb_nil_value();
    write_vector(mrb, v, velmora::geometry::normalize(read_vector(mrb, v, size_of(k))));
    return v;
}

// A non-matrix answers 0.0 rather than nil.
mrb_value determinant(mrb_state *mrb, mrb_value) {
    mrb_value m;
    mrb_get_args(mrb, "o", &m);
    const Kind k = kind_of(mrb, m);
    if (!is_matrix(k)) return float_value(mrb, 0.0f);
    return float_value(mrb, velmora::geometry::determinant(read_matrix(mrb, m, size_of(k))));
}

// Only Mat2 is inverted, into a new base-class Mat2. A matrix that inverse2 rejects answers nil,
// and a non-matrix also answers nil.
mrb_value inverse(mrb_state *mrb, mrb_value) {
    mrb_value m;
    mrb_get_args(mrb, "o", &m);
    switch (kind_of(mrb, m)) {
        case kMat2: {
            Mat out;
            if (!velmora::geometry::inverse2(read_matrix(mrb, m, 2), out)) return mrb_nil_value();
            return new_matrix(mrb, class_of_kind(mrb, kMat2), out);
        }
        case kMat3:
            mrb_raise(mrb, E_ARGUMENT_ERROR, "~inverse~ for ~mat3~ not implemented yet.");
            return mrb_nil_value();
        case kMat4:
            mrb_raise(mrb, E_ARGUMENT_ERROR, "~inverse~ for ~mat4~ not implemented yet.");
            return mrb_nil_value();
        default:
            return mrb_nil_value();
    }
}

}  // namespace

// The symbols are interned here, so an allocation failure raises during setup rather than in the
// first native call.
extern "C" void ffi_matrix_init(mrb_state *mrb) {
    names(mrb);
    RClass *functions = mrb_define_module(mrb, "MatrixFunctions");
    struct Native {
        const char *name;
        mrb_func_t func;
        mrb_aspec aspec;
    };
    // The folding natives and constructors take any count because they read rest arguments. The
    // others fix their arity so mruby can check it.
    static const Native natives[] = {
        {"vec2", vec2, MRB_ARGS_ANY()},
        {"vec3", vec3, MRB_ARGS_ANY()},
        {"vec4", vec4, MRB_ARGS_ANY()},
        {"mat2", mat2, MRB_ARGS_ANY()},
        {"mat3", mat3, MRB_ARGS_ANY()},
        {"mat4", mat4, MRB_ARGS_ANY()},
        {"add", add, MRB_ARGS_ANY()},
        {"mul", mul, MRB_ARGS_ANY()},
        {"dot", dot, MRB_ARGS_ANY()},
        {"cross", cross, MRB_ARGS_ANY()},
        {"distance", distance, MRB_ARGS_REQ(2)},
        {"normalize", normalize, MRB_ARGS_REQ(1)},
        {"normalize!", normalize_bang, MRB_ARGS_REQ(1)},
        {"determinant", determinant, MRB_ARGS_REQ(1)},
        {"inverse", inverse, MRB_ARGS_REQ(1)},
    };
    for (const Native &n : natives) {
        mrb_define_module_function(mrb, functions, n.name, n.func, n.aspec);
    }
}
