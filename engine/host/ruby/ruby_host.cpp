// The embedded interpreter: creation, framework load, runtime creation, cvar mirror and the
// call helpers every native-to-Ruby call goes through.
#include "host/ruby/ruby_host.h"

#include <SDL.h>
#include <mruby/array.h>
#include <mruby/class.h>
#include <mruby/compile.h>
#include <mruby/error.h>
#include <mruby/hash.h>
#include <mruby/irep.h>
#include <mruby/proc.h>
#include <mruby/string.h>
#include <mruby/variable.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "host/core/cvar.h"
#include "host/core/log.h"
#include "host/ruby/bytecode_check.h"
#include "host/ruby/framework_symbols.h"
#include "render/pack/ruby_cache.h"
#include "render/pack/texture_atlas.h"

// The framework, compiled to bytecode at build time.
extern "C" const uint8_t main_ruby[];
extern "C" void mrb_init_mrbgems(mrb_state *mrb);

namespace {

ruby_host g_host;
// The host whose interpreter the cvar registry mirrors into (set by game_init).
ruby_host *g_mirror_host = nullptr;

constexpr size_t kArgvBufferSize = 255;
constexpr size_t kArgvTextLimit = 253;

// mruby 3.1 begins every run at the top level by unhooking the base frame's environment
// without closing it. Blocks made at the top level of an earlier file keep that environment,
// which still points into the interpreter stack; once deep recursion makes the stack grow
// (it is moved by realloc) the garbage collector marks through the stale pointer and reads
// freed memory (random crashes, double frees). Closing the environment as soon as a
// top-level run ends copies its locals off the stack, as mruby does for every other frame.
void close_top_level_env(mrb_state *mrb) {
    mrb_context *c = mrb->c;
    if (!c || !c->cibase || c->ci != c->cibase) return;
    // The base frame also keeps the finished run's last instruction. Every later call from
    // the engine (the tick, the input callbacks) starts above that frame, so a backtrace
    // would end with a line of the last loaded file (often app/main.rb:1) that the call
    // never went through. A frame without an instruction is left out of backtraces.
    c->cibase->pc = nullptr;
    REnv *env = mrb_vm_ci_env(c->cibase);
    if (!env) return;
    // Unhooked first: mrb_env_unshare leaves the base frame's own environment open.
    mrb_vm_ci_env_set(c->cibase, nullptr);
    mrb_env_unshare(mrb, env);
}

mrb_value init_gems(mrb_state *mrb, void *) {
    mrb_init_mrbgems(mrb);
    close_top_level_env(mrb);
    return mrb_nil_value();
}

mrb_value new_string(mrb_state *mrb, const char *text) {
    return mrb_str_new_cstr(mrb, text ? text : "");
}

// The class or module bound to `name` under `outer`, null when the name is not bound.
// A name bound to something of the wrong kind raises the interpreter's type error.
RClass *lookup_optional(mrb_state *mrb, RClass *outer, const char *name, enum mrb_vtype kind) {
    mrb_sym id = mrb_intern_cstr(mrb, name);
    if (!mrb_const_defined(mrb, mrb_obj_value(outer), id)) {
        log_debug("Engine", "Ruby constant %s is not defined.", name);
        return nullptr;
    }
    mrb_value v = mrb_const_get(mrb, mrb_obj_value(outer), id);
    if (mrb_type(v) != kind) {
        mrb_raisef(mrb, E_TYPE_ERROR, "%s is not a %s", name,
                   kind == MRB_TT_CLASS ? "class" : "module");
    }
    return mrb_class_ptr(v);
}

struct ConstantCheck {
    const char *outer;  // null: under Object
    const char *name;
    enum mrb_vtype kind;
};

// The classes and modules the framework must define as such: a name bound to something
// else ends start-up through game_init's check. Native code keeps the ones it uses in the
// interpreter's cache (render/pack/ruby_cache.h).
const ConstantCheck kFrameworkConstants[] = {
    {nullptr, "Hash", MRB_TT_CLASS},       {nullptr, "Vec2", MRB_TT_CLASS},
    {nullptr, "Mat2", MRB_TT_CLASS},       {nullptr, "Vec3", MRB_TT_CLASS},
    {nullptr, "Mat3", MRB_TT_CLASS},       {nullptr, "Vec4", MRB_TT_CLASS},
    {nullptr, "Mat4", MRB_TT_CLASS},       {nullptr, "ValueType", MRB_TT_MODULE},
    {nullptr, "Struct", MRB_TT_CLASS},     {nullptr, "Enumerable", MRB_TT_MODULE},
    {nullptr, "Array", MRB_TT_CLASS},      {nullptr, "Orvik", MRB_TT_MODULE},
    {"Orvik", "OpenEntity", MRB_TT_CLASS}, {"Orvik", "StrictEntity", MRB_TT_CLASS},
    {nullptr, "FFI", MRB_TT_MODULE},       {"FFI", "Draw", MRB_TT_CLASS},
};

// Runs under mrb_protect_error: raises on the first constant of the wrong kind. A
// constant under a module that is not defined is skipped.
mrb_value check_constants(mrb_state *mrb, const ConstantCheck *checks, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        RClass *outer = mrb->object_class;
        if (checks[i].outer) {
            outer = lookup_optional(mrb, mrb->object_class, checks[i].outer, MRB_TT_MODULE);
            if (!outer) continue;
        }
        lookup_optional(mrb, outer, checks[i].name, checks[i].kind);
    }
    return mrb_nil_value();
}

