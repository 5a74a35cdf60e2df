#pragma once
// What native code keeps of one interpreter: the framework's classes it tests values
// against, and the tables of names it interns once (the packers', the outputs natives',
// the frame's, the input translation's). The cache lives in the interpreter itself and is
// freed when the interpreter closes, so a new interpreter never sees another one's names,
// even at the same address.
#include <mruby.h>

#include <cstddef>

extern "C" {

enum ruby_framework_class {
    RUBY_CLASS_OPEN_ENTITY,    // Orvik::OpenEntity
    RUBY_CLASS_STRICT_ENTITY,  // Orvik::StrictEntity
    RUBY_CLASS_OUTPUTS_ARRAY,  // Orvik::OutputsArray
    RUBY_CLASS_STRUCT,         // Struct
    RUBY_CLASS_VALUE_TYPE,     // ValueType
    RUBY_CLASS_ENUMERABLE,     // Enumerable
    RUBY_CLASS_VEC2,           // Vec2, Vec3, Vec4, Mat2, Mat3, Mat4 in this order
    RUBY_CLASS_VEC3,
    RUBY_CLASS_VEC4,
    RUBY_CLASS_MAT2,
    RUBY_CLASS_MAT3,
    RUBY_CLASS_MAT4,
    RUBY_CLASS_COUNT
};

// The class or module, or null while the framework has not defined it. A found one is kept
// (the framework never redefines it); a missing one is looked up again on the next call.
struct RClass *ruby_cache_class(mrb_state *mrb, enum ruby_framework_class which);

// The table of `size` bytes kept under `key` (any address unique to its user), zeroed and
// handed to `fill` (with `context`) on the first request. Null when memory runs out.
void *ruby_cache_table(mrb_state *mrb, const void *key, size_t size,
                       void (*fill)(mrb_state *mrb, void *table, void *context), void *context);

}  // extern "C"

namespace velmora {

// A table type's names: Table::fill(mrb, table) interns them on first use.
template <typename Table>
const Table *ruby_names(mrb_state *mrb) {
    static const char key = 0;
    return static_cast<const Table *>(ruby_cache_table(
        mrb, &key, sizeof(Table),
        [](mrb_state *m, void *table, void *) { Table::fill(m, *static_cast<Table *>(table)); },
        nullptr));
}

}  // namespace velmora
