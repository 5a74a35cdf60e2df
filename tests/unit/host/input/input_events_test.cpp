// Event translation driven directly: crafted SDL events in input-event streams, and game
// controllers made with SDL's virtual joystick API, replayed into a Ruby object that
// records every call the translation makes on the runtime.
#include "host/input/input_events.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <mruby.h>
#include <mruby/array.h>
#include <mruby/compile.h>
#include <mruby/string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/core/log_capture.h"
#include "host/ruby/ruby_host.h"

namespace {

// Ruby source that defines InputCallRecorder and evaluates to a new instance of it. Each callback
// appends its name and arguments, as an inspect string, to @calls, and take hands them over and
// clears them. CALLBACK_NAMES holds 24 listed names, 8 controller connect and disconnect names,
// and 16 per-player analog names, 48 in all. key_down_raw raises for raw key 666, so a test can
// check that the events after a failing call are still replayed.
const char *const kRecorderSource = R"RUBY(
class InputCallRecorder
  def initialize
    @calls = []
  end

  def take
    taken = @calls
    @calls = []
    taken
  end

  # A callback that raises must not stop the replay of the events after it.
  def key_down_raw(raw_key, modifier)
    raise "boom" if raw_key == 666
    @calls << [:key_down_raw, raw_key, modifier].inspect
    nil
  end

  # Real methods, as the runtime has: every callback the translation may call.
  CALLBACK_NAMES = names = [
    :key_down_raw, :key_up_raw, :textinput, :mouse_move_relative, :mouse_move,
    :mouse_button_pressed, :mouse_button_up, :mouse_wheel, :window_mouse_focus_changed,
    :window_keyboard_focus_changed, :rawjoystick_axis, :rawjoystick_hat,
    :rawjoystick_button, :rawjoystick_connected, :rawjoystick_disconnected,
    :finger_down, :finger_up, :finger_move, :controller_key_down, :controller_key_held,
    :controller_key_up, :left_controller_position, :right_controller_position,
    :headset_position
  ]
  [:one, :two, :three, :four].each do |word|
    names << :"controller_#{word}_connected" << :"controller_#{word}_disconnected"
  end
  (1..4).each do |player|
    [:left_analog_x, :left_analog_y, :right_analog_x, :right_analog_y].each do |axis|
      names << :"#{axis}_player_#{player}"
    end
  end
  names.each do |name|
    next if name == :key_down_raw
    define_method(name) do |*args|
      @calls << [name, *args].inspect
      nil
    end
  end
end
InputCallRecorder.new
)RUBY";

// The recorder stands in for the runtime: the runtime must answer every name it does.
TEST(InputCallbacks, TheRuntimeDefinesEveryCallbackTheTranslationMakes) {
    // Zeroed so that ruby_host_create starts from empty fields.
    ruby_host host{};
    ASSERT_EQ(ruby_host_create(&host), 1);
    ruby_host_load_framework(&host);
    // A pending exception here would mean the framework did not load, and the check below would
    // run against a missing runtime.
    ASSERT_EQ(host.mrb->exc, nullptr);
    mrb_load_string(host.mrb, kRecorderSource);
    ASSERT_EQ(host.mrb->exc, nullptr);
    // The expression's result is the inspect text of the names Orvik::Runtime lacks. "[]" means it
    // answers every callback.
    mrb_value missing = mrb_load_string(
        host.mrb,
        "InputCallRecorder::CALLBACK_NAMES.reject { |n| Orvik::Runtime.method_defined?(n) }"
        ".inspect");
    ASSERT_TRUE(mrb_string_p(missing));
    EXPECT_EQ(std::string(RSTRING_PTR(missing), RSTRING_LEN(missing)), "[]");
    // The interpreter is closed and the two directory strings are released with SDL_free.
    mrb_close(host.mrb);
    SDL_free(host.base_dir);
    SDL_free(host.game_dir);
}

