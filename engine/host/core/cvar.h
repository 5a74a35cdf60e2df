#pragma once
// Configuration variables: named, typed settings bound to engine variables.
// All entry points return 1 on success and 0 on failure unless noted.
#include <atomic>
#include <cstdint>

extern "C" {

enum cvar_type {
    CVAR_TYPE_STRING = 1,
    CVAR_TYPE_INT = 2,
    CVAR_TYPE_UINT = 3,
    CVAR_TYPE_FLOAT = 4,
    CVAR_TYPE_BOOL = 5,
};

typedef void (*cvar_register_callback)(void *context, const char *name, const char *description,
                                       int type);

int cvar_init(void);
int cvar_register(const char *name, int type, const char *description, void *value_slot,
                  const char *default_text);
int cvar_register_string(const char *name, const char *description, char **value_slot,
                         const char *default_text);
int cvar_register_int(const char *name, const char *description, int32_t *value_slot,
                      int32_t default_value);
int cvar_register_uint(const char *name, const char *description, uint32_t *value_slot,
                       uint32_t default_value);
int cvar_register_float(const char *name, const char *description, float *value_slot,
                        float default_value);
int cvar_register_bool(const char *name, const char *description, int32_t *value_slot,
                       int default_value);

void *cvar_get(const char *name, int *out_type, const char **out_description);
char **cvar_get_string(const char *name);
int32_t *cvar_get_int(const char *name);
uint32_t *cvar_get_uint(const char *name);
float *cvar_get_float(const char *name);
int32_t *cvar_get_bool(const char *name);

int cvar_set(const char *name, const char *value);
// Gives a registered int, uint or float cvar the range of values that make sense: from now
// on a value outside it is stored as the nearer limit, with a warning in the log, and the
// value it holds already is brought into it the same way. 0 for an unknown or non-numeric
// cvar, or when min > max.
int cvar_set_range(const char *name, double min, double max);
int cvar_lock(const char *name);
int cvar_unlock(const char *name);
int cvar_islocked(const char *name);
void cvar_set_register_callback(cvar_register_callback callback, void *context);
int load_cvars_from_file(const char *path);
void cvar_quit(void);

}  // extern "C"

// Reads a numeric cvar on a thread other than the one that may set it (the game sets cvars
// from the simulation thread): the registry stores numeric values atomically.
template <typename T>
inline T cvar_load(T &slot) {
    return std::atomic_ref<T>(slot).load(std::memory_order_relaxed);
}
