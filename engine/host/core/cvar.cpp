// The cvar registry: a newest-first list of registered cvars and a list of values set
// before their cvar was registered. Only the main thread (start-up) and the simulation
// thread (afterwards) touch it, never both at once, so it has no lock.
#include "host/core/cvar.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "host/core/log.h"

namespace {

// Stores the value of a cvar registered without a caller slot; value_slot then points here, and
// each type uses its own member.
union CvarStorage {
    char *string;
    int32_t int_value;
    uint32_t uint_value;
    float float_value;
};

struct Cvar {
    char *name;
    char *description;
    // apply_value writes through this pointer, either to the caller's variable or to
    // inline_storage. Its pointee type must match `type`.
    void *value_slot;
    int type;
    CvarStorage inline_storage;
    // While nonzero, apply_value refuses every change; cvar_set_range lifts it only for its own
    // re-clamp.
    int32_t locked;
    // The list is newest first and find_cvar stops at the first match, so a later registration
    // under an existing name hides the earlier one.
    Cvar *next;
    // Numeric cvars may be given the range of values that make sense; a value outside it
    // is clamped (with a warning) rather than stored.
    bool ranged;
    double min, max;
};

// Doubly linked, newest first. The head's `prev` is the address of the list head itself
// (seen as a node whose `next` is the head), so unlinking any node is the same two writes.
struct PendingCvar {
    char *name;
    char *value;
    PendingCvar **prev_next;
    PendingCvar *next;
};

// Values set before their cvar exists wait in `pending`. cvar_register takes one over as the
// starting value in place of the default.
struct Registry {
    Cvar *registered = nullptr;
    PendingCvar *pending = nullptr;
    cvar_register_callback callback = nullptr;
    void *callback_context = nullptr;
};

Registry registry;

Cvar *find_cvar(const char *name) {
    if (name == nullptr) {
        return nullptr;
    }
    for (Cvar *cvar = registry.registered; cvar != nullptr; cvar = cvar->next) {
        if (std::strcmp(cvar->name, name) == 0) {
            return cvar;
        }
    }
    return nullptr;
}

// 1 when the cvar exists and its lock is now `locked`, 0 for an unknown name.
int set_locked(const char *name, int32_t locked) {
    Cvar *cvar = find_cvar(name);
    if (cvar == nullptr) {
        return 0;
    }
    cvar->locked = locked;
    return 1;
}

PendingCvar *find_pending(const char *name) {
    for (PendingCvar *p = registry.pending; p != nullptr; p = p->next) {
        if (std::strcmp(p->name, name) == 0) {
            return p;
        }
    }
    return nullptr;
}

void unlink_pending(PendingCvar *p) {
    *p->prev_next = p->next;
    if (p->next != nullptr) {
        p->next->prev_next = p->prev_next;
    }
}

void free_pending(PendingCvar *p) {
    SDL_free(p->name);
    SDL_free(p->value);
    SDL_free(p);
}

void free_cvar(Cvar *cvar) {
    SDL_free(cvar->name);
    SDL_free(cvar->description);
    SDL_free(cvar);
}

// Gives 1 for any text strtol reads as nonzero, or for "true" in any case: "2" and "TRUE" are
// true, while "yes" and "false" read as 0.
int32_t parse_bool(const char *text) {
    return (std::strtol(text, nullptr, 10) != 0 || SDL_strcasecmp(text, "true") == 0) ? 1 : 0;
}

// The value parsed from `text`, moved into the cvar's range. `parsed` is what the type's
// parsing made of the text (a uint cvar reads -1 as 4294967295, say).
template <typename T>
T in_range(const Cvar *cvar, const char *text, T parsed) {
    const double value = static_cast<double>(parsed);
    if (!cvar->ranged || (value >= cvar->min && value <= cvar->max)) return parsed;
    const double limit = value > cvar->max ? cvar->max : cvar->min;  // NaN: the lower limit
    log_warn("Engine", "Cvar '%s' cannot be '%s' (it must be between %.9g and %.9g); using %.9g.",
             cvar->name, text, cvar->min, cvar->max, limit);
    return static_cast<T>(limit);
}

template <typename T>
void store(Cvar *cvar, T value) {
    std::atomic_ref<T>(*static_cast<T *>(cvar->value_slot)).store(value, std::memory_order_relaxed);
}

// Returns 1 once a value is stored. For a string the copy is made before the old value is freed,
// so a failed copy keeps the old value; the slot must hold null or memory from SDL's allocator.
// Text that is not a number reads as 0 and is then clamped.
int apply_value(Cvar *cvar, const char *text) {
    if (cvar->locked) {
        log_error("Engine", "Refusing to set locked cvar '%s' to '%s'", cvar->name, text);
        return 0;
    }
    switch (cvar->type) {
        case CVAR_TYPE_STRING: {
            char *copy = SDL_strdup(text);
            if (copy == nullptr) {
                SDL_OutOfMemory();
                return 0;
            }
            char **slot = static_cast<char **>(cvar->value_slot);
            SDL_free(*slot);
            *slot = copy;
            return 1;
        }
        // Numeric values are stored atomically: the main thread reads some while the game
        // sets them from the simulation thread (cvar_load).
        case CVAR_TYPE_INT:
            // Example: controller.config_ui has the range -1..1, so setting "5" stores 1 and logs
            // a warning.
            store(cvar, in_range(cvar, text, static_cast<int32_t>(std::strtol(text, nullptr, 10))));
            return 1;
        case CVAR_TYPE_UINT:
            store(cvar,
                  in_range(cvar, text, static_cast<uint32_t>(std::strtoul(text, nullptr, 10))));
            return 1;
        case CVAR_TYPE_FLOAT:
            store(cvar, in_range(cvar, text, static_cast<float>(std::strtod(text, nullptr))));
            return 1;
        case CVAR_TYPE_BOOL:
            store(cvar, parse_bool(text));
            return 1;
        // An unknown type stores nothing, and cvar_register then frees the new cvar.
        default:
            return 0;
    }
}

// Returns null for an unknown name or a different type: cvar_get_int on a bool cvar gives null,
// even though both store int32_t.
template <typename T>
T *typed_slot(const char *name, int type) {
    Cvar *cvar = find_cvar(name);
    return (cvar != nullptr && cvar->type == type) ? static_cast<T *>(cvar->value_slot) : nullptr;
}

}  // namespace