// Fixture that feeds SDL events to the translation the way the main thread does, one stream per
// batch, and reads back the calls the recorder saw. host and context are rebuilt for each test.
// attached lists the virtual devices a test plugged in, so TearDown can unplug them.
class InputEvents : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The last argument 0 keeps any SDL_VIDEODRIVER already set in the environment.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS), 0)
            << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER); }

    void SetUp() override {
        ASSERT_TRUE(threadstream_init());
        // The config-UI cvar starts at 0 in each test.
        // ConfigUiCvarDecidesWhichDevicesArriveAsRawJoysticks changes it.
        ASSERT_EQ(cvar_register("controller.config_ui", CVAR_TYPE_INT, "test", nullptr, "0"), 1);
        host.mrb = mrb_open();
        ASSERT_NE(host.mrb, nullptr);
        // The recorder instance, the last value of the source, takes the runtime's place.
        host.runtime = mrb_load_string(host.mrb, kRecorderSource);
        ASSERT_EQ(host.mrb->exc, nullptr);
        // The runtime is held only in a C struct, so it is registered with the collector to keep
        // it alive across calls.
        mrb_gc_register(host.mrb, host.runtime);
        context.input_queue = threadstreamqueue_allocate();
        // Scale 1 with a 1280x720 output and no offset makes window coordinates equal canvas
        // points, unless a test changes them.
        context.render_scale = 1.0f;
        context.output_width = 1280;
        context.output_height = 720;
        // Window events only count for this id; tests use 8 for another window.
        context.window_id = 7;
        // Drops events left over from earlier tests, such as device events from virtual joysticks.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    void TearDown() override {
        // The loop takes a reference so that each slot is cleared after its controller is closed.
        for (auto *&c : host.input.player_controllers) {
            if (c) SDL_GameControllerClose(c);
            c = nullptr;
        }
        // Joysticks owned by a controller are left out, so nothing is closed twice.
        for (SDL_Joystick *j : opened_joysticks()) SDL_JoystickClose(j);
        // Each device is found by its current index, because indices shift as devices go.
        for (int id : attached) SDL_JoystickDetachVirtual(device_index_of(id));
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        input_forget_touches(&context);
        // Replaying whatever is still queued leaves the queue empty before it and the carried
        // stream are freed. This runs before mrb_close because replay calls into Ruby.
        input_replay_queued_streams(&host, &context);
        threadstream_free(context.input_carry);
        threadstreamqueue_free(context.input_queue);
        mrb_close(host.mrb);
        // The thread-stream system is shut down last, after every stream and queue is freed.
        threadstream_quit();
    }

    // What the main thread does: every event into one stream, queued.
    void queue(const std::vector<SDL_Event> &events) {
        // Stream layout: an int32 count, then that many raw SDL_Event records back to back.
        // CutAndEmptyStreamsAreRecycledWithoutReplayingGarbage breaks this layout on purpose.
        threadstream *stream = threadstream_allocate();
        ASSERT_NE(stream, nullptr);
        threadstream_pack_int(stream, static_cast<int32_t>(events.size()));
        for (const SDL_Event &e : events) {
            // Space is claimed before each record is copied in at write_pos.
            ASSERT_TRUE(threadstream_claim_space(stream, sizeof e));
            SDL_memcpy(stream->data + stream->write_pos, &e, sizeof e);
            stream->write_pos += sizeof e;
        }
        threadstreamqueue_putitem(context.input_queue, stream);
    }

    // Pumps the platform's queue (device events of virtual joysticks) into a stream.
    void pump() {
        // Pumping makes the attach and detach events of virtual joysticks visible to
        // SDL_PollEvent.
        SDL_PumpEvents();
        std::vector<SDL_Event> events;
        SDL_Event e;
        while (SDL_PollEvent(&e)) events.push_back(e);
        // An empty poll queues nothing.
        if (!events.empty()) queue(events);
    }

    // The calls recorded since the last take, without the per-frame analog and pose
    // calls unless asked for.
    std::vector<std::string> calls(bool with_every_frame_calls = false) {
        // take empties the recorder, so each call to calls() returns only what came after the
        // previous one.
        mrb_value taken = mrb_funcall(host.mrb, host.runtime, "take", 0);
        std::vector<std::string> out;
        for (mrb_int i = 0; i < RARRAY_LEN(taken); ++i) {
            mrb_value s = RARRAY_PTR(taken)[i];
            std::string text(RSTRING_PTR(s), RSTRING_LEN(s));
            // "_analog_" matches the 16 per-player stick calls and "_position," the three pose
            // calls, which are made every frame.
            const bool every_frame = text.find("_analog_") != std::string::npos ||
                                     text.find("_position,") != std::string::npos;
            if (with_every_frame_calls || !every_frame) out.push_back(text);
        }
        return out;
    }

    // One simulation frame: replays the queued streams and makes the per-frame controller calls.
    void frame() { frame_replay_input_events(&host, &context); }

    // Attaches a virtual pad that SDL maps as a game controller (or a plain joystick).
    int attach(bool game_controller, const char *name = "Virtual Pad", uint16_t vendor = 0x1234,
               uint16_t product = 0) {
        SDL_VirtualJoystickDesc desc;
        // Zeroing leaves every optional part of the description unset.
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        // The type decides whether SDL maps the device as a game controller or leaves it a plain
        // joystick.
        desc.type = game_controller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN;
        // Axes and buttons are sized to the controller enums, so press and tilt can address them
        // by enum value.
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.vendor_id = vendor;
        // Without a product id, pads get 1 and plain sticks 2; the log check in
        // ConfigUiCvarDecidesWhichDevicesArriveAsRawJoysticks expects product=0x2.
        desc.product_id = product ? product : (game_controller ? 0x0001 : 0x0002);
        desc.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        // EXPECT rather than ASSERT, since a fatal assertion cannot return from a function that
        // returns a value.
        EXPECT_GE(index, 0) << SDL_GetError();
        const int id = SDL_JoystickGetDeviceInstanceID(index);
        // The instance id stays valid while device indices shift, so it is what is kept.
        attached.push_back(id);
        return id;
    }

    int device_index_of(int instance_id) {
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == instance_id) return i;
        }
        // -1 when the device is no longer attached.
        return -1;
    }

    // The opened joystick of a player's controller, to drive its virtual state.
    SDL_Joystick *player_joystick(int player) {
        // Players are numbered from 1 while slots start at 0.
        return SDL_GameControllerGetJoystick(host.input.player_controllers[player - 1]);
    }

    std::vector<SDL_Joystick *> opened_joysticks() {
        std::vector<SDL_Joystick *> out;
        // Only joysticks opened raw are collected: not ones behind a player's controller or any
        // other open game controller, and each only once.
        for (int id : attached) {
            SDL_Joystick *j = SDL_JoystickFromInstanceID(id);
            if (j && std::find(out.begin(), out.end(), j) == out.end()) {
                bool is_player = false;
                for (auto *c : host.input.player_controllers)
                    if (c && SDL_GameControllerGetJoystick(c) == j) is_player = true;
                if (!is_player && !SDL_GameControllerFromInstanceID(id)) out.push_back(j);
            }
        }
        return out;
    }

    void press(int player, SDL_GameControllerButton button, bool down) {
        ASSERT_EQ(SDL_JoystickSetVirtualButton(player_joystick(player), button, down ? 1 : 0), 0);
        // Updating applies the new virtual state, so the next frame's poll reads it.
        SDL_JoystickUpdate();
    }

    void tilt(int player, SDL_GameControllerAxis axis, int16_t value) {
        ASSERT_EQ(SDL_JoystickSetVirtualAxis(player_joystick(player), axis, value), 0);
        SDL_JoystickUpdate();
    }

    // Opened joysticks report their axes as raw joystick events too; device tests skip them.
    std::vector<std::string> device_calls() {
        std::vector<std::string> out;
        for (const std::string &c : calls())
            if (c.rfind("[:rawjoystick_axis", 0) != 0) out.push_back(c);
        return out;
    }

    static bool contains(const std::vector<std::string> &lines, const std::string &line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Collects log lines at info level and above, for tests that check what was logged.
    LogCapture log{"info"};
    ruby_host host{};
    // Zeroed, so the touch list starts empty and focus flags start cleared.
    render_context context{};
    std::vector<int> attached;
};

