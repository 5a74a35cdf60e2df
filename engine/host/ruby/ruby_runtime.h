#pragma once
// The Ruby host as the rest of the engine drives it: the interpreter and the runtime object
// made at start-up, calls on the runtime with plain C arguments, and the runtime's quit! at
// shutdown. Nothing here needs the interpreter's types; the host's record and the helpers
// that do are in ruby_host.h, which only the Ruby host and the bindings include.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

struct _SDL_GameController;
struct mrb_state;

extern "C" {

enum { RUBY_HOST_PLAYERS = 4, RUBY_HOST_CONTROLLER_KEYS = 30, RUBY_HOST_ANALOG_AXES = 4 };

// What input translation keeps in the host: the key states and analog values of the four
// player slots, the controllers in them, and whether the platform's quit event arrived.
struct ruby_host_input {
    int32_t controller_keys[RUBY_HOST_PLAYERS][RUBY_HOST_CONTROLLER_KEYS];
    int32_t analog[RUBY_HOST_PLAYERS][RUBY_HOST_ANALOG_AXES];
    struct _SDL_GameController *player_controllers[RUBY_HOST_PLAYERS];
    int quit_event_seen;
};

struct ruby_host;

// The process's host record (never null; the interpreter inside may be).
struct ruby_host *ruby_host_get(void);
// The host's interpreter; null when it could not be created.
struct mrb_state *ruby_host_interpreter(const struct ruby_host *host);
struct ruby_host_input *ruby_host_input_state(struct ruby_host *host);
// Copy of game_metadata.deployment taken by game_init.
int ruby_host_production(const struct ruby_host *host);

// Start-up: create the interpreter (1 on success, 0 when it could not be created), remember
// the two directories, run the framework bytecode.
int ruby_host_create(struct ruby_host *host);
void ruby_host_set_paths(struct ruby_host *host, const char *base_dir, const char *game_dir);
void ruby_host_load_framework(struct ruby_host *host);
// Stops mirroring cvar registrations into this host's interpreter and closes it. The
// engine's own interpreter lives until the process ends; hosts made for a while (tests,
// tools) are closed with this, so that no later registration reaches a dead interpreter.
void ruby_host_close(struct ruby_host *host);

void game_pre_init(struct ruby_host *host, int argc, char **argv);
void game_init(struct ruby_host *host, int argc, char **argv, int logical_width, int logical_height,
               int landscape);
void game_tick(struct ruby_host *host);

// Looks up Orvik and Orvik::OpenEntity (look_up_framework_classes of start-up).
void ruby_host_lookup_framework(struct ruby_host *host);

// Evaluates Ruby source at top level, reporting any exception.
void ruby_host_eval(struct ruby_host *host, const char *source);

// Fills the texture-atlas map from the runtime's atlas scan when the game asks for HD
// sprites (empty otherwise).
void ruby_host_build_texture_atlas_table(struct ruby_host *host);

// Shutdown: calls quit! on the runtime and logs a pending exception. Returns the status
// the process exits with: the runtime's exit_status (0 to 255; a test run sets it), else 0.
int ruby_host_quit(struct ruby_host *host);

}  // extern "C"

namespace velmora {

// A method name interned in the host's interpreter.
using RubyName = uint32_t;

// One argument of a runtime call, as a C value.
struct RubyArg {
    enum class Kind : uint8_t { integer, real, boolean, text };
    Kind kind;
    int64_t integer;   // integer, and boolean as 0 or 1
    double real;       // real: made a Float
    const char *text;  // text: NUL-terminated, null reads as ""
};

inline RubyArg ruby_int(int64_t value) { return {RubyArg::Kind::integer, value, 0.0, nullptr}; }
inline RubyArg ruby_float(double value) { return {RubyArg::Kind::real, 0, value, nullptr}; }
inline RubyArg ruby_bool(bool value) {
    return {RubyArg::Kind::boolean, value ? 1 : 0, 0.0, nullptr};
}
inline RubyArg ruby_text(const char *text) { return {RubyArg::Kind::text, 0, 0.0, text}; }

// 0 without an interpreter.
RubyName ruby_host_intern(ruby_host *host, const char *name);

// A table of `size` bytes kept with the host's interpreter under `key` (an address unique to
// its user), zeroed and handed to `fill` on first use. Null without an interpreter or when
// memory runs out.
void *ruby_host_name_table(ruby_host *host, const void *key, size_t size,
                           void (*fill)(ruby_host *host, void *table));

// A table type's names: Table::fill(host, table) interns them once per interpreter.
template <typename Table>
const Table *ruby_host_names(ruby_host *host) {
    static const char key = 0;
    return static_cast<const Table *>(ruby_host_name_table(
        host, &key, sizeof(Table),
        [](ruby_host *h, void *table) { Table::fill(h, *static_cast<Table *>(table)); }));
}

// Calls `method` on the runtime object with the arguments made into Ruby values, through
// the host's call helper (a raised exception is reported and cleared). The values made
// for the call are released after it. Does nothing without an interpreter.
void ruby_host_call_runtime(ruby_host *host, RubyName method, std::initializer_list<RubyArg> args);

}  // namespace velmora
