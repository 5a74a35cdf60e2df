#pragma once
// The embedded Ruby interpreter: the host's record, and the one way native code calls into
// Ruby. Only the Ruby host and the bindings include this; the rest of the engine drives
// the host through ruby_runtime.h.
//
// After start-up only the simulation thread touches the interpreter; at shutdown the main
// thread uses it once more, after the simulation thread has ended.
#include <mruby.h>

#include <cstdint>

#include "host/ruby/ruby_runtime.h"

extern "C" {

// One per process, owned by the engine, lives for the whole run.
struct ruby_host {
    mrb_state *mrb;
    mrb_value runtime;   // the OrvikRuntime instance
    mrb_value ffi_draw;  // runtime.ffi_draw

    mrb_sym sym_sdl_tick;  // __sdl_tick__

    mrb_value argv_string;   // the joined command line, exactly 255 bytes
    mrb_value program_path;  // argv[0]

    int production;  // copy of game_metadata.deployment

    char *base_dir;  // owned, SDL allocator
    char *game_dir;  // owned, SDL allocator

    struct ruby_host_input input;
};

// The one way an exception is reported (exception_report.cpp); none of these raises.
// Writes the pending exception's inspect text to the platform log and clears it, so that
// one failure is reported once. Returns 1 when there was one.
int ruby_report_pending_exception(mrb_state *mrb);
// Writes an exception's inspect text to the platform log.
void ruby_report_exception(mrb_state *mrb, mrb_value exception);
// An exception's inspect text, or a fixed text when its inspect raises.
mrb_value ruby_exception_text(mrb_state *mrb, mrb_value exception);
// Writes `length` bytes to the platform log as one entry; a NUL byte appears as \0.
void ruby_log_text(const char *text, size_t length);

// The text of a String as a C string; null for any other value and for a String holding a
// NUL byte (no C string can carry it). Unlike mrb_string_cstr it never raises.
const char *ruby_string_text(mrb_state *mrb, mrb_value value);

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

// Checks compiled bytecode (bytecode_check.h) and runs it at top level. The interpreter
// copies what it keeps, so the caller may free the buffer afterwards. Bytecode that fails
// the check does not run: 0 is returned with the reason in `errors` (cut to fit).
int ruby_load_bytecode(mrb_state *mrb, const uint8_t *code, size_t len, char *errors,
                       size_t errors_size);

}  // extern "C"