SDL_Event key_event(uint32_t type, SDL_Keycode sym, uint16_t mod) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event window_event(uint32_t window_id, uint8_t event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window_id;
    e.window.event = event;
    return e;
}

// Touch id 3 is any id other than SDL_MOUSE_TOUCHID, so these count as real touches.
SDL_Event finger(uint32_t type, SDL_FingerID id, float x, float y, SDL_TouchID touch = 3) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = touch;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

TEST_F(InputEvents, EveryEventKindBecomesItsCallInOrder) {
    // A letterboxed window at twice the canvas size: output pixels map back to points.
    context.render_scale = 2.0f;
    context.offset_x = 40;
    SDL_Event motion{}, touch_motion{}, down{}, touch_down{}, up{}, wheel{}, text{};
    motion.type = touch_motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 201;
    motion.motion.y = 101;
    motion.motion.xrel = 3;
    motion.motion.yrel = -4;
    // Motion and button events that SDL synthesises from touches carry SDL_TOUCH_MOUSEID. They are
    // expected to make no call, since touches are replayed from finger events.
    touch_motion.motion.which = SDL_TOUCH_MOUSEID;
    down.type = touch_down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_RIGHT;
    touch_down.button.which = SDL_TOUCH_MOUSEID;
    touch_down.button.button = SDL_BUTTON_LEFT;
    up.type = SDL_MOUSEBUTTONUP;
    up.button.button = SDL_BUTTON_RIGHT;
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -2;
    // The flipped direction arrives as the third argument, true. The amount -2 is passed as given.
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    text.type = SDL_TEXTINPUT;
    // Bytes above 127 are passed through to Ruby unchanged.
    SDL_strlcpy(text.text.text, "h\xC3\xA9", sizeof text.text.text);
    SDL_Event axis{}, hat{}, button{}, editing{}, quit{};
    axis.type = SDL_JOYAXISMOTION;
    axis.jaxis.which = 5;
    axis.jaxis.axis = 1;
    axis.jaxis.value = -1234;
    hat.type = SDL_JOYHATMOTION;
    hat.jhat.which = 5;
    // SDL_HAT_LEFTUP is the bit sum 8 | 1, so the hat call reports 9 for hat index 0.
    hat.jhat.value = SDL_HAT_LEFTUP;
    button.type = SDL_JOYBUTTONUP;
    button.jbutton.which = 5;
    button.jbutton.button = 9;
    button.jbutton.state = SDL_RELEASED;
    editing.type = SDL_TEXTEDITING;
    quit.type = SDL_QUIT;

    // Key 666 makes the recorder raise, and the expected list shows the events after it are still
    // replayed. The window-8 leave, the text-editing event and the quit event make no call.
    queue({key_event(SDL_KEYDOWN, SDLK_a, KMOD_LSHIFT), key_event(SDL_KEYDOWN, 666, 0),
           key_event(SDL_KEYUP, SDLK_LEFT, KMOD_NONE), text, motion, touch_motion, down, touch_down,
           up, wheel, window_event(7, SDL_WINDOWEVENT_ENTER),
           window_event(7, SDL_WINDOWEVENT_FOCUS_LOST), window_event(8, SDL_WINDOWEVENT_LEAVE),
           axis, hat, button, editing, quit});
    frame();

    const std::vector<std::string> expected = {
        "[:key_down_raw, 97, 1]",
        "[:key_up_raw, 1073741904, 0]",
        "[:textinput, \"h\\xc3\\xa9\"]",  // inspect escapes bytes above 127
        "[:mouse_move_relative, 80, 50, 3, -4]",
        "[:mouse_button_pressed, 3]",
        "[:mouse_button_up, 3]",
        "[:mouse_wheel, 0, -2, true]",
        "[:window_mouse_focus_changed, true]",
        "[:window_keyboard_focus_changed, false]",
        "[:rawjoystick_axis, 5, 1, -1234]",
        "[:rawjoystick_hat, 5, 0, 9]",
        "[:rawjoystick_button, 5, 9, false]",
    };
    EXPECT_EQ(calls(), expected);
    // The enter event on window 7 sets mouse_in_window. The leave came from window 8 and is
    // ignored.
    EXPECT_EQ(context.mouse_in_window, 1);
    EXPECT_EQ(SDL_AtomicGet(&context.has_keyboard_focus), 0);
    // Quit is recorded on the host rather than passed to Ruby.
    EXPECT_EQ(host.input.quit_event_seen, 1);
    // The replayed stream has been taken off the queue.
    EXPECT_EQ(threadstreamqueue_getcount(context.input_queue), 0);
}

