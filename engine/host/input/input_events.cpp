// Input event translation: platform events to runtime callbacks, and the per-frame poll
// of the game controllers in the player slots.
#include "host/input/input_events.h"

#include <cstring>
#include <initializer_list>

#include "host/core/cvar.h"
#include "host/core/log.h"

namespace {

using velmora::ruby_bool;
using velmora::ruby_float;
using velmora::ruby_host_call_runtime;
using velmora::ruby_host_intern;
using velmora::ruby_int;
using velmora::ruby_text;
using velmora::RubyArg;
using velmora::RubyName;

// Subsystem name used by every log message in this file.
constexpr const char *kSubsystem = "Engine";
constexpr uint32_t kEventSize = sizeof(SDL_Event);
// Stream records are raw SDL_Event copies read with memcpy; the assert ties the record stride to
// the event structure's size, so replay_events steps through a stream 56 bytes at a time.
static_assert(kEventSize == 56, "input-event records are 56 bytes");

// The runtime methods called here, kept with the interpreter.
struct InputSymbols {
    // Interned names of the runtime callbacks; intern_symbols takes them from ruby_host_names or,
    // when that returns null, fills them itself, so no call interns its method name.
    RubyName key_down_raw, key_up_raw, textinput, mouse_move_relative, mouse_move,
        mouse_button_pressed, mouse_button_up, mouse_wheel, window_mouse_focus_changed,
        window_keyboard_focus_changed, rawjoystick_axis, rawjoystick_hat, rawjoystick_button,
        rawjoystick_connected, rawjoystick_disconnected, finger_down, finger_up, finger_move,
        controller_key_down, controller_key_held, controller_key_up;
    // Per-player callbacks indexed by slot: slot 0 is named with "one", so fill makes
    // controller_one_connected and controller_one_disconnected.
    RubyName connected[RUBY_HOST_PLAYERS];
    RubyName disconnected[RUBY_HOST_PLAYERS];
    // analog[p][a] joins the axis from kAnalogNames with the 1-based player: p 1, a 2 gives
    // right_analog_x_player_2.
    RubyName analog[RUBY_HOST_PLAYERS][RUBY_HOST_ANALOG_AXES];
    RubyName left_controller_position, right_controller_position, headset_position;