extern "C" {

int cvar_init(void) { return 1; }

// Returns 1 on success. Name and default text are required; the description may be null and
// becomes "". A value given earlier through cvar_set wins over the default.
int cvar_register(const char *name, int type, const char *description, void *value_slot,
                  const char *default_text) {
    if (name == nullptr || default_text == nullptr) {
        return 0;
    }
    Cvar *cvar = static_cast<Cvar *>(SDL_calloc(1, sizeof(Cvar)));
    if (cvar == nullptr) {
        SDL_OutOfMemory();
        return 0;
    }
    cvar->name = SDL_strdup(name);
    cvar->description = SDL_strdup(description != nullptr ? description : "");
    if (cvar->name == nullptr || cvar->description == nullptr) {
        free_cvar(cvar);
        SDL_OutOfMemory();
        return 0;
    }
    cvar->value_slot = value_slot != nullptr ? value_slot : &cvar->inline_storage;
    cvar->type = type;

    // If the pending value cannot be applied, registration fails and the pending entry stays for a
    // later attempt.
    PendingCvar *pending = find_pending(name);
    const char *text = pending != nullptr ? pending->value : default_text;
    if (!apply_value(cvar, text)) {
        free_cvar(cvar);
        return 0;
    }
    cvar->next = registry.registered;
    registry.registered = cvar;

    log_spam("Engine", "Registered cvar \"%s\" (\"%s\") [%s value: \"%s\"]", cvar->name,
             cvar->description, pending != nullptr ? "pending" : "default", text);
    // The callback runs after the cvar is linked, so it can already find the cvar by name.
    if (registry.callback != nullptr) {
        registry.callback(registry.callback_context, cvar->name, cvar->description, cvar->type);
    }
    // The pending entry is removed only after success and after the log line, because `text`
    // points into it.
    if (pending != nullptr) {
        unlink_pending(pending);
        free_pending(pending);
    }
    return 1;
}

int cvar_register_string(const char *name, const char *description, char **value_slot,
                         const char *default_text) {
    return cvar_register(name, CVAR_TYPE_STRING, description, value_slot, default_text);
}

int cvar_register_int(const char *name, const char *description, int32_t *value_slot,
                      int32_t default_value) {
    char text[64];
    SDL_snprintf(text, sizeof text, "%d", static_cast<int>(default_value));
    return cvar_register(name, CVAR_TYPE_INT, description, value_slot, text);
}

int cvar_register_uint(const char *name, const char *description, uint32_t *value_slot,
                       uint32_t default_value) {
    char text[64];
    SDL_snprintf(text, sizeof text, "%u", static_cast<unsigned>(default_value));
    return cvar_register(name, CVAR_TYPE_UINT, description, value_slot, text);
}

int cvar_register_float(const char *name, const char *description, float *value_slot,
                        float default_value) {
    char text[64];
    // "%f" keeps six decimals: 0.25 becomes "0.250000", which strtod reads back as 0.25.
    SDL_snprintf(text, sizeof text, "%f", static_cast<double>(default_value));
    return cvar_register(name, CVAR_TYPE_FLOAT, description, value_slot, text);
}

int cvar_register_bool(const char *name, const char *description, int32_t *value_slot,
                       int default_value) {
    return cvar_register(name, CVAR_TYPE_BOOL, description, value_slot,
                         default_value ? "true" : "false");
}

void *cvar_get(const char *name, int *out_type, const char **out_description) {
    Cvar *cvar = find_cvar(name);
    // Type 0 and a null description mark an unknown name.
    if (out_type != nullptr) {
        *out_type = cvar != nullptr ? cvar->type : 0;
    }
    if (out_description != nullptr) {
        *out_description = cvar != nullptr ? cvar->description : nullptr;
    }
    return cvar != nullptr ? cvar->value_slot : nullptr;
}

char **cvar_get_string(const char *name) { return typed_slot<char *>(name, CVAR_TYPE_STRING); }

int32_t *cvar_get_int(const char *name) { return typed_slot<int32_t>(name, CVAR_TYPE_INT); }

uint32_t *cvar_get_uint(const char *name) { return typed_slot<uint32_t>(name, CVAR_TYPE_UINT); }

float *cvar_get_float(const char *name) { return typed_slot<float>(name, CVAR_TYPE_FLOAT); }

int32_t *cvar_get_bool(const char *name) { return typed_slot<int32_t>(name, CVAR_TYPE_BOOL); }

// Returns 1 when the value is applied or kept as pending. It returns 0 for null arguments, a
// locked cvar or a failed allocation. Setting an unregistered name again replaces its pending
// value, so the last one given is used at registration.
int cvar_set(const char *name, const char *value) {
    if (name == nullptr || value == nullptr) {
        return 0;
    }
    if (Cvar *cvar = find_cvar(name)) {
        log_spam("Engine", "Setting cvar '%s' to '%s'.", name, value);
        return apply_value(cvar, value);
    }
    char *copy = SDL_strdup(value);
    if (copy == nullptr) {
        SDL_OutOfMemory();
        return 0;
    }
    if (PendingCvar *pending = find_pending(name)) {
        SDL_free(pending->value);
        pending->value = copy;
    } else {
        // New entries go at the head. The old head's prev_next must then point at the new node's
        // `next`, so that a later unlink edits the right pointer.
        pending = static_cast<PendingCvar *>(SDL_calloc(1, sizeof(PendingCvar)));
        char *name_copy = SDL_strdup(name);
        if (pending == nullptr || name_copy == nullptr) {
            SDL_free(pending);
            SDL_free(name_copy);
            SDL_free(copy);
            SDL_OutOfMemory();
            return 0;
        }
        pending->name = name_copy;
        pending->value = copy;
        pending->next = registry.pending;
        pending->prev_next = &registry.pending;
        if (registry.pending != nullptr) {
            registry.pending->prev_next = &pending->next;
        }
        registry.pending = pending;
    }
    log_spam("Engine", "Marked unregistered cvar '%s' (value '%s') as pending.", name, value);
    return 1;
}

// Only int, uint and float cvars take a range, and min must not exceed max; bools, strings and
// unknown names return 0.
int cvar_set_range(const char *name, double min, double max) {
    Cvar *cvar = find_cvar(name);
    if (cvar == nullptr || min > max ||
        (cvar->type != CVAR_TYPE_INT && cvar->type != CVAR_TYPE_UINT &&
         cvar->type != CVAR_TYPE_FLOAT)) {
        return 0;
    }
    cvar->ranged = true;
    cvar->min = min;
    cvar->max = max;
    // The value it holds may have come from a file or the command line already.
    char text[64];
    // The current value is printed back to text and re-applied, which clamps it: an int holding 5
    // with range -1..1 becomes 1. "%.9g" gives a float enough digits to read back unchanged.
    switch (cvar->type) {
        case CVAR_TYPE_INT:
            SDL_snprintf(text, sizeof text, "%d", *static_cast<int32_t *>(cvar->value_slot));
            break;
        case CVAR_TYPE_UINT:
            SDL_snprintf(text, sizeof text, "%u", *static_cast<uint32_t *>(cvar->value_slot));
            break;
        default:
            SDL_snprintf(text, sizeof text, "%.9g",
                         static_cast<double>(*static_cast<float *>(cvar->value_slot)));
            break;
    }
    // The lock is lifted only around this re-clamp so that a locked cvar is brought into range
    // too; it is then restored as it was.
    const int32_t locked = cvar->locked;
    cvar->locked = 0;
    apply_value(cvar, text);
    cvar->locked = locked;
    return 1;
}

int cvar_lock(const char *name) { return set_locked(name, 1); }

int cvar_unlock(const char *name) { return set_locked(name, 0); }

int cvar_islocked(const char *name) {
    Cvar *cvar = find_cvar(name);
    return cvar != nullptr ? cvar->locked : 0;
}

// Replays every registered cvar, newest first, to the new callback, so it sees the cvars
// registered before it as well as later ones from cvar_register. A null callback only stops
// notifications.
void cvar_set_register_callback(cvar_register_callback callback, void *context) {
    registry.callback = callback;
    registry.callback_context = context;
    if (callback == nullptr) {
        return;
    }
    for (Cvar *cvar = registry.registered; cvar != nullptr; cvar = cvar->next) {
        callback(context, cvar->name, cvar->description, cvar->type);
    }
}

void cvar_quit(void) {
    Cvar *cvar = registry.registered;
    while (cvar != nullptr) {
        Cvar *next = cvar->next;
        // Frees string values through the slot and nulls it, since the slot may be the caller's
        // variable, which would otherwise keep a freed pointer.
        if (cvar->type == CVAR_TYPE_STRING) {
            char **slot = static_cast<char **>(cvar->value_slot);
            SDL_free(*slot);
            *slot = nullptr;
        }
        free_cvar(cvar);
        cvar = next;
    }
    PendingCvar *pending = registry.pending;
    while (pending != nullptr) {
        PendingCvar *next = pending->next;
        free_pending(pending);
        pending = next;
    }
    // This also clears the callback, leaving the registry empty as at program start for any later
    // registration.
    registry = Registry{};
}

}  // extern "C"