mrb_value check_framework_constants(mrb_state *mrb, void *) {
    return check_constants(mrb, kFrameworkConstants, std::size(kFrameworkConstants));
}

// Checked by start-up before the natives are defined.
const ConstantCheck kEntityConstants[] = {
    {nullptr, "Orvik", MRB_TT_MODULE},
    {"Orvik", "OpenEntity", MRB_TT_CLASS},
};

mrb_value check_entity_constants(mrb_state *mrb, void *) {
    return check_constants(mrb, kEntityConstants, std::size(kEntityConstants));
}

const char *cvar_type_name(int type) {
    switch (type) {
        case CVAR_TYPE_STRING:
            return "string";
        case CVAR_TYPE_INT:
            return "int";
        case CVAR_TYPE_UINT:
            return "uint";
        case CVAR_TYPE_FLOAT:
            return "float";
        case CVAR_TYPE_BOOL:
            return "bool";
        default:
            return nullptr;
    }
}

struct cvar_mirror_args {
    const char *name;
    const char *description;
    const char *type_name;
};

mrb_value cvar_mirror_body(mrb_state *mrb, void *userdata) {
    auto *a = static_cast<cvar_mirror_args *>(userdata);
    mrb_value cvars = mrb_gv_get(mrb, mrb_intern_lit(mrb, "$cvars"));
    if (!mrb_hash_p(cvars)) return mrb_nil_value();
    mrb_value klass =
        mrb_const_get(mrb, mrb_obj_value(mrb->object_class), mrb_intern_lit(mrb, "OrvikCvar"));
    if (mrb_type(klass) != MRB_TT_CLASS) {
        mrb_raise(mrb, E_TYPE_ERROR, "OrvikCvar is not a class");
    }
    mrb_value args[3] = {new_string(mrb, a->name), new_string(mrb, a->description),
                         mrb_str_new_cstr(mrb, a->type_name)};
    mrb_value cvar = mrb_obj_new(mrb, mrb_class_ptr(klass), 3, args);
    mrb_hash_set(mrb, cvars, args[0], cvar);
    return mrb_nil_value();
}

// Registration callback of the cvar registry. Registrations can come from Ruby itself
// (FFI::Misc#cvar_register), so the Ruby work runs protected: an exception must not unwind
// through the registry's C++ frames.
void cvar_mirror(void *context, const char *name, const char *description, int type) {
    auto *host = static_cast<ruby_host *>(context);
    const char *type_name = cvar_type_name(type);
    if (!host || !host->mrb || !type_name) return;
    mrb_state *mrb = host->mrb;
    int arena = mrb_gc_arena_save(mrb);
    cvar_mirror_args args{name, description, type_name};
    mrb_bool failed = FALSE;
    mrb_value result = mrb_protect_error(mrb, cvar_mirror_body, &args, &failed);
    if (failed && mrb_exception_p(result)) ruby_report_exception(mrb, result);
    mrb_gc_arena_restore(mrb, arena);
}

}  // namespace