TEST_F(InputEvents, EveryFrameReportsSixteenAnalogValuesAndThreeZeroPoses) {
    frame();
    std::vector<std::string> all = calls(true);
    // 4 players times 4 axes, then 3 poses. Calls run player by player, each in the order left x,
    // left y, right x, right y, so index 5 is player 2's left y and index 15 is player 4's right
    // y.
    ASSERT_EQ(all.size(), 19u);
    EXPECT_EQ(all[0], "[:left_analog_x_player_1, 0]");
    EXPECT_EQ(all[5], "[:left_analog_y_player_2, 0]");
    EXPECT_EQ(all[15], "[:right_analog_y_player_4, 0]");
    EXPECT_EQ(all[16], "[:left_controller_position, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0]");
    EXPECT_EQ(all[17], "[:right_controller_position, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0]");
    EXPECT_EQ(all[18], "[:headset_position, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0]");
}

TEST_F(InputEvents, FirstTouchStandsInForTheMouseAndTheSecondNeverTakesOver) {
    // Worked example: 0.25 x 2560 / 2 = 320 and 0.5 x 1440 / 2 = 360. The second finger at 0.75
    // gives 960, and at 0.8 it gives 1024.
    context.output_width = 2560;
    context.output_height = 1440;
    context.render_scale = 2.0f;
    // Fingers 11 and 12 are numbered 1 and 2 from a counter. Only the first drives the mouse: its
    // down comes before the mouse calls, its moves and up after them. The up for unknown finger 99
    // and the mouse-emulated touch make no call.
    queue({finger(SDL_FINGERDOWN, 11, 0.25f, 0.5f), finger(SDL_FINGERDOWN, 12, 0.75f, 0.5f),
           finger(SDL_FINGERMOTION, 12, 0.75f, 0.25f), finger(SDL_FINGERMOTION, 11, 0.5f, 0.5f),
           finger(SDL_FINGERUP, 11, 0.5f, 0.5f), finger(SDL_FINGERMOTION, 12, 0.8f, 0.25f),
           finger(SDL_FINGERUP, 12, 0.8f, 0.25f),
           // The platform's mouse-emulated touches are not touches.
           finger(SDL_FINGERDOWN, 13, 0.1f, 0.1f, SDL_MOUSE_TOUCHID),
           finger(SDL_FINGERUP, 99, 0.1f, 0.1f)});
    frame();
    const std::vector<std::string> expected = {
        "[:finger_down, 1, 320, 360]",
        "[:mouse_move, 320, 360]",
        "[:mouse_button_pressed, 1]",
        "[:finger_down, 2, 960, 360]",
        "[:finger_move, 2, 960, 180]",
        "[:mouse_move, 640, 360]",
        "[:finger_move, 1, 640, 360]",
        "[:mouse_button_up, 1]",
        "[:finger_up, 1]",
        "[:finger_move, 2, 1024, 180]",
        "[:finger_up, 2]",
    };
    EXPECT_EQ(calls(), expected);
    // With every finger lifted, the touch list is empty again.
    EXPECT_EQ(context.touch_first, nullptr);
    EXPECT_EQ(context.touch_last, nullptr);

    // The next touch gets the next number of the running counter and drives the mouse.
    queue({finger(SDL_FINGERDOWN, 14, 0.0f, 0.0f)});
    frame();
    EXPECT_EQ(calls(), (std::vector<std::string>{"[:finger_down, 3, 0, 0]", "[:mouse_move, 0, 0]",
                                                 "[:mouse_button_pressed, 1]"}));
}

