// FFI::Misc's window, clipboard and joystick services: getclipboard, set_window_title,
// close_raw_joystick, add_controller_config and convert_rawjoystick_to_controller.

#include <SDL.h>
#include <mruby.h>
#include <mruby/class.h>
#include <mruby/data.h>
#include <mruby/string.h>

#include <cstring>

#include "bindings/ffi.h"
#include "host/core/fileutil.h"
#include "host/core/log.h"
#include "host/input/input_events.h"
#include "host/ruby/ruby_host.h"
#include "host/ruby/ruby_runtime.h"
#include "render/window_requests.h"

namespace {

// How long a clipboard read waits for the main thread: a few of its turns.
constexpr uint32_t kClipboardWaitMs = 250;

void free_text(mrb_state *, void *p) { SDL_free(p); }
const mrb_data_type kClipboardTextType = {"ClipboardText", free_text};

mrb_value misc_getclipboard(mrb_state *mrb, mrb_value) {
    // The interpreter owns the text from the moment it exists, so a failure to make the
    // String leaks nothing.
    struct RData *holder =
        mrb_data_object_alloc(mrb, mrb->object_class, nullptr, &kClipboardTextType);
    char *text = nullptr;
    if (!window_request_clipboard(&text, kClipboardWaitMs) || !text) {
        SDL_free(text);
        return mrb_str_new_lit(mrb, "");
    }
    holder->data = text;
    const mrb_value result = mrb_str_new_cstr(mrb, text);
    holder->data = nullptr;
    SDL_free(text);
    return result;
}

mrb_value misc_set_window_title(mrb_state *mrb, mrb_value) {
    const char *title;
    mrb_get_args(mrb, "z", &title);
    window_request_title(ffi_render_context(), title);
    return mrb_nil_value();
}

// A joystick that backs a player's game controller is not closed as a raw joystick: the
// controller would go on using it after it was freed.
bool belongs_to_a_player(SDL_Joystick *joystick) {
    ruby_host *host = ffi_host();
    if (!host) return false;
    for (SDL_GameController *c : ruby_host_input_state(host)->player_controllers) {
        if (c && SDL_GameControllerGetJoystick(c) == joystick) return true;
    }
    return false;
}

void close_raw(SDL_JoystickID id) {
    SDL_Joystick *joystick = SDL_JoystickFromInstanceID(id);
    if (!joystick) return;
    if (belongs_to_a_player(joystick)) {
        log_warn("Engine", "Joystick %d is a player's game controller; not closing it.",
                 static_cast<int>(id));
        return;
    }
    SDL_JoystickClose(joystick);
}

mrb_value misc_close_raw_joystick(mrb_state *mrb, mrb_value) {
    mrb_int id;
    mrb_get_args(mrb, "i", &id);
    if (id >= INT32_MIN && id <= INT32_MAX) close_raw(static_cast<SDL_JoystickID>(id));
    return mrb_nil_value();
}

// One mapping line: added to SDL's database and, when SDL takes it, appended to the user's
// mapping file. A line break in the text would smuggle extra lines into that file, so such
// text is refused.
mrb_value misc_add_controller_config(mrb_state *mrb, mrb_value) {
    const char *line;
    mrb_int length;
    mrb_get_args(mrb, "s", &line, &length);
    if (std::memchr(line, '\n', static_cast<size_t>(length)) ||
        std::memchr(line, '\r', static_cast<size_t>(length)) ||
        std::memchr(line, '\0', static_cast<size_t>(length))) {
        mrb_raise(mrb, E_ARGUMENT_ERROR,
                  "add_controller_config: a mapping is one line; line breaks and NUL bytes are "
                  "not allowed");
    }
    // The text is used only while it is copied into a NUL-terminated line below.
    char *entry = sprintf_alloc("%.*s\n", static_cast<int>(length), line);
    if (!entry) return mrb_nil_value();
    entry[length] = '\0';
    if (SDL_GameControllerAddMapping(entry) < 0) {
        log_error("Engine", "Controller mapping refused (%s): %s", SDL_GetError(), entry);
    } else {
        entry[length] = '\n';
        ruby_host *host = ffi_host();
        const char *base = host && host->base_dir ? host->base_dir : "";
        if (!appendfile_write_override(base, "user_controller_mappings.txt", entry,
                                       static_cast<size_t>(length) + 1)) {
            log_error("Engine", "Couldn't append to user_controller_mappings.txt.");
        }
    }
    SDL_free(entry);
    return mrb_nil_value();
}

mrb_value misc_convert_rawjoystick_to_controller(mrb_state *mrb, mrb_value) {
    mrb_int id;
    mrb_get_args(mrb, "i", &id);
    if (id < INT32_MIN || id > INT32_MAX) return mrb_nil_value();
    const auto instance = static_cast<SDL_JoystickID>(id);
    close_raw(instance);
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
        if (SDL_JoystickGetDeviceInstanceID(index) != instance) continue;
        ruby_host *host = ffi_host();
        if (host && SDL_IsGameController(index)) open_game_controller(host, index);
        break;
    }
    return mrb_nil_value();
}

}  // namespace

extern "C" void ffi_devices_init(mrb_state *mrb) {
    RClass *ffi = mrb_define_module(mrb, "FFI");
    RClass *misc = mrb_define_class_under(mrb, ffi, "Misc", mrb->object_class);
    mrb_define_method(mrb, misc, "getclipboard", misc_getclipboard, MRB_ARGS_NONE());
    mrb_define_method(mrb, misc, "set_window_title", misc_set_window_title, MRB_ARGS_REQ(1));
    mrb_define_method(mrb, misc, "close_raw_joystick", misc_close_raw_joystick, MRB_ARGS_REQ(1));
    mrb_define_method(mrb, misc, "add_controller_config", misc_add_controller_config,
                      MRB_ARGS_REQ(1));
    mrb_define_method(mrb, misc, "convert_rawjoystick_to_controller",
                      misc_convert_rawjoystick_to_controller, MRB_ARGS_REQ(1));
}
