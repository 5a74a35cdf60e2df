/*
 * Keeps per-interpreter native data in the interpreter's user-data pointer: one RubyCache,
 * allocated on first request and freed by an atexit hook when the interpreter closes. Framework
 * classes are resolved by their constant path and remembered once found. Name tables are keyed by
 * any caller-chosen address, allocated zeroed and filled once on first request. If the cache
 * cannot be allocated, class lookups still work uncached and table requests get null.
 */
#include "render/pack/ruby_cache.h"

#include <SDL.h>
#include <mruby/class.h>
#include <mruby/variable.h>

namespace {

// Cap on distinct table keys per interpreter; a request for a further key returns null with an SDL
// error set.
constexpr int kMaxTables = 16;

struct RubyCache {
    RClass *classes[RUBY_CLASS_COUNT];
    const void *table_keys[kMaxTables];
    void *tables[kMaxTables];
};

struct ClassName {
    const char *outer;  // null: a top-level constant
    const char *name;
};

// Indexed by ruby_framework_class, so the order must match the enum; for example RUBY_CLASS_VEC2
// (6) reads {nullptr, "Vec2"}.
const ClassName kClassNames[RUBY_CLASS_COUNT] = {
    {"Orvik", "OpenEntity"}, {"Orvik", "StrictEntity"}, {"Orvik", "OutputsArray"},
    {nullptr, "Struct"},     {nullptr, "ValueType"},    {nullptr, "Enumerable"},
    {nullptr, "Vec2"},       {nullptr, "Vec3"},         {nullptr, "Vec4"},
    {nullptr, "Mat2"},       {nullptr, "Mat3"},         {nullptr, "Mat4"},
};

// Registered through mrb_state_atexit; table slots never used still hold null from the calloc.
// Clearing ud means a later cache_of would allocate a fresh cache.
void free_cache(mrb_state *mrb) {
    auto *cache = static_cast<RubyCache *>(mrb->ud);
    if (!cache) return;
    for (void *table : cache->tables) SDL_free(table);
    SDL_free(cache);
    mrb->ud = nullptr;
}

RubyCache *cache_of(mrb_state *mrb) {
    if (auto *cache = static_cast<RubyCache *>(mrb->ud)) return cache;
    // The zeroed memory is what the lookups read as "class not found yet" and "free table slot".
    auto *cache = static_cast<RubyCache *>(SDL_calloc(1, sizeof(RubyCache)));
    if (!cache) return nullptr;
    mrb->ud = cache;
    mrb_state_atexit(mrb, free_cache);
    return cache;
}

// A class or module by its path from Object; null when undefined. Never raises.
RClass *find_class(mrb_state *mrb, const ClassName &path) {
    mrb_value scope = mrb_obj_value(mrb->object_class);
    if (path.outer) {
        const mrb_sym outer = mrb_intern_cstr(mrb, path.outer);
        // Checked before mrb_const_get, which raises for a missing constant.
        if (!mrb_const_defined(mrb, scope, outer)) return nullptr;
        scope = mrb_const_get(mrb, scope, outer);
        if (!mrb_class_p(scope) && !mrb_module_p(scope)) return nullptr;
    }
    const mrb_sym name = mrb_intern_cstr(mrb, path.name);
    if (!mrb_const_defined_at(mrb, scope, name)) return nullptr;
    const mrb_value value = mrb_const_get(mrb, scope, name);
    return mrb_class_p(value) || mrb_module_p(value) ? mrb_class_ptr(value) : nullptr;
}

}  // namespace

extern "C" {

RClass *ruby_cache_class(mrb_state *mrb, ruby_framework_class which) {
    if (!mrb || which < 0 || which >= RUBY_CLASS_COUNT) return nullptr;
    RubyCache *cache = cache_of(mrb);
    if (!cache) return find_class(mrb, kClassNames[which]);
    // A reference into the cache, so a found class is written back; a null result stays null and
    // is looked up again next call.
    RClass *&slot = cache->classes[which];
    if (!slot) slot = find_class(mrb, kClassNames[which]);
    return slot;
}

void *ruby_cache_table(mrb_state *mrb, const void *key, size_t size,
                       void (*fill)(mrb_state *mrb, void *table, void *context), void *context) {
    if (!mrb) return nullptr;
    RubyCache *cache = cache_of(mrb);
    if (!cache) return nullptr;
    // Slots fill in order, so the first empty slot means the key is absent; with keys A and B
    // stored, a request for C takes slot 2.
    for (int i = 0; i < kMaxTables; ++i) {
        if (cache->table_keys[i] == key) return cache->tables[i];
        if (cache->table_keys[i]) continue;
        void *table = SDL_calloc(1, size);
        if (!table) return nullptr;
        cache->table_keys[i] = key;
        cache->tables[i] = table;
        // fill runs after the key is stored, so a nested request for the same key from inside fill
        // gets this zeroed table back.
        fill(mrb, table, context);
        return table;
    }
    SDL_SetError("More than %d name tables for one interpreter", kMaxTables);
    return nullptr;
}

}  // extern "C"