TEST_F(InputEvents, CutAndEmptyStreamsAreRecycledWithoutReplayingGarbage) {
    // The count promises three records, the stream holds one and a half.
    threadstream *cut = threadstream_allocate();
    threadstream_pack_int(cut, 3);
    SDL_Event key = key_event(SDL_KEYDOWN, SDLK_b, 0);
    // Two records' worth is claimed, so moving write_pos on by one and a half records stays inside
    // the buffer.
    threadstream_claim_space(cut, sizeof key * 2);
    SDL_memcpy(cut->data + cut->write_pos, &key, sizeof key);
    cut->write_pos += sizeof key + sizeof key / 2;
    // The one whole record, key b (98), is replayed here directly, and the recorder keeps it until
    // the take below.
    EXPECT_EQ(input_replay_stream(&host, &context, cut), 1);
    threadstream_free(cut);

    threadstream *empty = threadstream_allocate();  // no count at all
    // A stream too short to hold even its count is taken off the queue without any call.
    threadstreamqueue_putitem(context.input_queue, empty);
    frame();
    EXPECT_EQ(calls(), std::vector<std::string>{"[:key_down_raw, 98, 0]"});
    EXPECT_EQ(threadstreamqueue_getcount(context.input_queue), 0);
}

SDL_Event timed_key(uint32_t type, SDL_Keycode sym, uint32_t at_ms, uint8_t repeat = 0) {
    SDL_Event e = key_event(type, sym, 0);
    // Timestamps are in milliseconds. They let the replay measure how long a key was held.
    e.key.timestamp = at_ms;
    e.key.repeat = repeat;
    return e;
}

// Each frame's tick sees the calls replayed before it. A key down for at least a frame's
// time whose release reaches the same frame as its press (the simulation ran late, or the
// render turns queued both) keeps its release, and what follows it, for the next frame.
TEST_F(InputEvents, APressHeldAcrossFramesShowsOnATickBeforeItsRelease) {
    const std::string down_a = "[:key_down_raw, 97, 0]", up_a = "[:key_up_raw, 97, 0]";
    const std::string down_b = "[:key_down_raw, 98, 0]", up_b = "[:key_up_raw, 98, 0]";
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "x");
    using Stream = std::vector<SDL_Event>;
    struct Frame {
        std::vector<Stream> queued_before;  // streams the render turns queue before this frame
        std::vector<std::string> replayed;
    };
    struct Case {
        const char *name;
        std::vector<Frame> frames;
    };
    const Case cases[] = {
        {"held 80 ms, queued by two render turns",
         {{{{timed_key(SDL_KEYDOWN, SDLK_a, 1000)}, {timed_key(SDL_KEYUP, SDLK_a, 1080)}},
           {down_a}},
          {{}, {up_a}}}},
        {"held 17 ms in one stream",
         {{{{timed_key(SDL_KEYDOWN, SDLK_a, 1000), timed_key(SDL_KEYUP, SDLK_a, 1017)}}, {down_a}},
          {{}, {up_a}}}},
        {"a 5 ms tap falls between two ticks: released at once",
         {{{{timed_key(SDL_KEYDOWN, SDLK_a, 1000), timed_key(SDL_KEYUP, SDLK_a, 1005)}},
           {down_a, up_a}}}},
        {"what follows a waiting release waits with it, in order",
         {{{{timed_key(SDL_KEYDOWN, SDLK_a, 1000), timed_key(SDL_KEYDOWN, SDLK_b, 1010)},
            {timed_key(SDL_KEYUP, SDLK_a, 1080), text, timed_key(SDL_KEYUP, SDLK_b, 1082)}},
           {down_a, down_b}},
          {{}, {up_a, "[:textinput, \"x\"]", up_b}}}},
        {"a press an earlier frame replayed is released at once; repeats are no presses",
         {{{{timed_key(SDL_KEYDOWN, SDLK_a, 1000)}}, {down_a}},
          {{{timed_key(SDL_KEYDOWN, SDLK_a, 1500, 1), timed_key(SDL_KEYUP, SDLK_a, 1600)}},
           {down_a, up_a}}}},
    };
    // Cases share one fixture, so each ends with an empty frame (below) that confirms nothing was
    // kept back into the next case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t f = 0; f < c.frames.size(); ++f) {
            for (const Stream &stream : c.frames[f].queued_before) queue(stream);
            frame();
            EXPECT_EQ(calls(), c.frames[f].replayed) << "frame " << f + 1;
        }
        frame();
        EXPECT_EQ(calls(), std::vector<std::string>{}) << "left over";
    }
}

// A flood of long presses cannot build up a lag: after eight frames in a row that kept a
// release back, one frame replays everything queued.
TEST_F(InputEvents, KeptBackReleasesNeverLagMoreThanEightFrames) {
    // Worked example: 12 presses of 50 ms each, 100 ms apart, all in one stream. Frame 1 replays
    // down 1. Frames 2 to 8 each replay one release and the next down, 2 calls each. Frame 9 ends
    // the run of eight kept-back frames and replays the remaining 9 calls (up 8 plus 4 pairs), for
    // 24 calls in all.
    std::vector<SDL_Event> presses;
    for (uint32_t n = 0; n < 12; ++n) {
        presses.push_back(timed_key(SDL_KEYDOWN, SDLK_a, 1000 + 100 * n));
        presses.push_back(timed_key(SDL_KEYUP, SDLK_a, 1050 + 100 * n));
    }
    queue(presses);
    std::vector<size_t> per_frame;
    for (int f = 0; f < 10; ++f) {
        frame();
        per_frame.push_back(calls().size());
    }
    EXPECT_EQ(per_frame, (std::vector<size_t>{1, 2, 2, 2, 2, 2, 2, 2, 9, 0}));
    // The count of frames in a row that kept a release back is reset once everything is replayed.
    EXPECT_EQ(context.input_deferred_frames, 0);
}