    static void fill(ruby_host *host, InputSymbols &y);
};

// The names of the interpreter being replayed into (set by intern_symbols at every entry
// point).
const InputSymbols *g_symbols = nullptr;

// Index p names player p + 1 in callback names and log lines.
const char *const kPlayerWords[RUBY_HOST_PLAYERS] = {"one", "two", "three", "four"};
const char *const kAnalogNames[RUBY_HOST_ANALOG_AXES] = {"left_analog_x", "left_analog_y",
                                                         "right_analog_x", "right_analog_y"};

// Without an interpreter no call is made, so the names are never used.
const InputSymbols &symbols() {
    static const InputSymbols none{};
    return g_symbols ? *g_symbols : none;
}

void InputSymbols::fill(ruby_host *host, InputSymbols &y) {
    // Each name is interned through the given host, so the names belong to that host's
    // interpreter.
    auto s = [host](const char *name) { return ruby_host_intern(host, name); };
    y.key_down_raw = s("key_down_raw");
    y.key_up_raw = s("key_up_raw");
    y.textinput = s("textinput");
    y.mouse_move_relative = s("mouse_move_relative");
    y.mouse_move = s("mouse_move");
    y.mouse_button_pressed = s("mouse_button_pressed");
    y.mouse_button_up = s("mouse_button_up");
    y.mouse_wheel = s("mouse_wheel");
    y.window_mouse_focus_changed = s("window_mouse_focus_changed");
    y.window_keyboard_focus_changed = s("window_keyboard_focus_changed");
    y.rawjoystick_axis = s("rawjoystick_axis");
    y.rawjoystick_hat = s("rawjoystick_hat");
    y.rawjoystick_button = s("rawjoystick_button");
    y.rawjoystick_connected = s("rawjoystick_connected");
    y.rawjoystick_disconnected = s("rawjoystick_disconnected");
    y.finger_down = s("finger_down");
    y.finger_up = s("finger_up");
    y.finger_move = s("finger_move");
    y.controller_key_down = s("controller_key_down");
    y.controller_key_held = s("controller_key_held");
    y.controller_key_up = s("controller_key_up");
    // 64 bytes hold the longest name built here, controller_three_disconnected, at 29 characters.
    char name[64];
    for (int p = 0; p < RUBY_HOST_PLAYERS; ++p) {
        SDL_snprintf(name, sizeof name, "controller_%s_connected", kPlayerWords[p]);
        y.connected[p] = s(name);
        SDL_snprintf(name, sizeof name, "controller_%s_disconnected", kPlayerWords[p]);
        y.disconnected[p] = s(name);
        for (int a = 0; a < RUBY_HOST_ANALOG_AXES; ++a) {
            SDL_snprintf(name, sizeof name, "%s_player_%d", kAnalogNames[a], p + 1);
            y.analog[p][a] = s(name);
        }
    }
    y.left_controller_position = s("left_controller_position");
    y.right_controller_position = s("right_controller_position");
    y.headset_position = s("headset_position");
}

// Clearing g_symbols first means a host without an interpreter leaves symbols() returning the
// empty set rather than an earlier host's names.
void intern_symbols(ruby_host *host) {
    g_symbols = nullptr;
    if (!ruby_host_interpreter(host)) return;
    g_symbols = velmora::ruby_host_names<InputSymbols>(host);
    if (g_symbols) return;
    static InputSymbols uncached;  // memory for the cache ran out: interned now instead
    InputSymbols::fill(host, uncached);
    g_symbols = &uncached;
}

// Every integer argument, whatever its C type, widens to 64 bits before it becomes a Ruby value.
RubyArg int_value(int64_t v) { return ruby_int(v); }

// Every call into the runtime goes through the host's helper, which reports a pending
// exception and releases the values made for the call.
void call(ruby_host *host, RubyName method, std::initializer_list<RubyArg> args) {
    ruby_host_call_runtime(host, method, args);
}

// The controller.config_ui cvar chooses how joysticks are handled: negative ignores new raw
// joysticks, 0 leaves game controllers to the controller path, positive reports every device as a
// raw joystick and assigns none to a player. A missing cvar reads as 0.
int32_t controller_config_ui() {
    int32_t *value = cvar_get_int("controller.config_ui");
    return value ? *value : 0;
}

// ---- keyboard, text, mouse, window --------------------------------------------------

void replay_mouse_motion(ruby_host *host, render_context *context, const SDL_MouseMotionEvent &e) {
    // Events SDL synthesizes from touches carry SDL_TOUCH_MOUSEID; they are dropped because the
    // finger handlers make their own mouse calls.
    if (e.which == SDL_TOUCH_MOUSEID) return;
    int32_t x = 0, y = 0;
    // The absolute position is converted to logical coordinates, while the relative motion is
    // passed in window pixels as reported.
    input_logical_position(context, static_cast<float>(e.x), static_cast<float>(e.y), &x, &y);
    call(host, symbols().mouse_move_relative,
         {int_value(x), int_value(y), int_value(e.xrel), int_value(e.yrel)});
}

void replay_mouse_button(ruby_host *host, const SDL_MouseButtonEvent &e) {
    if (e.which == SDL_TOUCH_MOUSEID) return;
    const InputSymbols &s = symbols();
    call(host, e.type == SDL_MOUSEBUTTONDOWN ? s.mouse_button_pressed : s.mouse_button_up,
         {int_value(e.button)});
}

void replay_mouse_wheel(ruby_host *host, const SDL_MouseWheelEvent &e) {
    if (e.which == SDL_TOUCH_MOUSEID) return;
    // The runtime is told whether the platform flipped the wheel direction; x and y are passed
    // unadjusted.
    call(host, symbols().mouse_wheel,
         {int_value(e.x), int_value(e.y), ruby_bool(e.direction == SDL_MOUSEWHEEL_FLIPPED)});
}

void replay_window_event(ruby_host *host, render_context *context, const SDL_WindowEvent &e) {
    // Only events for this context's window are replayed; events for any other window are ignored.
    if (!context || e.windowID != context->window_id) return;
    const InputSymbols &s = symbols();
    switch (e.event) {
        case SDL_WINDOWEVENT_ENTER:
        case SDL_WINDOWEVENT_LEAVE: {
            const bool gained = e.event == SDL_WINDOWEVENT_ENTER;
            // Pointer presence is kept on the context as well as reported; keyboard focus below is
            // stored with an atomic set before it is reported.
            context->mouse_in_window = gained ? 1 : 0;
            call(host, s.window_mouse_focus_changed, {ruby_bool(gained)});
            break;
        }
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST: {
            const bool gained = e.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            SDL_AtomicSet(&context->has_keyboard_focus, gained ? 1 : 0);
            call(host, s.window_keyboard_focus_changed, {ruby_bool(gained)});
            break;
        }
        default:
            break;
    }
}

// ---- touches --------------------------------------------------------------------------

input_touch *mouse_touch(render_context *context) {
    // touch_first holds the touch that drives the emulated mouse, or null when no touch does.
    return static_cast<input_touch *>(context->touch_first);
}

input_touch *touch_list_head(render_context *context) {
    // touch_last holds the head of the doubly linked list of live touches: new touches are pushed
    // there and lookups start there.
    return static_cast<input_touch *>(context->touch_last);
}

input_touch *find_touch(render_context *context, SDL_TouchID touch_id, SDL_FingerID finger_id) {
    // Linear search from the head, so when a pair appears twice the newest record matches.
    for (input_touch *t = touch_list_head(context); t; t = t->next) {
        if (t->touch_id == touch_id && t->finger_id == finger_id) return t;
    }
    return nullptr;
}

void touch_position(render_context *context, const SDL_TouchFingerEvent &e, int32_t *x,
                    int32_t *y) {
    // Finger coordinates arrive normalized; scaling by the output size and truncating gives pixels
    // (x 0.5 at 1280 wide is 640), which are then converted like a mouse position.
    const float px = static_cast<float>(static_cast<int32_t>(e.x * context->output_width));
    const float py = static_cast<float>(static_cast<int32_t>(e.y * context->output_height));
    input_logical_position(context, px, py, x, y);
}

void replay_finger_down(ruby_host *host, render_context *context, const SDL_TouchFingerEvent &e) {
    // On allocation failure the finger is not tracked, so its later motion and up events find no
    // record and are ignored.
    auto *touch = static_cast<input_touch *>(SDL_calloc(1, sizeof(input_touch)));
    if (!touch) {
        SDL_OutOfMemory();
        return;
    }
    touch->touch_id = e.touchId;
    touch->finger_id = e.fingerId;
    // Touch numbers count up from 1 over the context's life; a negative counter restarts at 1.
    context->touch_counter = context->touch_counter < 0 ? 1 : context->touch_counter + 1;
    touch->number = context->touch_counter;
    // Pushed at the head; the new head's previous stays null from calloc.
    touch->next = touch_list_head(context);
    if (touch->next) touch->next->previous = touch;
    context->touch_last = touch;

    int32_t x = 0, y = 0;
    touch_position(context, e, &x, &y);
    const InputSymbols &s = symbols();
    call(host, s.finger_down, {int_value(touch->number), int_value(x), int_value(y)});
    // The first finger down while no touch drives the mouse becomes the mouse: after finger_down
    // it moves the mouse there and presses button 1.
    if (!mouse_touch(context)) {
        context->touch_first = touch;
        call(host, s.mouse_move, {int_value(x), int_value(y)});
        call(host, s.mouse_button_pressed, {int_value(1)});
    }
}

void replay_finger_up(ruby_host *host, render_context *context, const SDL_TouchFingerEvent &e) {
    input_touch *touch = find_touch(context, e.touchId, e.fingerId);
    if (!touch) return;
    const InputSymbols &s = symbols();
    // Lifting the mouse touch releases button 1 before finger_up, and a later finger_down can take
    // the mouse over.
    if (mouse_touch(context) == touch) {
        context->touch_first = nullptr;
        call(host, s.mouse_button_up, {int_value(1)});
    }
    call(host, s.finger_up, {int_value(touch->number)});
    // Unlinks the touch from both neighbours and moves the head when it was first in the list,
    // then frees it.
    if (touch->previous) touch->previous->next = touch->next;
    if (touch->next) touch->next->previous = touch->previous;
    if (touch_list_head(context) == touch) context->touch_last = touch->next;
    SDL_free(touch);
}

void replay_finger_motion(ruby_host *host, render_context *context, const SDL_TouchFingerEvent &e) {
    input_touch *touch = find_touch(context, e.touchId, e.fingerId);
    if (!touch) return;
    int32_t x = 0, y = 0;
    touch_position(context, e, &x, &y);
    const InputSymbols &s = symbols();
    // For the mouse touch, mouse_move is sent before finger_move.
    if (mouse_touch(context) == touch) call(host, s.mouse_move, {int_value(x), int_value(y)});
    call(host, s.finger_move, {int_value(touch->number), int_value(x), int_value(y)});
}

// ---- joysticks and game controllers ----------------------------------------------------

void replay_joystick_added(ruby_host *host, int index) {
    const int32_t config_ui = controller_config_ui();
    if (config_ui < 0) {
        log_info(kSubsystem,
                 "New non-controller joystick connected, but cvar_controller_config_ui is set "
                 "to not configure them. Ignoring.");
        return;
    }
    // With config_ui at 0, a device SDL recognises as a game controller is left to
    // replay_controller_added and is not also opened as a raw joystick.
    if (config_ui == 0 && SDL_IsGameController(index)) return;

    const char *name = SDL_JoystickNameForIndex(index);
    if (!name) name = "";
    const unsigned vendor = SDL_JoystickGetDeviceVendor(index);
    const unsigned product = SDL_JoystickGetDeviceProduct(index);
    // A 3D mouse that presents itself as a joystick.
    const bool ignore = vendor == 0x046D && product == 0xC626;
    log_info(kSubsystem,
             "New non-controller joystick connected! idx=%d name='%s' vendor=0x%X, "
             "product=0x%X, ignore=%s",
             index, name, vendor, product, ignore ? "true" : "false");
    if (ignore) return;

    // Only the instance id, name and GUID string reach the runtime; the SDL_Joystick handle is not
    // stored here.
    SDL_Joystick *joystick = SDL_JoystickOpen(index);
    if (!joystick) {
        log_error(kSubsystem, "Failed to open joystick idx %d ('%s'): %s", index, name,
                  SDL_GetError());
        return;
    }
    const SDL_JoystickID jid = SDL_JoystickInstanceID(joystick);
    if (jid < 0) {
        log_error(kSubsystem, "Failed get jid for joystick idx %d ('%s'): %s", index, name,
                  SDL_GetError());
        SDL_JoystickClose(joystick);
        return;
    }
    // 33 bytes: SDL's GUID string is 32 hex characters plus the terminator.
    char guid[33];
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(joystick), guid, sizeof guid);
    log_info(kSubsystem, "Opened joystick '%s': idx=%d jid=%u guid='%s'", name, index,
             static_cast<unsigned>(jid), guid);
    call(host, symbols().rawjoystick_connected, {int_value(jid), ruby_text(name), ruby_text(guid)});
}

