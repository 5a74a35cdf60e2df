#pragma once
// The embedded Ruby interpreter: its creation, the framework bytecode, the runtime object
// and the one way native code calls into Ruby.
//
// After start-up only the simulation thread touches the interpreter; at shutdown the main
// thread uses it once more, after the simulation thread has ended.
#include <mruby.h>

#include <cstdint>

struct _SDL_GameController;

extern "C" {

enum { RUBY_HOST_PLAYERS = 4, RUBY_HOST_CONTROLLER_KEYS = 30, RUBY_HOST_ANALOG_AXES = 4 };

// One per process, owned by the engine, lives for the whole run.
struct ruby_host {
    mrb_state *mrb;
    mrb_value runtime;   // the OrvikRuntime instance
    mrb_value ffi_draw;  // runtime.ffi_draw

    // Classes and modules looked up once by game_init. A name that is not defined (yet)
    // leaves its slot null; a name bound to something of the wrong kind raises.
    struct RClass *class_hash;
    struct RClass *class_vec2, *class_mat2, *class_vec3, *class_mat3, *class_vec4, *class_mat4;
    struct RClass *module_value_type;
    struct RClass *class_struct;
    struct RClass *module_enumerable;
    struct RClass *class_array;
    struct RClass *module_orvik;
    struct RClass *class_open_entity;
    struct RClass *class_strict_entity;
    struct RClass *module_ffi;
    struct RClass *class_ffi_draw;

    mrb_sym sym_sdl_tick;  // __sdl_tick__

    mrb_value argv_string;   // the joined command line, exactly 255 bytes
    mrb_value program_path;  // argv[0]

    int production;  // copy of game_metadata.deployment

    char *base_dir;  // owned, SDL allocator
    char *game_dir;  // owned, SDL allocator

    // Input translation state (filled by the event translation of the frame loop).
    int32_t controller_keys[RUBY_HOST_PLAYERS][RUBY_HOST_CONTROLLER_KEYS];
    int32_t analog[RUBY_HOST_PLAYERS][RUBY_HOST_ANALOG_AXES];
    struct _SDL_GameController *player_controllers[RUBY_HOST_PLAYERS];
    int quit_event_seen;
};

// The process's host record (never null; the interpreter inside may be).
struct ruby_host *ruby_host_get(void);

// Start-up: create the interpreter (1 on success, 0 when it could not be created; start-up
// then goes on without one), remember the two directories, run the framework bytecode.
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

// Looks up Orvik and Orvik::OpenEntity (start-up step 28).
void ruby_host_lookup_framework(struct ruby_host *host);

// Evaluates Ruby source at top level, reporting any exception.
void ruby_host_eval(struct ruby_host *host, const char *source);

// Writes the pending exception's inspect text to the platform log and clears it, so that
// one failure is reported once. Returns 1 when there was one.
int ruby_report_pending_exception(mrb_state *mrb);

// Method calls on a receiver by interned id or by name, followed by the pending-exception
// report. On an exception the exception object is returned.
mrb_value ruby_call_id(mrb_state *mrb, mrb_value receiver, mrb_sym method, mrb_int argc,
                       const mrb_value *argv);
mrb_value ruby_call(mrb_state *mrb, mrb_value receiver, const char *method, mrb_int argc,
                    const mrb_value *argv);

// Compiles Ruby source with error capture. Returns the number of parser errors and writes
// one "line %d:%d: %s\n" per error (each cut to 254 bytes) into `errors`, at most
// errors_size - 1 bytes in all. Nothing runs.
int ruby_parse_errors(mrb_state *mrb, const char *code, size_t len, const char *file_name,
                      char *errors, size_t errors_size);

// Compiles and runs Ruby source at top level. With parser errors nothing runs, the error
// text is written as by ruby_parse_errors and 0 is returned. An exception raised while the
// code runs propagates when called from Ruby; from native code it stays pending.
int ruby_load_source(mrb_state *mrb, const char *code, size_t len, const char *file_name,
                     char *errors, size_t errors_size);

// Runs compiled bytecode at top level. The buffer must outlive the loaded code.
void ruby_load_bytecode(mrb_state *mrb, const uint8_t *code, size_t len);

// Start-up step 34: fills the texture-atlas table from the runtime's atlas scan when the
// game asks for HD sprites (empty otherwise).
void ruby_host_build_texture_atlas_table(struct ruby_host *host);

// Shutdown: calls quit! on the runtime and logs a pending exception.
void ruby_host_quit(struct ruby_host *host);

}  // extern "C"