TEST_F(InputEvents, FloodOfTenThousandEventsIsReplayedInOrderWithoutLoss) {
    std::vector<SDL_Event> events;
    for (int i = 0; i < 10000; ++i) {
        if (i % 2 == 0) {
            // Only key downs, so no release is ever kept back and the whole flood is replayed in
            // one frame.
            events.push_back(key_event(SDL_KEYDOWN, SDLK_a + (i / 2) % 26, 0));
        } else {
            SDL_Event m{};
            m.type = SDL_MOUSEMOTION;
            // At scale 1 with no offset, window coordinates come through unchanged, and the
            // relative motion is 0, 0.
            m.motion.x = i % 1280;
            m.motion.y = i % 720;
            events.push_back(m);
        }
    }
    // Split over two streams, as two render turns would queue them.
    queue(std::vector<SDL_Event>(events.begin(), events.begin() + 6000));
    queue(std::vector<SDL_Event>(events.begin() + 6000, events.end()));
    frame();
    std::vector<std::string> expected;
    for (const SDL_Event &e : events) {
        expected.push_back(e.type == SDL_KEYDOWN
                               ? "[:key_down_raw, " + std::to_string(e.key.keysym.sym) + ", 0]"
                               : "[:mouse_move_relative, " + std::to_string(e.motion.x) + ", " +
                                     std::to_string(e.motion.y) + ", 0, 0]");
    }
    EXPECT_EQ(calls(), expected);
}

// The key table is tested without the fixture: a zeroed snapshot, a single axis value or button,
// and the list of keys reported down. Axes count only past 20000 in magnitude, strictly. Keys 1 to
// 4 are up, down, left and right from either stick or the d-pad, and the d-pad also sets 24 to 27.
TEST(InputKeyStates, ControllerMappingOfAxesAndButtons) {
    struct Case {
        const char *what;
        SDL_GameControllerAxis axis;
        int16_t value;
        int button;
        std::vector<int> keys;
    };
    const auto none = SDL_CONTROLLER_AXIS_INVALID;
    const std::vector<Case> cases = {
        {"left stick left past the threshold", SDL_CONTROLLER_AXIS_LEFTX, -20001, -1, {3}},
        {"left stick exactly at the threshold", SDL_CONTROLLER_AXIS_LEFTX, -20000, -1, {}},
        {"right stick up", SDL_CONTROLLER_AXIS_RIGHTY, -32768, -1, {1}},
        {"left stick down", SDL_CONTROLLER_AXIS_LEFTY, 20001, -1, {2}},
        {"right stick right", SDL_CONTROLLER_AXIS_RIGHTX, 32767, -1, {4}},
        {"left trigger", SDL_CONTROLLER_AXIS_TRIGGERLEFT, 20001, -1, {22}},
        {"right trigger below the threshold", SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 20000, -1, {}},
        {"right trigger", SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, -1, {23}},
        {"d-pad up", none, 0, SDL_CONTROLLER_BUTTON_DPAD_UP, {1, 24}},
        {"d-pad down", none, 0, SDL_CONTROLLER_BUTTON_DPAD_DOWN, {2, 25}},
        {"d-pad left", none, 0, SDL_CONTROLLER_BUTTON_DPAD_LEFT, {3, 26}},
        {"d-pad right", none, 0, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, {4, 27}},
        {"start", none, 0, SDL_CONTROLLER_BUTTON_START, {13}},
        {"B", none, 0, SDL_CONTROLLER_BUTTON_B, {14}},
        {"A", none, 0, SDL_CONTROLLER_BUTTON_A, {15}},
        {"X", none, 0, SDL_CONTROLLER_BUTTON_X, {16}},
        {"Y", none, 0, SDL_CONTROLLER_BUTTON_Y, {17}},
        {"left shoulder", none, 0, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, {18}},
        {"right shoulder", none, 0, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, {19}},
        {"left stick click", none, 0, SDL_CONTROLLER_BUTTON_LEFTSTICK, {20}},
        {"right stick click", none, 0, SDL_CONTROLLER_BUTTON_RIGHTSTICK, {21}},
        {"back", none, 0, SDL_CONTROLLER_BUTTON_BACK, {28}},
        {"guide", none, 0, SDL_CONTROLLER_BUTTON_GUIDE, {29}},
        {"misc button has no key", none, 0, SDL_CONTROLLER_BUTTON_MISC1, {}},
    };
    for (const Case &c : cases) {
        input_controller_snapshot snapshot{};
        if (c.axis != none) snapshot.axes[c.axis] = c.value;
        if (c.button >= 0) snapshot.buttons[c.button] = 1;
        uint8_t down[RUBY_HOST_CONTROLLER_KEYS];
        // down is filled for every key, so it needs no zeroing here.
        input_keys_down_from_snapshot(&snapshot, down);
        std::vector<int> keys;
        for (int k = 0; k < RUBY_HOST_CONTROLLER_KEYS; ++k)
            if (down[k]) keys.push_back(k);
        EXPECT_EQ(keys, c.keys) << c.what;
    }
    // The stick and the d-pad together still make one key 3.
    input_controller_snapshot both{};
    both.axes[SDL_CONTROLLER_AXIS_LEFTX] = -30000;
    both.buttons[SDL_CONTROLLER_BUTTON_DPAD_LEFT] = 1;
    uint8_t down[RUBY_HOST_CONTROLLER_KEYS];
    input_keys_down_from_snapshot(&both, down);
    EXPECT_EQ(down[3], 1);
    EXPECT_EQ(down[26], 1);
}