void replay_joystick_removed(ruby_host *host, SDL_JoystickID jid) {
    log_info(kSubsystem, "Joystick jid %u disconnected.", static_cast<unsigned>(jid));
    call(host, symbols().rawjoystick_disconnected, {int_value(jid)});
}

void replay_controller_added(ruby_host *host, int index) {
    const char *name = SDL_GameControllerNameForIndex(index);
    log_info(kSubsystem, "Game controller connect: idx=%d (%s)", index, name ? name : "");
    // A positive config_ui leaves the device to the raw joystick path and gives it no player slot.
    if (controller_config_ui() > 0) return;
    open_game_controller(host, index);
}

void replay_controller_removed(ruby_host *host, SDL_JoystickID instance) {
    SDL_GameController *controller = SDL_GameControllerFromInstanceID(instance);
    if (!controller) {
        log_info(kSubsystem, "Game controller disconnect: instance=%d (%s)",
                 static_cast<int>(instance), "[don't know name?]");
        return;
    }
    const char *name = SDL_GameControllerName(controller);
    log_info(kSubsystem, "Game controller disconnect: instance=%d (%s)", static_cast<int>(instance),
             name ? name : "[don't know name?]");
    ruby_host_input *input = ruby_host_input_state(host);
    // Only the owning slot gets its disconnected callback and is cleared; in either case the
    // controller found for the instance is closed.
    for (int p = 0; p < RUBY_HOST_PLAYERS; ++p) {
        if (input->player_controllers[p] != controller) continue;
        log_info(kSubsystem, "This was player %s's controller.", kPlayerWords[p]);
        call(host, symbols().disconnected[p], {});
        input->player_controllers[p] = nullptr;
        SDL_GameControllerClose(controller);
        return;
    }
    log_info(kSubsystem, "This controller was not assigned to a player.");
    SDL_GameControllerClose(controller);
}

