// The start-up sequence, one named step per function, in the order they run.
#include "host/boot/startup.h"

#include <SDL.h>
#include <physfs.h>

#include "audio/audio_steps.h"
#include "bindings/ffi.h"
#include "host/boot/startup_failure.h"
#include "host/core/cvar.h"
#include "host/core/janitor.h"
#include "host/core/log.h"
#include "host/frame/frame_loop.h"
#include "host/package/controller_mappings.h"
#include "host/package/metadata.h"
#include "host/package/vfs.h"
#include "host/ruby/ruby_runtime.h"
#include "net/http_server.h"
#include "render/present_pacing.h"
#include "render/render_context.h"
#include "render/render_turn.h"
#include "render/stream/current_scene.h"
#include "render/stream/threadstream.h"
#include "render/text/font_file.h"

namespace velmora {
namespace {

StartupState state;

// --- steps ---------------------------------------------------------------------------

// The frame-loop flags (draw occurred, first simulation iteration) and the engine's
// current scene stream.
void clear_frame_state(StartupState &) { frame_loop_reset_state(); }

void init_platform(StartupState &) {
    if (SDL_Init(0) != 0) {
        startup_failure("SDL_Init(0) failed: %s", SDL_GetError());
    }
}

void init_logging(StartupState &) {
    if (!log_init()) {
        startup_failure("Failed to initialize logging: %s", SDL_GetError());
    }
}

[[noreturn]] void fail_engine_cvars() {
    startup_failure("Failed to register engine cvars: %s", SDL_GetError());
}

void register_renderer_cvar_step(StartupState &) {
    if (!register_renderer_cvars()) {
        fail_engine_cvars();
    }
}

void register_metadata_cvar_step(StartupState &) {
    if (!register_metadata_cvars()) {
        fail_engine_cvars();
    }
}

void register_controller_cvar(StartupState &) {
    if (!cvar_register("controller.config_ui", CVAR_TYPE_INT,
                       "Use the controller config UI? 0==for unknown joysticks, 1==for all "
                       "joysticks, -1==for no joysticks",
                       nullptr, "0") ||
        !cvar_set_range("controller.config_ui", -1, 1)) {
        fail_engine_cvars();
    }
}

// The embedded server's settings exist before the cvar files and the command line are
// read, like every other engine cvar.
void register_network_cvars(StartupState &) {
    if (!httpserver_register_cvars()) {
        fail_engine_cvars();
    }
}

void scan_arguments(StartupState &s) {
    CommandLineResult result = scan_command_line(s.argc, s.argv);
    if (!result.error.empty()) {
        startup_failure("%s", result.error.c_str());
    }
    s.command_line = result.command_line;
}

void init_video(StartupState &s) {
    SDL_SetHint("SDL_IOS_ORIENTATIONS", "LandscapeLeft LandscapeRight");
    if (s.command_line.headless) {
        // Whatever display the environment names: a headless run needs none.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        startup_failure("SDL_Init(SDL_INIT_VIDEO) failed: %s", SDL_GetError());
    }
}

void init_stream_pool(StartupState &) {
    if (!threadstream_init()) {
        startup_failure("Thread initialization failed");
    }
}

void init_janitor(StartupState &) {
    if (!janitor_init()) {
        startup_failure("Couldn't initialize janitor: %s", SDL_GetError());
    }
}

void fail_if(const std::string &message) {
    if (!message.empty()) {
        startup_failure("%s", message.c_str());
    }
}

void set_filesystem_allocator(StartupState &) { fail_if(vfs_use_platform_allocator()); }

void init_filesystem(StartupState &s) {
    fail_if(vfs_init_with_program(s.argc > 0 ? s.argv[0] : nullptr));
}

void mount_installation_dir(StartupState &s) { fail_if(vfs_mount_installation_dir(s.install_dir)); }

void mount_game_dir(StartupState &s) {
    fail_if(vfs_mount_game_dir(s.command_line.game_dir, s.install_dir, s.mounted_game_dir));
    s.game_dir_mounted = !s.mounted_game_dir.empty();
}

void load_game_metadata(StartupState &s) {
    load_metadata("metadata/game_metadata.txt");  // without a file the defaults stand
    s.production =
        s.command_line.production || vfs_marker_present("metadata/VELMORA_PRODUCTION_BUILD");
    if (s.production) {
        metadata_force_set("game_metadata.deployment", "1");
    }
}

void detect_remote_hotload(StartupState &) {
    if (vfs_marker_present("metadata/VELMORA_REMOTE_HOTLOAD")) {
        metadata_force_set("game_metadata.remote_hotload", "1");
    }
}

void log_game_identity(StartupState &s) {
    metadata_log_identity(s.game_dir_mounted ? s.mounted_game_dir.c_str() : nullptr);
}

void load_cvar_files(StartupState &) {
    load_cvars_from_file("metadata/cvars.txt");
    load_cvars_from_file("user_cvars.txt");
}

void set_write_dir(StartupState &s) {
    fail_if(vfs_set_write_dir(s.production, s.install_dir, s.write_dir, s.pref_dir));
    // The paths handed to Ruby and the render side follow the same production decision.
    s.base_dir = s.production ? s.pref_dir : s.install_dir;
    if (s.production) {
        s.game_dir = s.pref_dir;
    } else if (s.command_line.game_dir != nullptr) {
        s.game_dir = s.command_line.game_dir;
    } else {
        s.game_dir = s.install_dir + (s.install_dir.ends_with('/') ? "mygame" : "/mygame");
    }
}

void make_logging_ready(StartupState &) {
    if (PHYSFS_isInit()) {
        PHYSFS_mkdir("logs");  // a failure here only means no log file
    }
    if (!log_ready()) {
        startup_failure("Logging startup failed: %s", SDL_GetError());
    }
}

void load_controller_mappings(StartupState &) {
    load_controller_mapping_files();  // missing files are skipped
}

void init_game_controllers(StartupState &) {
    SDL_SetHint("SDL_ACCELEROMETER_AS_JOYSTICK", "0");
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);  // the game runs without controllers too
}

// Nothing can run without an interpreter, so failing to create one ends start-up like any
// other fatal step rather than exiting quietly with success.
void create_interpreter(StartupState &s) {
    ruby_host *host = ruby_host_get();
    if (!ruby_host_create(host)) startup_failure("Couldn't create the Ruby interpreter.");
    ruby_host_set_paths(host, s.base_dir.c_str(), s.game_dir.c_str());
}

// Loading the framework's bytecode is tens of milliseconds of interpreter work that needs
// nothing from the window, while creating the window and renderer is mostly waiting for
// the display server: the framework loads on a helper thread meanwhile. Nothing else
// touches the interpreter until finish_loading_framework has joined it. The helper reads
// the default font first: the render context's text and the console's first measurement
// (on the simulation's first frame) both need it, and then find it read.
constexpr int kFrameworkLoaderStackBytes = 8 * 1024 * 1024;  // as deep as the simulation's

int load_framework(void *) {
    font_file_preload("font.ttf");
    ruby_host_load_framework(ruby_host_get());
    return 0;
}

void start_loading_framework(StartupState &s) {
    s.framework_loader = SDL_CreateThreadWithStackSize(load_framework, "framework",
                                                       kFrameworkLoaderStackBytes, nullptr);
    if (!s.framework_loader) load_framework(nullptr);  // then here, as it would anyway
}

void finish_loading_framework(StartupState &s) {
    if (s.framework_loader) SDL_WaitThread(s.framework_loader, nullptr);
    s.framework_loader = nullptr;
}

// The native packers intern their names when FFI::Draw is defined (define_draw_class).
void run_game_pre_init(StartupState &s) { game_pre_init(ruby_host_get(), s.argc, s.argv); }

// The frame loop keeps the context for the rest of the run.
void create_render_context(StartupState &s) {
    render_context *context = render_context_new();
    if (!context) {
        const std::string reason = SDL_GetError();
        finish_loading_framework(s);  // the process ends: not while the loader runs
        startup_failure("Couldn't create render context: %s", reason.c_str());
    }
    engine_set_render_context(context);
}

// Without a playback device the game runs without sound.
void init_audio(StartupState &) { audio_init(); }

// A failed lookup stays pending and ends start-up in game_init's check (create_runtime).
void look_up_framework_classes(StartupState &) { ruby_host_lookup_framework(ruby_host_get()); }

// The engine services module, then the render side's grid and game directory.
void init_native_services(StartupState &s) {
    ruby_host *host = ruby_host_get();
    ffi_init(ruby_host_interpreter(host), engine_render_context(), host);
    draw_init(engine_render_context(), s.game_dir.c_str());
}

// FFI::Draw, whose methods pack render commands into the current scene.
void define_draw_class(StartupState &) { ffi_draw_init(ruby_host_interpreter(ruby_host_get())); }

// The runtime's creation (create_runtime) packs its first grid into this scene.
void start_first_scene(StartupState &) {
    threadstream *scene = threadstream_allocate();
    engine_set_current_scene(scene);
    if (scene) threadstream_pack_scene_header(scene);
}

void create_runtime(StartupState &s) {
    render_context *context = engine_render_context();
    game_init(ruby_host_get(), s.argc, s.argv, context->logical_width, context->logical_height,
              context->landscape);
}

void define_default_tick(StartupState &) { ruby_host_eval(ruby_host_get(), "def tick args; end;"); }

void build_texture_atlas_table(StartupState &) {
    ruby_host_build_texture_atlas_table(ruby_host_get());
}

// The scene start_first_scene began, with what the runtime's creation packed into it.
void queue_first_scene(StartupState &) {
    threadstream *scene = engine_current_scene();
    engine_set_current_scene(nullptr);
    if (!scene) return;
    if (scene->failed) {
        threadstream_free(scene);
    } else {
        scene_queue_hand_off(engine_render_context(), scene, 0);  // no slot: shown at once
    }
}

void report_janitor(StartupState &) {
    log_info("Engine", "Janitor is using %d threads.", janitor_thread_count());
}

}  // namespace