TEST_F(InputEvents, VirtualControllersFillPlayerSlotsAndAFifthIsRefused) {
    // Four player slots, so the fifth pad is refused.
    for (int i = 0; i < 5; ++i) attach(true);
    pump();
    frame();
    std::vector<std::string> seen = calls();
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "[:controller_one_connected]", "[:controller_two_connected]",
                        "[:controller_three_connected]", "[:controller_four_connected]"}));
    const std::vector<std::string> logged = log.messages();
    EXPECT_TRUE(contains(logged, "New controller info:"));
    EXPECT_TRUE(contains(logged, "  Device name: Virtual Pad"));
    EXPECT_TRUE(contains(logged, "  USB Vendor: 0x1234"));
    EXPECT_TRUE(contains(logged, "  Assigned to: player 4"));
    EXPECT_TRUE(contains(logged, "No available controller slots, ignoring."));
    for (auto *c : host.input.player_controllers) ASSERT_NE(c, nullptr);
    // The refused fifth device was closed again.
    EXPECT_EQ(SDL_GameControllerFromInstanceID(attached[4]), nullptr);

    // Unplugging player two's pad empties that slot only.
    const int index = device_index_of(attached[1]);
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
    // Removed from attached so that TearDown does not detach it a second time.
    attached.erase(attached.begin() + 1);
    pump();
    frame();
    seen = calls();
    EXPECT_TRUE(contains(seen, "[:controller_two_disconnected]"));
    EXPECT_EQ(host.input.player_controllers[1], nullptr);
    EXPECT_NE(host.input.player_controllers[0], nullptr);
    EXPECT_TRUE(contains(log.messages(), "This was player two's controller."));
}

TEST_F(InputEvents, AControllerOpenedAgainKeepsItsOnePlayer) {
    attach(true);
    pump();
    frame();
    EXPECT_EQ(calls(), (std::vector<std::string>{"[:controller_one_connected]"}));
    // As when a mapping added for an open joystick announces it as a new controller.
    const int id = attached[0];
    const int index = device_index_of(id);
    // The call succeeds, but it must find the pad already in player 1's slot rather than give it a
    // second player.
    EXPECT_EQ(open_game_controller(&host, index), 1);
    frame();
    EXPECT_FALSE(contains(calls(), "[:controller_two_connected]"));
    EXPECT_EQ(host.input.player_controllers[1], nullptr);
    EXPECT_TRUE(contains(log.messages(),
                         "Controller idx=" + std::to_string(index) + " is player 1's already."));
    // The second open took no reference that outlives the device: unplugged, it is gone.
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
    // Cleared because the device is gone, so TearDown must not detach it again.
    attached.clear();
    pump();
    frame();
    EXPECT_TRUE(contains(calls(), "[:controller_one_disconnected]"));
    EXPECT_EQ(host.input.player_controllers[0], nullptr);
    EXPECT_EQ(SDL_GameControllerFromInstanceID(id), nullptr);
}

TEST_F(InputEvents, HeldButtonIsDownThenHeldThenUpForTheRightPlayer) {
    // Two pads fill players 1 and 2. The first frame's connect calls are discarded with calls().
    attach(true);
    attach(true);
    pump();
    frame();
    calls();

    // A is key 15.
    press(2, SDL_CONTROLLER_BUTTON_A, true);
    tilt(2, SDL_CONTROLLER_AXIS_LEFTX, 7500);
    frame();  // this poll sees the press; nothing is reported yet
    std::vector<std::string> all = calls(true);
    EXPECT_FALSE(contains(all, "[:controller_key_down, 2, 15]"));
    // Stick values are passed on the frame they are polled, while button keys are reported one
    // frame after the poll that sees them.
    EXPECT_TRUE(contains(all, "[:left_analog_x_player_2, 7500]"));
    EXPECT_TRUE(contains(all, "[:left_analog_x_player_1, 0]"));

    frame();
    // Down is reported once, then held on each later frame while the polls keep seeing A down.
    EXPECT_EQ(calls(), std::vector<std::string>{"[:controller_key_down, 2, 15]"});
    frame();
    EXPECT_EQ(calls(), std::vector<std::string>{"[:controller_key_held, 2, 15]"});
    frame();
    EXPECT_EQ(calls(), std::vector<std::string>{"[:controller_key_held, 2, 15]"});
    press(2, SDL_CONTROLLER_BUTTON_A, false);
    frame();  // the poll sees the release; held is still reported for the earlier poll
    EXPECT_EQ(calls(), std::vector<std::string>{"[:controller_key_held, 2, 15]"});
    frame();
    EXPECT_EQ(calls(), std::vector<std::string>{"[:controller_key_up, 2, 15]"});
    frame();
    EXPECT_EQ(calls(), std::vector<std::string>{});
}