void replay_event(ruby_host *host, render_context *context, const SDL_Event *event);
int32_t replay_events(ruby_host *host, render_context *context, threadstream *stream, int32_t count,
                      input_frame_presses *presses, int *replayed);

void take_snapshot(SDL_GameController *controller, input_controller_snapshot *snapshot) {
    // Copies every axis and button as they are now; the per-frame poll works only on these copies.
    for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) {
        snapshot->axes[a] =
            SDL_GameControllerGetAxis(controller, static_cast<SDL_GameControllerAxis>(a));
    }
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
        snapshot->buttons[b] =
            SDL_GameControllerGetButton(controller, static_cast<SDL_GameControllerButton>(b));
    }
}

}  // namespace

extern "C" {

void input_logical_position(const render_context *context, float x, float y, int32_t *out_x,
                            int32_t *out_y) {
    // A zero render scale counts as 1 so there is no division by zero, and a null context leaves
    // positions unchanged. Example: scale 2, offset_x 100, x 300 gives 300/2 - 100/2 = 100.
    const float r = context && context->render_scale != 0.0f ? context->render_scale : 1.0f;
    const float ox = context ? static_cast<float>(context->offset_x) : 0.0f;
    const float oy = context ? static_cast<float>(context->offset_y) : 0.0f;
    *out_x = static_cast<int32_t>(x / r - ox / r);
    *out_y = static_cast<int32_t>(y / r - oy / r);
}

// A key goes down to PRESSED only from UP or RELEASED, and up to RELEASED only from HELD. A
// PRESSED key stays PRESSED even when let go before input_report_controller_keys turns it HELD, so
// a tap shorter than a frame is still reported as down and then released on the following poll.
int32_t input_next_key_state(int32_t state, int down) {
    if (down)
        return state == INPUT_KEY_UP || state == INPUT_KEY_RELEASED ? INPUT_KEY_PRESSED : state;
    return state == INPUT_KEY_HELD ? INPUT_KEY_RELEASED : state;
}

void input_keys_down_from_snapshot(const input_controller_snapshot *snap,
                                   uint8_t down[RUBY_HOST_CONTROLLER_KEYS]) {
    // Every index not assigned below, such as 0 and 5 to 12, stays 0.
    std::memset(down, 0, RUBY_HOST_CONTROLLER_KEYS);
    const int16_t *axis = snap->axes;
    const uint8_t *button = snap->buttons;
    constexpr int t = INPUT_AXIS_PRESS_THRESHOLD;
    const int lx = axis[SDL_CONTROLLER_AXIS_LEFTX], ly = axis[SDL_CONTROLLER_AXIS_LEFTY];
    const int rx = axis[SDL_CONTROLLER_AXIS_RIGHTX], ry = axis[SDL_CONTROLLER_AXIS_RIGHTY];
    const bool pad_up = button[SDL_CONTROLLER_BUTTON_DPAD_UP];
    const bool pad_down = button[SDL_CONTROLLER_BUTTON_DPAD_DOWN];
    const bool pad_left = button[SDL_CONTROLLER_BUTTON_DPAD_LEFT];
    const bool pad_right = button[SDL_CONTROLLER_BUTTON_DPAD_RIGHT];
    // Directions come from either stick or the d-pad, and a stick counts only beyond the
    // threshold; SDL's Y axes are negative upward, so left Y at -(t + 1) presses up.
    down[1] = ly < -t || ry < -t || pad_up;
    down[2] = ly > t || ry > t || pad_down;
    down[3] = lx < -t || rx < -t || pad_left;
    down[4] = lx > t || rx > t || pad_right;
    down[13] = button[SDL_CONTROLLER_BUTTON_START] != 0;
    down[14] = button[SDL_CONTROLLER_BUTTON_B] != 0;
    down[15] = button[SDL_CONTROLLER_BUTTON_A] != 0;
    down[16] = button[SDL_CONTROLLER_BUTTON_X] != 0;
    down[17] = button[SDL_CONTROLLER_BUTTON_Y] != 0;
    down[18] = button[SDL_CONTROLLER_BUTTON_LEFTSHOULDER] != 0;
    down[19] = button[SDL_CONTROLLER_BUTTON_RIGHTSHOULDER] != 0;
    down[20] = button[SDL_CONTROLLER_BUTTON_LEFTSTICK] != 0;
    down[21] = button[SDL_CONTROLLER_BUTTON_RIGHTSTICK] != 0;
    // Triggers only range upward from 0, so only the positive threshold is tested.
    down[22] = axis[SDL_CONTROLLER_AXIS_TRIGGERLEFT] > t;
    down[23] = axis[SDL_CONTROLLER_AXIS_TRIGGERRIGHT] > t;
    // Keys 24 to 27 repeat the d-pad alone, without the sticks.
    down[24] = pad_up;
    down[25] = pad_down;
    down[26] = pad_left;
    down[27] = pad_right;
    down[28] = button[SDL_CONTROLLER_BUTTON_BACK] != 0;
    down[29] = button[SDL_CONTROLLER_BUTTON_GUIDE] != 0;
}

int open_game_controller(ruby_host *host, int index) {
    // This function can also be called from outside the replay, so it interns the names itself.
    intern_symbols(host);
    SDL_GameController *controller = SDL_GameControllerOpen(index);
    if (!controller) {
        log_error(kSubsystem, "Failed to open new controller! (%s)", SDL_GetError());
        return 0;
    }
    // SDL answers a device that is open already with the same controller: a mapping added
    // for a joystick also announces it as a new controller. It keeps its one player.
    ruby_host_input *input = ruby_host_input_state(host);
    for (int p = 0; p < RUBY_HOST_PLAYERS; ++p) {
        if (input->player_controllers[p] != controller) continue;
        // Closing drops the reference this open added; the slot keeps its own handle.
        SDL_GameControllerClose(controller);
        log_info(kSubsystem, "Controller idx=%d is player %d's already.", index, p + 1);
        return p + 1;
    }
    SDL_Joystick *joystick = SDL_GameControllerGetJoystick(controller);
    char guid[33];
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(joystick), guid, sizeof guid);
    const char *name = SDL_GameControllerName(controller);
    // SDL_GameControllerMapping allocates the string, so it is released with SDL_free after
    // logging; a null mapping is logged as empty.
    char *mapping = SDL_GameControllerMapping(controller);
    log_info(kSubsystem, "New controller info:");
    log_info(kSubsystem, "  Instance: %d", static_cast<int>(SDL_JoystickInstanceID(joystick)));
    log_info(kSubsystem, "  Device name: %s", name ? name : "");
    log_info(kSubsystem, "  Player index: %d", SDL_GameControllerGetPlayerIndex(controller));
    log_info(kSubsystem, "  GUID: %s", guid);
    log_info(kSubsystem, "  USB Vendor: 0x%X", SDL_GameControllerGetVendor(controller));
    log_info(kSubsystem, "  USB Product: 0x%X", SDL_GameControllerGetProduct(controller));
    log_info(kSubsystem, "  USB Product version: 0x%X",
             SDL_GameControllerGetProductVersion(controller));
    log_info(kSubsystem, "  Controller Mapping: %s", mapping ? mapping : "");
    SDL_free(mapping);

    // The lowest empty slot takes the controller, and its connected callback runs before the slot
    // is filled. The return value is the 1-based player, or 0 when every slot is taken and the
    // controller is closed.
    for (int p = 0; p < RUBY_HOST_PLAYERS; ++p) {
        if (input->player_controllers[p]) continue;
        call(host, symbols().connected[p], {});
        input->player_controllers[p] = controller;
        log_info(kSubsystem, "  Assigned to: player %d", p + 1);
        return p + 1;
    }
    log_info(kSubsystem, "No available controller slots, ignoring.");
    SDL_GameControllerClose(controller);
    return 0;
}

