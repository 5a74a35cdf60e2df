#pragma once
// Input event translation: once per simulation frame the input-event streams the main
// thread queued are replayed as calls on the Ruby runtime object, and the game
// controllers in the four player slots are polled into per-player key states and analog
// values.
//
// Everything here runs on the simulation thread. The only fields of the render context it
// writes are the focus flags (plain 32-bit words the main thread reads) and the touch list.
#include <SDL.h>

#include <cstdint>

#include "host/ruby/ruby_runtime.h"
#include "render/render_context.h"
#include "render/stream/threadstream.h"

extern "C" {

// Controller key states, one per key number and player.
enum {
    INPUT_KEY_UP = 0,        // not down
    INPUT_KEY_PRESSED = 1,   // went down since the last report
    INPUT_KEY_HELD = 2,      // reported down before and still down
    INPUT_KEY_RELEASED = 3,  // went up since the last report
};

// Stick positions above this magnitude (and triggers above it) count as a key press.
enum { INPUT_AXIS_PRESS_THRESHOLD = 20000 };

// One poll of a controller: the six axes and the buttons, indexed by SDL's game-controller
// axis and button numbers.
struct input_controller_snapshot {
    int16_t axes[SDL_CONTROLLER_AXIS_MAX];
    uint8_t buttons[SDL_CONTROLLER_BUTTON_MAX];
};

// A touch that is on the screen now (the render context's touch list).
struct input_touch {
    SDL_TouchID touch_id;
    SDL_FingerID finger_id;
    int32_t number;
    input_touch *previous;
    input_touch *next;
};

// The whole frame step, in its fixed order: report the key states of the previous poll,
// replay every queued stream, poll the four player slots, report the analog values and
// the (empty) tracking poses.
void frame_replay_input_events(struct ruby_host *host, struct render_context *context);

// The four steps one by one.
void input_report_controller_keys(struct ruby_host *host);
void input_replay_queued_streams(struct ruby_host *host, struct render_context *context);
void input_poll_controllers(struct ruby_host *host);
void input_report_analog_values(struct ruby_host *host);

// A key press whose release arrives in the same frame as the press is seen by no tick
// (the release clears it first). When the key was down for at least a frame's time (a tick
// of the 60 Hz grid fell inside the press), the release and every event after it wait for
// the next frame, so one tick sees the key down. After this many such frames in a row the
// frame replays everything, so that a flood of presses cannot build up a lag.
enum { INPUT_PRESS_SEEN_MS = 17, INPUT_MAX_DEFERRED_FRAMES = 8 };

// The key presses replayed in the current frame, by key code, with the time of the press.
struct input_frame_presses {
    SDL_Keycode keys[16];
    uint32_t pressed_at[16];
    int count;
};
void input_frame_presses_clear(struct input_frame_presses *presses);
// Notes a key-down event (the first of each key; repeats are not presses).
void input_frame_presses_down(struct input_frame_presses *presses, const SDL_KeyboardEvent *down);
// Whether a key-up event must wait for the next frame: its key went down in this frame at
// least INPUT_PRESS_SEEN_MS before it.
int input_frame_presses_up_must_wait(const struct input_frame_presses *presses,
                                     const SDL_KeyboardEvent *up);

// Replays one stream (count, then 56-byte event records) without returning it to the pool.
// Returns the number of events replayed; a stream whose count cannot be read replays none.
int input_replay_stream(struct ruby_host *host, struct render_context *context,
                        threadstream *stream);
// Translates one platform event.
void input_replay_event(struct ruby_host *host, struct render_context *context,
                        const SDL_Event *event);

// Opens a device as a game controller and gives it the first free player slot. Returns the
// player number (1 to 4), or 0 when it could not be opened or no slot was free.
int open_game_controller(struct ruby_host *host, int device_index);

// Which key numbers a poll shows down (1) or up (0).
void input_keys_down_from_snapshot(const struct input_controller_snapshot *snapshot,
                                   uint8_t down[RUBY_HOST_CONTROLLER_KEYS]);
// The next state of one key, given whether the latest poll saw it down.
int32_t input_next_key_state(int32_t state, int down);

// Output pixels to logical points (origin still top left).
void input_logical_position(const struct render_context *context, float x, float y, int32_t *out_x,
                            int32_t *out_y);

// Closes the controllers in the player slots (shutdown).
void input_close_controllers(struct ruby_host *host);

// Forgets every touch of the touch list (shutdown, tests).
void input_forget_touches(struct render_context *context);

}  // extern "C"