TEST_F(InputEvents, PollTimingRules) {
    // Each report describes the poll one frame earlier. So a button seen by a single poll gives a
    // down and then an up. One pressed and released between two polls is never seen. One released
    // and pressed again between polls gives a second down with no up in between.
    attach(true);
    pump();
    frame();
    calls();

    // Seen by one poll only: down, then up on the two following frames.
    press(1, SDL_CONTROLLER_BUTTON_START, true);
    frame();
    press(1, SDL_CONTROLLER_BUTTON_START, false);
    frame();
    EXPECT_EQ(calls(), std::vector<std::string>{"[:controller_key_down, 1, 13]"});
    frame();
    EXPECT_EQ(calls(), std::vector<std::string>{"[:controller_key_up, 1, 13]"});

    // Pressed and released between two polls: never seen.
    press(1, SDL_CONTROLLER_BUTTON_Y, true);
    press(1, SDL_CONTROLLER_BUTTON_Y, false);
    frame();
    frame();
    EXPECT_EQ(calls(), std::vector<std::string>{});

    // Released and pressed again before the up was reported: down again, no up between.
    press(1, SDL_CONTROLLER_BUTTON_X, true);
    frame();
    frame();  // down reported
    press(1, SDL_CONTROLLER_BUTTON_X, false);
    frame();  // held reported; poll sees the release
    press(1, SDL_CONTROLLER_BUTTON_X, true);
    frame();  // up would be reported now, but the poll before it saw X down again
    frame();
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           "[:controller_key_down, 1, 16]", "[:controller_key_held, 1, 16]",
                           "[:controller_key_up, 1, 16]", "[:controller_key_down, 1, 16]"}));
}

TEST_F(InputEvents, ConfigUiCvarDecidesWhichDevicesArriveAsRawJoysticks) {
    // -1: no raw joysticks at all; game controllers still connect.
    cvar_set("controller.config_ui", "-1");
    attach(false, "Plain Stick");
    attach(true);
    pump();
    frame();
    std::vector<std::string> seen = device_calls();
    EXPECT_EQ(seen, std::vector<std::string>{"[:controller_one_connected]"});
    EXPECT_TRUE(contains(log.messages(),
                         "New non-controller joystick connected, but cvar_controller_config_ui "
                         "is set to not configure them. Ignoring."));
    // The slot is closed and cleared by hand so the next phase starts with no player. Clearing it
    // also keeps TearDown from closing it a second time.
    SDL_GameControllerClose(host.input.player_controllers[0]);
    host.input.player_controllers[0] = nullptr;

    // 0: a device without a controller mapping arrives as a raw joystick.
    cvar_set("controller.config_ui", "0");
    // The stick arrives while the cvar is 0 and gets a raw joystick connect call.
    const int plain = attach(false, "Plain Stick");
    pump();
    frame();
    seen = device_calls();
    ASSERT_EQ(seen.size(), 1u);
    const std::string prefix =
        "[:rawjoystick_connected, " + std::to_string(plain) + ", \"Plain Stick\", \"";
    EXPECT_EQ(seen[0].substr(0, prefix.size()), prefix);
    // The last argument is a 32-digit hex string, followed by the closing quote and bracket.
    EXPECT_EQ(seen[0].size(), prefix.size() + 32 + 2);  // 32 hex digits, quote, bracket
    EXPECT_TRUE(contains(log.messages(), "New non-controller joystick connected! idx=" +
                                             std::to_string(device_index_of(plain)) +
                                             " name='Plain Stick' vendor=0x1234, "
                                             "product=0x2, ignore=false"));

    // A 3D mouse that presents itself as a joystick is named in the log and left alone.
    attach(false, "Space Mouse", 0x046D, 0xC626);
    pump();
    frame();
    EXPECT_EQ(device_calls(), std::vector<std::string>{});
    bool logged = false;
    for (const std::string &line : log.messages())
        logged = logged || (line.find("name='Space Mouse' vendor=0x46D, product=0xC626, "
                                      "ignore=true") != std::string::npos);
    EXPECT_TRUE(logged);

    // 1: every device is a raw joystick and no player slot is filled.
    cvar_set("controller.config_ui", "1");
    // With 1, even a pad SDL maps as a game controller arrives raw, and no player slot is filled.
    const int pad = attach(true);
    pump();
    frame();
    seen = device_calls();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].rfind("[:rawjoystick_connected, " + std::to_string(pad) + ", ", 0), 0u);
    for (auto *c : host.input.player_controllers) EXPECT_EQ(c, nullptr);

    // Removing a raw joystick is reported with its instance id.
    ASSERT_EQ(SDL_JoystickDetachVirtual(device_index_of(plain)), 0);
    // Closed here because it is removed from attached next, and TearDown only closes joysticks
    // that attached still lists.
    SDL_JoystickClose(SDL_JoystickFromInstanceID(plain));
    attached.erase(std::find(attached.begin(), attached.end(), plain));
    pump();
    frame();
    // Raw joysticks are reported by instance id, not by device index.
    EXPECT_TRUE(
        contains(device_calls(), "[:rawjoystick_disconnected, " + std::to_string(plain) + "]"));
    EXPECT_TRUE(
        contains(log.messages(), "Joystick jid " + std::to_string(plain) + " disconnected."));
}

}  // namespace