// Entry point for single events: interns this host's names, then replays the event.
void input_replay_event(ruby_host *host, render_context *context, const SDL_Event *event) {
    intern_symbols(host);
    replay_event(host, context, event);
}

// Replays one whole stream with no deferral; a negative or unreadable count replays nothing.
// Returns how many events were replayed.
int input_replay_stream(ruby_host *host, render_context *context, threadstream *stream) {
    intern_symbols(host);
    const int32_t count = threadstream_unpack_int(stream);
    if (stream->failed || count < 0) return 0;
    int replayed = 0;
    replay_events(host, context, stream, count, nullptr, &replayed);
    return replayed;
}

// Only the count is reset; entries past it are ignored.
void input_frame_presses_clear(input_frame_presses *presses) { presses->count = 0; }

// Key repeats and keys already recorded this pass are skipped, so each key keeps its first press
// time. When the table is full a further key is not recorded and its release is never deferred.
void input_frame_presses_down(input_frame_presses *presses, const SDL_KeyboardEvent *down) {
    if (down->repeat) return;
    const int capacity = static_cast<int>(sizeof presses->keys / sizeof presses->keys[0]);
    for (int i = 0; i < presses->count; ++i) {
        if (presses->keys[i] == down->keysym.sym) return;
    }
    if (presses->count == capacity) return;  // more keys than that in one frame: not held
    presses->keys[presses->count] = down->keysym.sym;
    presses->pressed_at[presses->count] = down->timestamp;
    ++presses->count;
}