StartupState &startup_state() { return state; }

void run_startup(int argc, char **argv) {
    StartupState &s = state;
    s.argc = argc;
    s.argv = argv;

    clear_frame_state(s);
    init_platform(s);
    init_logging(s);
    register_renderer_cvar_step(s);
    register_metadata_cvar_step(s);
    register_controller_cvar(s);
    register_network_cvars(s);
    scan_arguments(s);
    init_video(s);
    init_stream_pool(s);
    init_janitor(s);
    set_filesystem_allocator(s);
    init_filesystem(s);
    mount_installation_dir(s);
    mount_game_dir(s);
    load_game_metadata(s);
    detect_remote_hotload(s);
    log_game_identity(s);
    load_cvar_files(s);
    set_write_dir(s);
    make_logging_ready(s);
    load_controller_mappings(s);
    init_game_controllers(s);
    create_interpreter(s);
    start_loading_framework(s);
    create_render_context(s);
    init_audio(s);
    finish_loading_framework(s);
    run_game_pre_init(s);
    look_up_framework_classes(s);
    init_native_services(s);
    define_draw_class(s);
    start_first_scene(s);
    create_runtime(s);
    define_default_tick(s);
    build_texture_atlas_table(s);
    queue_first_scene(s);
    report_janitor(s);
}

}  // namespace velmora