extern "C" {

ruby_host *ruby_host_get(void) { return &g_host; }

mrb_state *ruby_host_interpreter(const ruby_host *host) { return host ? host->mrb : nullptr; }

ruby_host_input *ruby_host_input_state(ruby_host *host) { return &host->input; }

int ruby_host_production(const ruby_host *host) { return host->production; }

mrb_value ruby_call_id(mrb_state *mrb, mrb_value receiver, mrb_sym method, mrb_int argc,
                       const mrb_value *argv) {
    mrb_value result = mrb_funcall_argv(mrb, receiver, method, argc, argv);
    ruby_report_pending_exception(mrb);
    return result;
}

mrb_value ruby_call(mrb_state *mrb, mrb_value receiver, const char *method, mrb_int argc,
                    const mrb_value *argv) {
    return ruby_call_id(mrb, receiver, mrb_intern_cstr(mrb, method), argc, argv);
}

int ruby_host_create(ruby_host *host) {
    host->runtime = mrb_nil_value();
    host->ffi_draw = mrb_nil_value();
    host->argv_string = mrb_nil_value();
    host->program_path = mrb_nil_value();
    mrb_state *mrb = mrb_open_core(mrb_default_allocf, nullptr);
    if (!mrb) {
        log_error("Engine", "Couldn't create the Ruby interpreter.");
        return 0;
    }
    mrb_bool failed = FALSE;
    mrb_protect_error(mrb, init_gems, nullptr, &failed);
    if (failed) {
        log_error("Engine", "Couldn't initialize the Ruby standard gems.");
        mrb_close(mrb);
        return 0;
    }
    mrb_gc_arena_restore(mrb, 0);
    velmora::intern_framework_symbols(mrb);
    host->mrb = mrb;
    return 1;
}

void ruby_host_set_paths(ruby_host *host, const char *base_dir, const char *game_dir) {
    SDL_free(host->base_dir);
    SDL_free(host->game_dir);
    host->base_dir = base_dir ? SDL_strdup(base_dir) : nullptr;
    host->game_dir = game_dir ? SDL_strdup(game_dir) : nullptr;
}

void ruby_host_close(ruby_host *host) {
    if (g_mirror_host == host) {
        cvar_set_register_callback(nullptr, nullptr);
        g_mirror_host = nullptr;
    }
    if (host->mrb) mrb_close(host->mrb);
    host->mrb = nullptr;
    host->runtime = mrb_nil_value();
    host->ffi_draw = mrb_nil_value();
}

void ruby_host_load_framework(ruby_host *host) {
    if (!host->mrb) return;
    // Errors are left pending on purpose: game_init reports them and ends the process.
    mrb_load_irep(host->mrb, main_ruby);
    close_top_level_env(host->mrb);
}

void game_pre_init(ruby_host *host, int argc, char **argv) {
    mrb_state *mrb = host->mrb;
    if (!mrb) return;
    host->sym_sdl_tick = mrb_intern_lit(mrb, "__sdl_tick__");
    std::memset(host->input.controller_keys, 0, sizeof host->input.controller_keys);
    host->input.quit_event_seen = 0;

    char buffer[kArgvBufferSize] = {};
    size_t running = 0;  // counts dropped arguments too
    size_t used = 0;
    for (int i = 0; i < argc; ++i) {
        const char *arg = argv[i] ? argv[i] : "";
        size_t len = std::strlen(arg);
        if (running + len > kArgvTextLimit) {
            SDL_Log("WARNING: ARGV is too long. The following argument will not be sent over: %s.",
                    arg);
        } else {
            std::memcpy(buffer + used, arg, len);
            used += len;
            buffer[used++] = ' ';
        }
        running += len + 1;
    }
    host->argv_string = mrb_str_new(mrb, buffer, kArgvBufferSize);
    host->program_path = new_string(mrb, argc > 0 ? argv[0] : "");
    mrb_gc_register(mrb, host->argv_string);
    mrb_gc_register(mrb, host->program_path);
}

void game_init(ruby_host *host, int argc, char **argv, int logical_width, int logical_height,
               int landscape) {
    mrb_state *mrb = host->mrb;
    if (!mrb) return;
    int arena = mrb_gc_arena_save(mrb);
    RClass *object = mrb->object_class;

    // Pending exceptions from the framework load are reported below; the constructor is
    // only attempted when the framework loaded cleanly.
    if (!mrb->exc) {
        mrb_value runtime_class =
            mrb_const_get(mrb, mrb_obj_value(object), mrb_intern_lit(mrb, "OrvikRuntime"));
        if (!mrb->exc && mrb_type(runtime_class) != MRB_TT_CLASS) {
            mrb_value e = mrb_exc_new_lit(mrb, E_TYPE_ERROR, "OrvikRuntime is not a class");
            mrb->exc = mrb_obj_ptr(e);
        }
        mrb_sym orientation = mrb_intern_cstr(mrb, landscape ? "landscape" : "portrait");
        if (!mrb->exc) {
            mrb_bool failed = FALSE;
            mrb_value r = mrb_protect_error(mrb, check_framework_constants, nullptr, &failed);
            if (failed) mrb->exc = mrb_obj_ptr(r);
        }
        int32_t *deployment = cvar_get_bool("game_metadata.deployment");
        int32_t *vrmode = cvar_get_int("game_metadata.vrmode");
        int32_t *remote_hotload = cvar_get_bool("game_metadata.remote_hotload");
        host->production = deployment ? *deployment != 0 : 0;
        if (!mrb->exc) {
            const char *platform = SDL_GetPlatform();
            mrb_value args[10] = {
                new_string(mrb, platform),
                mrb_bool_value(host->production != 0),
                mrb_fixnum_value(vrmode ? *vrmode : 0),
                mrb_fixnum_value(logical_width),
                mrb_fixnum_value(logical_height),
                mrb_nil_p(host->argv_string) ? mrb_str_new_lit(mrb, "") : host->argv_string,
                mrb_nil_p(host->program_path) ? mrb_str_new_lit(mrb, "") : host->program_path,
                mrb_float_value(mrb, -43.0),
                mrb_symbol_value(orientation),
                mrb_bool_value(remote_hotload && *remote_hotload != 0),
            };
            host->runtime =
                mrb_funcall_argv(mrb, runtime_class, mrb_intern_lit(mrb, "new"), 10, args);
            mrb_gc_register(mrb, host->runtime);
        }
        if (!mrb->exc) {
            host->ffi_draw = mrb_funcall(mrb, host->runtime, "ffi_draw", 0);
            mrb_gc_register(mrb, host->ffi_draw);
        }
    }
    if (mrb->exc) {
        mrb_value exc = mrb_obj_value(mrb->exc);
        mrb->exc = nullptr;
        mrb_value text = ruby_exception_text(mrb, exc);
        std::fwrite(RSTRING_PTR(text), 1, RSTRING_LEN(text), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        std::exit(-1);
    }
    mrb_gc_arena_restore(mrb, arena);
    cvar_set_register_callback(cvar_mirror, host);
    g_mirror_host = host;
}

void game_tick(ruby_host *host) {
    mrb_state *mrb = host->mrb;
    if (!mrb) return;
    int arena = mrb_gc_arena_save(mrb);
    mrb_value tick = mrb_fixnum_value(static_cast<mrb_int>(SDL_GetTicks()));
    ruby_call_id(mrb, host->runtime, host->sym_sdl_tick, 1, &tick);
    mrb_gc_arena_restore(mrb, arena);
}

void ruby_host_lookup_framework(ruby_host *host) {
    mrb_state *mrb = host->mrb;
    if (!mrb) return;
    mrb_bool failed = FALSE;
    mrb_value r = mrb_protect_error(mrb, check_entity_constants, nullptr, &failed);
    // Left pending: game_init's start-up check reports it and ends the process.
    if (failed) mrb->exc = mrb_obj_ptr(r);
}

void ruby_host_eval(ruby_host *host, const char *source) {
    mrb_state *mrb = host->mrb;
    if (!mrb) return;
    int arena = mrb_gc_arena_save(mrb);
    mrb_load_string(mrb, source);
    close_top_level_env(mrb);
    ruby_report_pending_exception(mrb);
    mrb_gc_arena_restore(mrb, arena);
}

namespace {

// Parses with error capture; the caller frees the parser state and the context.
mrb_parser_state *parse_captured(mrb_state *mrb, const char *code, size_t len,
                                 const char *file_name, mrbc_context *cxt) {
    cxt->capture_errors = TRUE;
    if (file_name) mrbc_filename(mrb, cxt, file_name);
    return mrb_parse_nstring(mrb, code, len, cxt);
}

void format_parse_errors(const mrb_parser_state *p, char *errors, size_t errors_size) {
    if (!errors || errors_size == 0) return;
    size_t used = 0;
    errors[0] = '\0';
    for (size_t i = 0; i < p->nerr && i < 10; ++i) {
        char line[255];
        const mrb_parser_message &m = p->error_buffer[i];
        SDL_snprintf(line, sizeof line, "line %d:%d: %s\n", m.lineno, m.column,
                     m.message ? m.message : "");
        size_t n = SDL_strlen(line);
        if (used + n > errors_size - 1) n = errors_size - 1 - used;
        std::memcpy(errors + used, line, n);
        used += n;
        errors[used] = '\0';
        if (used == errors_size - 1) break;
    }
}

}  // namespace

int ruby_parse_errors(mrb_state *mrb, const char *code, size_t len, const char *file_name,
                      char *errors, size_t errors_size) {
    if (errors && errors_size) errors[0] = '\0';
    mrbc_context *cxt = mrbc_context_new(mrb);
    mrb_parser_state *p = parse_captured(mrb, code, len, file_name, cxt);
    int nerr = p ? static_cast<int>(p->nerr) : 1;
    if (p) {
        if (nerr) format_parse_errors(p, errors, errors_size);
        mrb_parser_free(p);
    }
    mrbc_context_free(mrb, cxt);
    return nerr;
}

int ruby_load_source(mrb_state *mrb, const char *code, size_t len, const char *file_name,
                     char *errors, size_t errors_size) {
    if (errors && errors_size) errors[0] = '\0';
    mrbc_context *cxt = mrbc_context_new(mrb);
    mrb_parser_state *p = parse_captured(mrb, code, len, file_name, cxt);
    if (!p || p->nerr) {
        if (p) {
            format_parse_errors(p, errors, errors_size);
            mrb_parser_free(p);
        }
        mrbc_context_free(mrb, cxt);
        return 0;
    }
    RProc *proc = mrb_generate_code(mrb, p);
    mrb_parser_free(p);
    mrbc_context_free(mrb, cxt);
    if (!proc) return 0;
    // Run outside any parser-owned memory, so an exception that unwinds leaks nothing.
    mrb_top_run(mrb, proc, mrb_top_self(mrb), 0);
    close_top_level_env(mrb);
    return 1;
}

int ruby_load_bytecode(mrb_state *mrb, const uint8_t *code, size_t len, char *errors,
                       size_t errors_size) {
    if (errors && errors_size) errors[0] = '\0';
    const std::string problem = bytecode_check(code, len);
    if (!problem.empty()) {
        if (errors && errors_size)
            SDL_snprintf(errors, errors_size,
                         "compiled Ruby refused (damaged, or not made by mruby 3.1's mrbc): %s\n",
                         problem.c_str());
        return 0;
    }
    mrb_load_irep_buf(mrb, code, len);
    close_top_level_env(mrb);
    return 1;
}

namespace {

// A value of the atlas info Hash under a String key, or under the Symbol of that name.
mrb_value atlas_info_value(mrb_state *mrb, mrb_value info, const char *key) {
    mrb_value v = mrb_hash_get(mrb, info, mrb_str_new_cstr(mrb, key));
    if (mrb_nil_p(v)) v = mrb_hash_get(mrb, info, mrb_symbol_value(mrb_intern_cstr(mrb, key)));
    return v;
}

}  // namespace

void ruby_host_build_texture_atlas_table(ruby_host *host) {
    static const char *const kLevels[TEXTURE_ATLAS_LEVELS] = {"100", "125", "150", "200",
                                                              "250", "300", "400"};
    mrb_state *mrb = host->mrb;
    texture_atlas_map_clear();
    if (!mrb || mrb_nil_p(host->runtime)) return;
    int arena = mrb_gc_arena_save(mrb);
    mrb_value source = mrb_hash_new(mrb);
    int32_t *hd = cvar_get_bool("game_metadata.hd");
    if (hd && *hd) {
        char **dir = cvar_get_string("game_metadata.sprites_directory");
        mrb_value arg = new_string(mrb, dir ? *dir : "");
        source = ruby_call(mrb, host->runtime, "get_texture_atlas", 1, &arg);
    }
    mrb_value pairs = ruby_call(mrb, source, "to_a", 0, nullptr);
    for (mrb_int i = 0; mrb_array_p(pairs) && i < RARRAY_LEN(pairs); ++i) {
        int inner = mrb_gc_arena_save(mrb);
        mrb_value pair = RARRAY_PTR(pairs)[i];
        mrb_value path =
            mrb_array_p(pair) && RARRAY_LEN(pair) >= 2 ? RARRAY_PTR(pair)[0] : mrb_nil_value();
        mrb_value info =
            mrb_array_p(pair) && RARRAY_LEN(pair) >= 2 ? RARRAY_PTR(pair)[1] : mrb_nil_value();
        const char *path_text = ruby_string_text(mrb, path);
        if (!path_text || !mrb_hash_p(info)) {
            mrb_gc_arena_restore(mrb, inner);
            continue;
        }
        const char *variants[TEXTURE_ATLAS_LEVELS];
        int32_t scales[TEXTURE_ATLAS_LEVELS];
        for (int level = 0; level < TEXTURE_ATLAS_LEVELS; ++level) {
            char key[40];
            SDL_snprintf(key, sizeof key, "texture_%s", kLevels[level]);
            mrb_value name = atlas_info_value(mrb, info, key);
            variants[level] = ruby_string_text(mrb, name);
            SDL_snprintf(key, sizeof key, "texture_%s_scale_enum", kLevels[level]);
            mrb_value scale = atlas_info_value(mrb, info, key);
            scales[level] = mrb_integer_p(scale) ? static_cast<int32_t>(mrb_integer(scale)) : 0;
        }
        texture_atlas_map_set(path_text, variants, scales);
        mrb_gc_arena_restore(mrb, inner);
    }
    mrb_gc_arena_restore(mrb, arena);
}

int ruby_host_quit(ruby_host *host) {
    mrb_state *mrb = host->mrb;
    if (!mrb || mrb_nil_p(host->runtime)) return 0;
    ruby_call(mrb, host->runtime, "quit!", 0, nullptr);
    if (!mrb_respond_to(mrb, host->runtime, mrb_intern_lit(mrb, "exit_status"))) return 0;
    mrb_value status = ruby_call(mrb, host->runtime, "exit_status", 0, nullptr);
    if (!mrb_integer_p(status)) return 0;
    const mrb_int value = mrb_integer(status);
    return value < 0 || value > 255 ? 1 : static_cast<int>(value);
}

}  // extern "C"

namespace velmora {

RubyName ruby_host_intern(ruby_host *host, const char *name) {
    static_assert(sizeof(RubyName) == sizeof(mrb_sym), "a RubyName holds an mrb_sym");
    return host->mrb ? mrb_intern_cstr(host->mrb, name) : 0;
}

void *ruby_host_name_table(ruby_host *host, const void *key, size_t size,
                           void (*fill)(ruby_host *host, void *table)) {
    struct Filler {
        ruby_host *host;
        void (*fill)(ruby_host *, void *);
    } filler{host, fill};
    return ruby_cache_table(
        host->mrb, key, size,
        [](mrb_state *, void *table, void *context) {
            auto *f = static_cast<Filler *>(context);
            f->fill(f->host, table);
        },
        &filler);
}

void ruby_host_call_runtime(ruby_host *host, RubyName method, std::initializer_list<RubyArg> args) {
    mrb_state *mrb = host->mrb;
    if (!mrb) return;
    constexpr size_t kMaxArgs = 16;  // more than any runtime callback takes
    mrb_value argv[kMaxArgs];
    const size_t argc = args.size() < kMaxArgs ? args.size() : kMaxArgs;
    const int arena = mrb_gc_arena_save(mrb);
    size_t i = 0;
    for (const RubyArg &arg : args) {
        if (i == argc) break;
        switch (arg.kind) {
            case RubyArg::Kind::integer:
                argv[i] = mrb_int_value(mrb, static_cast<mrb_int>(arg.integer));
                break;
            case RubyArg::Kind::real:
                argv[i] = mrb_float_value(mrb, arg.real);
                break;
            case RubyArg::Kind::boolean:
                argv[i] = mrb_bool_value(arg.integer != 0);
                break;
            case RubyArg::Kind::text:
                argv[i] = new_string(mrb, arg.text);
                break;
        }
        ++i;
    }
    ruby_call_id(mrb, host->runtime, method, static_cast<mrb_int>(argc), argv);
    mrb_gc_arena_restore(mrb, arena);
}

}  // namespace velmora