// Only a key pressed earlier in the same replay pass can hold its release back. Returns 1 when the
// release's timestamp is at least INPUT_PRESS_SEEN_MS after that press: pressed at 4294967290 and
// released at 10 gives an unsigned difference of 16.
int input_frame_presses_up_must_wait(const input_frame_presses *presses,
                                     const SDL_KeyboardEvent *up) {
    for (int i = 0; i < presses->count; ++i) {
        if (presses->keys[i] != up->keysym.sym) continue;
        // Unsigned difference: the millisecond clock may wrap between the two.
        return up->timestamp - presses->pressed_at[i] >= INPUT_PRESS_SEEN_MS ? 1 : 0;
    }
    return 0;
}

// Streams are replayed oldest first. A stream stopped at a deferred key release is kept on the
// context with its remaining count and resumes first next frame; the rest of the queue waits
// behind it.
void input_replay_queued_streams(ruby_host *host, render_context *context) {
    if (!context || !context->input_queue) return;
    intern_symbols(host);
    input_frame_presses presses;
    input_frame_presses_clear(&presses);
    // Once INPUT_MAX_DEFERRED_FRAMES frames in a row have deferred, presses are not tracked, so no
    // release can wait and the whole queue is replayed.
    input_frame_presses *held =
        context->input_deferred_frames < INPUT_MAX_DEFERRED_FRAMES ? &presses : nullptr;
    for (;;) {
        // The carried stream's count was read already, so it resumes from input_carry_left and is
        // not unpacked again.
        threadstream *stream = context->input_carry;
        int32_t left = context->input_carry_left;
        context->input_carry = nullptr;
        context->input_carry_left = 0;
        if (!stream) {
            stream = threadstreamqueue_getitem(context->input_queue);
            if (!stream) break;
            left = threadstream_unpack_int(stream);
            // A stream whose count cannot be read is freed without replaying anything.
            if (stream->failed || left < 0) left = 0;
        }
        int replayed = 0;
        left = replay_events(host, context, stream, left, held, &replayed);
        // The stream's read position still sits on the waiting key release, so the next frame
        // replays that release first.
        if (left > 0) {
            context->input_carry = stream;
            context->input_carry_left = left;
            ++context->input_deferred_frames;
            return;
        }
        threadstream_free(stream);
    }
    // Reached only when the queue has drained, so the count of deferring frames starts again.
    context->input_deferred_frames = 0;
}

}  // extern "C"

namespace {

void replay_event(ruby_host *host, render_context *context, const SDL_Event *event) {
    if (!ruby_host_interpreter(host)) {
        // Without an interpreter only a quit is kept, so the window can still be closed; every
        // other event is dropped.
        if (event->type == SDL_QUIT) ruby_host_input_state(host)->quit_event_seen = 1;
        return;
    }
    const InputSymbols &s = symbols();
    switch (event->type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            call(host, event->type == SDL_KEYDOWN ? s.key_down_raw : s.key_up_raw,
                 {int_value(event->key.keysym.sym), int_value(event->key.keysym.mod)});
            break;
        case SDL_TEXTINPUT: {
            // The event's text field can be full with no terminator; copying it into a buffer one
            // byte larger always yields a terminated string.
            char text[sizeof event->text.text + 1];
            std::memcpy(text, event->text.text, sizeof event->text.text);
            text[sizeof event->text.text] = '\0';
            call(host, s.textinput, {ruby_text(text)});
            break;
        }
        case SDL_MOUSEMOTION:
            replay_mouse_motion(host, context, event->motion);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            replay_mouse_button(host, event->button);
            break;
        case SDL_MOUSEWHEEL:
            replay_mouse_wheel(host, event->wheel);
            break;
        case SDL_WINDOWEVENT:
            replay_window_event(host, context, event->window);
            break;
        case SDL_QUIT:
            ruby_host_input_state(host)->quit_event_seen = 1;
            break;
        case SDL_JOYAXISMOTION:
            call(host, s.rawjoystick_axis,
                 {int_value(event->jaxis.which), int_value(event->jaxis.axis),
                  int_value(event->jaxis.value)});
            break;
        case SDL_JOYHATMOTION:
            call(host, s.rawjoystick_hat,
                 {int_value(event->jhat.which), int_value(event->jhat.hat),
                  int_value(event->jhat.value)});
            break;
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            call(host, s.rawjoystick_button,
                 {int_value(event->jbutton.which), int_value(event->jbutton.button),
                  ruby_bool(event->jbutton.state == SDL_PRESSED)});
            break;
        case SDL_JOYDEVICEADDED:
            replay_joystick_added(host, event->jdevice.which);
            break;
        case SDL_JOYDEVICEREMOVED:
            replay_joystick_removed(host, event->jdevice.which);
            break;
        case SDL_CONTROLLERDEVICEADDED:
            replay_controller_added(host, event->cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            replay_controller_removed(host, event->cdevice.which);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
            // Touch events SDL synthesizes from the mouse carry SDL_MOUSE_TOUCHID and are skipped,
            // as are all touches when there is no context to hold their records.
            if (!context || event->tfinger.touchId == SDL_MOUSE_TOUCHID) break;
            if (event->type == SDL_FINGERDOWN)
                replay_finger_down(host, context, event->tfinger);
            else if (event->type == SDL_FINGERUP)
                replay_finger_up(host, context, event->tfinger);
            else
                replay_finger_motion(host, context, event->tfinger);
            break;
        default:
            break;
    }
}

// Replays up to `count` events from the stream's read position. With `presses`, it stops
// before a key release that must wait for the next frame and returns how many events are
// left, that one included; otherwise 0 (also when the stream is cut short: what was read
// is replayed, nothing more).
int32_t replay_events(ruby_host *host, render_context *context, threadstream *stream, int32_t count,
                      input_frame_presses *presses, int *replayed) {
    for (int32_t i = 0; i < count; ++i) {
        // A stream shorter than its count stops the replay; the first test keeps the unsigned
        // subtraction from wrapping.
        if (stream->write_pos < stream->read_pos ||
            stream->write_pos - stream->read_pos < kEventSize) {
            return 0;
        }
        SDL_Event event;
        std::memcpy(&event, stream->data + stream->read_pos, kEventSize);
        if (presses && event.type == SDL_KEYDOWN) input_frame_presses_down(presses, &event.key);
        if (presses && event.type == SDL_KEYUP &&
            input_frame_presses_up_must_wait(presses, &event.key)) {
            // Example: count 5 with a waiting release at i 3 returns 2, the release and the event
            // after it, and read_pos stays on the release.
            return count - i;
        }
        stream->read_pos += kEventSize;
        replay_event(host, context, &event);
        ++*replayed;
    }
    return 0;
}

}  // namespace

extern "C" {

void input_report_controller_keys(ruby_host *host) {
    // Runs before this frame's poll, so it reports the states set by the previous frame's
    // input_poll_controllers.
    if (!ruby_host_interpreter(host)) return;
    intern_symbols(host);
    const InputSymbols &s = symbols();
    ruby_host_input *input = ruby_host_input_state(host);
    for (int p = 0; p < RUBY_HOST_PLAYERS; ++p) {
        for (int key = 0; key < RUBY_HOST_CONTROLLER_KEYS; ++key) {
            int32_t &state = input->controller_keys[p][key];
            const RubyArg player = int_value(p + 1), raw_key = int_value(key);
            // PRESSED and RELEASED are each reported once and then move on; HELD is reported every
            // frame until a poll releases it; UP reports nothing.
            switch (state) {
                case INPUT_KEY_PRESSED:
                    call(host, s.controller_key_down, {player, raw_key});
                    state = INPUT_KEY_HELD;
                    break;
                case INPUT_KEY_HELD:
                    call(host, s.controller_key_held, {player, raw_key});
                    break;
                case INPUT_KEY_RELEASED:
                    call(host, s.controller_key_up, {player, raw_key});
                    state = INPUT_KEY_UP;
                    break;
                default:
                    break;
            }
        }
    }
}

void input_poll_controllers(ruby_host *host) {
    ruby_host_input *input = ruby_host_input_state(host);
    for (int p = 0; p < RUBY_HOST_PLAYERS; ++p) {
        int32_t *analog = input->analog[p];
        // The axes are cleared first, so an empty slot reports zeros. An empty slot's down array
        // is also all zero, which moves its held keys to RELEASED.
        std::memset(analog, 0, sizeof input->analog[p]);
        uint8_t down[RUBY_HOST_CONTROLLER_KEYS] = {};
        if (SDL_GameController *controller = input->player_controllers[p]) {
            input_controller_snapshot snapshot{};
            take_snapshot(controller, &snapshot);
            // Only the four stick axes go to analog, in the order of kAnalogNames; triggers reach
            // the runtime only as keys 22 and 23.
            analog[0] = snapshot.axes[SDL_CONTROLLER_AXIS_LEFTX];
            analog[1] = snapshot.axes[SDL_CONTROLLER_AXIS_LEFTY];
            analog[2] = snapshot.axes[SDL_CONTROLLER_AXIS_RIGHTX];
            analog[3] = snapshot.axes[SDL_CONTROLLER_AXIS_RIGHTY];
            input_keys_down_from_snapshot(&snapshot, down);
        }
        for (int key = 0; key < RUBY_HOST_CONTROLLER_KEYS; ++key) {
            int32_t &state = input->controller_keys[p][key];
            state = input_next_key_state(state, down[key]);
        }
    }
}

void input_report_analog_values(ruby_host *host) {
    if (!ruby_host_interpreter(host)) return;
    intern_symbols(host);
    const InputSymbols &s = symbols();
    const ruby_host_input *input = ruby_host_input_state(host);
    for (int p = 0; p < RUBY_HOST_PLAYERS; ++p) {
        for (int a = 0; a < RUBY_HOST_ANALOG_AXES; ++a) {
            // This makes sixteen calls each frame, one per player and axis.
            call(host, s.analog[p][a], {int_value(input->analog[p][a])});
        }
    }
    // No tracking source exists: the poses are reported as all zeros.
    const RubyArg z = ruby_float(0.0);
    for (RubyName method :
         {s.left_controller_position, s.right_controller_position, s.headset_position}) {
        // Each pose is sent as six float zeros.
        call(host, method, {z, z, z, z, z, z});
    }
}

void frame_replay_input_events(ruby_host *host, render_context *context) {
    // The order matters: controller keys report the previous poll, queued events replay next, then
    // the controllers are polled and their axes reported within this frame.
    input_report_controller_keys(host);
    input_replay_queued_streams(host, context);
    input_poll_controllers(host);
    input_report_analog_values(host);
}

void input_close_controllers(ruby_host *host) {
    // Each slot is closed and cleared, so a second call closes nothing.
    for (auto *&controller : ruby_host_input_state(host)->player_controllers) {
        if (controller) SDL_GameControllerClose(controller);
        controller = nullptr;
    }
}

void input_forget_touches(render_context *context) {
    if (!context) return;
    input_touch *touch = touch_list_head(context);
    // Walks from the head and reads next before each free; afterwards neither context pointer
    // refers to a freed touch.
    while (touch) {
        input_touch *next = touch->next;
        SDL_free(touch);
        touch = next;
    }
    context->touch_first = nullptr;
    context->touch_last = nullptr;
}

}  // extern "C"
