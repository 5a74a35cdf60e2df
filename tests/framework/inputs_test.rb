# args.inputs as the game sees it: the host's callbacks are called between ticks exactly
# as the frame loop calls them, and a stand-in game records what each tick saw.

class InputsTestGame
  attr_reader :seen

  def initialize(&probe)
    @probe = probe
    @seen = []
  end

  def tick(args)
    @seen << @probe.call(args.inputs)
  end
end

SHIFT = 1
LCTRL = 0x40
KEY_A = 97
KEY_S = 115
KEY_ONE = 49
KEY_LEFT = 1073741904
KEY_LSHIFT = 1073742049
KEY_F1 = 1073741882

def new_input_runtime
  Kernel.tick_count = -1
  Kernel.global_tick_count = -1
  runtime = Orvik::Runtime.new("Linux", false, 0, 1280, 720, "velmora game", "./velmora",
                               -43.0, :landscape, false)
  runtime.instance_variable_set(:@load_status, :ready)
  runtime
end

# Runs one frame per entry: the entry's callbacks first, then the runtime's step.
def run_frames(runtime, game, frames)
  saved = $top_level
  $top_level = game
  frames.each do |callbacks|
    callbacks.each { |name, *values| runtime.send(name, *values) }
    runtime.calc_wrapper
  end
  game.seen
ensure
  $top_level = saved
end

def keys_probe
  InputsTestGame.new do |inputs|
    kb = inputs.keyboard
    [kb.key_down.truthy_keys - [:char, :raw_key], kb.key_held.truthy_keys - [:char, :raw_key],
     kb.key_up.truthy_keys]
  end
end

def test_inputs_key_names_with_shift_and_modifiers(args, assert)
  table = [
    [KEY_ONE, SHIFT, [:exclamation_point, :shift]],
    [KEY_A, SHIFT, [:a, :shift]],
    [KEY_A, 0, [:a]],
    [KEY_ONE, SHIFT | 0x2000, [:one, :shift]], # Caps Lock: Shift no longer shifts
    [KEY_LSHIFT, SHIFT, [:shift_left, :shift, :shift]],
    [KEY_LEFT, LCTRL | 0x100, [:left, :alt, :control]],
    [178, 0, [:superscript_two]],
    [KEY_F1, 0, nil],
    [1073741922, 0, nil] # keypad 0
  ]
  table.each do |raw_key, modifier, names|
    assert.equal! Orvik::KeyboardKeys.sdl_to_key(raw_key, modifier), names,
                  "names of #{raw_key} with modifier #{modifier}"
  end

  runtime = new_input_runtime
  seen = run_frames(runtime, keys_probe, [[[:key_down_raw, KEY_ONE, SHIFT]], [], [[:key_down_raw, KEY_F1, 0]]])
  assert.equal! seen[0][0].sort, [:exclamation_point, :shift]
  assert.equal! runtime.args.inputs.keyboard.key_held.one, nil
  assert.equal! seen[2], [[], [:exclamation_point, :shift], []], "F1 changes nothing"
end

def test_inputs_keyboard_down_held_up_across_ticks(args, assert)
  runtime = new_input_runtime
  frames = [
    [[:key_down_raw, KEY_A, 0]],
    [[:key_down_raw, KEY_A, 0]], # the platform's key repeat
    [],
    [[:key_up_raw, KEY_A, 0]],
    [],
    [[:key_down_raw, KEY_S, 0], [:key_up_raw, KEY_S, 0]] # between two ticks
  ]
  seen = run_frames(runtime, keys_probe, frames)
  assert.equal! seen[0], [[:a], [], []]
  assert.equal! seen[1], [[], [:a], []], "a repeat of a held key is not down again"
  assert.equal! seen[2], [[], [:a], []]
  assert.equal! seen[3], [[], [], [:a]]
  assert.equal! seen[4], [[], [], []]
  assert.equal! seen[5], [[], [], [:s]], "pressed and released between ticks: only up"
  down = runtime.args.inputs.keyboard.key_held
  assert.equal! down.get([:a]), [[:a, false]]

  # Releasing A while Shift is down records shift as up too.
  runtime = new_input_runtime
  seen = run_frames(runtime, keys_probe, [[[:key_down_raw, KEY_LSHIFT, SHIFT]],
                                          [[:key_down_raw, KEY_A, SHIFT]],
                                          [[:key_up_raw, KEY_A, SHIFT]], []])
  assert.equal! seen[1], [[:a], [:shift_left, :shift], []]
  assert.equal! seen[2][2].sort, [:a, :shift]
  assert.equal! seen[3][1], [:shift_left]
end

def test_inputs_held_key_keeps_the_tick_it_was_held_from(args, assert)
  runtime = new_input_runtime
  probe = InputsTestGame.new { |inputs| inputs.keyboard.key_held.a }
  seen = run_frames(runtime, probe, [[[:key_down_raw, KEY_A, 0]], [], []])
  assert.true! seen[1].is_a?(Integer), "held value is a tick number, not #{seen[1].inspect}"
  assert.equal! seen[2], seen[1]
end

def test_inputs_arrow_and_wasd_directions_count_on_different_ticks(args, assert)
  runtime = new_input_runtime
  game = InputsTestGame.new { |i| [i.keyboard.left ? true : false, i.left_right] }
  frames = [[[:key_down_raw, KEY_LEFT, 0]]] + Array.new(9) { [] } + [[[:key_up_raw, KEY_LEFT, 0]], []]
  seen = run_frames(runtime, game, frames)
  assert.equal! seen.map(&:first), [false] + [true] * 10 + [false]
  assert.equal! seen[5][1], -1

  runtime = new_input_runtime
  game = InputsTestGame.new { |i| i.keyboard.left ? true : false }
  seen = run_frames(runtime, game, [[[:key_down_raw, KEY_A, 0]], [], [[:key_up_raw, KEY_A, 0]]])
  assert.equal! seen, [true, true, false]
end

def test_inputs_key_sets_bang_all_any_and_ctrl(args, assert)
  Kernel.tick_count = 5
  keys = Orvik::KeyboardKeys.new
  keys.set([:a])
  assert.equal! [keys.a, keys.a], [5, 5]
  assert.equal! [keys.a!, keys.a!], [5, false]
  keys.set([:a])
  assert.false! keys.all?([:a!, :b])
  assert.equal! keys.a, 5, "all? that answers false clears nothing"
  assert.true! keys.any?([:a!, :b])
  assert.equal! keys.a, false
  keys.set([:hash, :percent_sign])
  assert.equal! keys.percent_sign, 5
  assert.equal! keys.hash!, 5
  assert.equal! keys.truthy_keys, [:percent_sign]
  assert.nil! keys.set([])

  runtime = new_input_runtime
  game = InputsTestGame.new { |i| i.keyboard.ctrl_s ? true : false }
  seen = run_frames(runtime, game, [[[:key_down_raw, KEY_S, LCTRL]], [], [[:key_down_raw, KEY_S, 0]]])
  assert.equal! seen.first, true
  assert.equal! seen.last, false
end

def test_inputs_unknown_key_name_lists_keys_and_suggests(args, assert)
  error = begin
    Orvik::Inputs.new.keyboard.banana
    nil
  rescue RuntimeError => e
    e.message
  end
  # The suggestion leads, then the full list of keys follows.
  first, rest = error.split("\n", 2)
  assert.true! first.start_with?("* ERROR: There is no key on the keyboard called :banana. Did you mean :backspace ("),
               first.inspect
  assert.true! first.end_with?(":backtick (\"`\")?."), first[-60..-1].inspect
  assert.true! rest.start_with?("* ERROR:\n** :a \"A\"\n** :b \"B\"\n"), rest[0, 40].inspect
  assert.true! error.include?("\n** :home raw_key == 1073741898\n"), "navigation keys by code"
  assert.true! error.include?("\n\nThere is no key on the keyboard called :banana. Did you mean :backspace ("),
               error[-200..-1].inspect
  assert.true! error.end_with?(", :back_slash (\"\\\"), :backtick (\"`\")?.\n" \
                               "Full list of available keys =:points_up:=.\n"), error[-120..-1].inspect

  keys = Orvik::KeyboardKeys.new
  keys.raw_key = 200
  failure = begin
    keys.set([:"\x01"])
    nil
  rescue Exception => e
    e.message
  end
  assert.true! failure.to_s.include?("isn't available for raw_key 200 \x01.\n"), failure.inspect
end

def test_inputs_directional_helpers(args, assert)
  runtime = new_input_runtime
  game = InputsTestGame.new do |i|
    [i.left_right, i.up_down, i.directional_vector, i.directional_angle]
  end
  up = 1073741906
  right = 1073741903
  down = 1073741905
  seen = run_frames(runtime, game, [[[:key_down_raw, KEY_LEFT, 0], [:key_down_raw, right, 0],
                                     [:key_down_raw, up, 0], [:key_down_raw, down, 0]], []])
  assert.equal! seen[1][0, 2], [-1, 1]
  seen = run_frames(new_input_runtime, InputsTestGame.new { |i| [i.directional_vector, i.directional_angle] },
                    [[[:key_down_raw, up, 0], [:key_down_raw, right, 0]], []])
  vector, angle = seen[1]
  assert.true! (vector[:x] - 0.7071).abs < 0.001 && (vector[:y] - 0.7071).abs < 0.001, vector.inspect
  assert.true! (angle - 45).abs < 0.0001, angle.inspect
  assert.nil! seen[0][0]

  error = begin
    Class.new { include Orvik::DirectionalInputHelperMethods }
    nil
  rescue RuntimeError => e
    e.message
  end
  assert.true! error.include?("- up: false\n- down: false"), error.inspect
end

def test_inputs_controller_buttons_and_sticks(args, assert)
  runtime = new_input_runtime
  game = InputsTestGame.new do |i|
    c = i.controller_two
    [c.key_down.a, c.key_held.a, c.key_up.a, c.a ? true : false, c.left_analog_y_raw,
     c.left_analog_y_perc]
  end
  seen = run_frames(runtime, game, [
    [[:controller_key_down, 2, 15], [:left_analog_y_player_2, -20000]],
    [[:controller_key_held, 2, 15]],
    [[:controller_key_held, 2, 15]],
    [[:controller_key_up, 2, 15]],
    []
  ])
  assert.equal! seen.map { |s| s[0, 3] }, [[0, nil, nil], [nil, 1, nil], [nil, 1, nil],
                                           [nil, nil, 3], [nil, nil, nil]]
  assert.equal! seen[0][4, 2], [20000, 0.5]
  assert.false! runtime.args.inputs.controller_one.a ? true : false

  # Two frames without a tick between them (catch-up): the press still reaches the game.
  runtime = new_input_runtime
  game = InputsTestGame.new { |i| [i.controller_one.key_down.b, i.controller_one.key_held.b] }
  seen = run_frames(runtime, game, [[], [[:controller_key_down, 1, 14], [:controller_key_held, 1, 14]], [[:controller_key_held, 1, 14]]])
  assert.equal! seen, [[nil, nil], [1, 1], [nil, 1]]

  table = [[7999, 0.0], [-7999, 0.0], [8000, 0.25], [-8000, -0.25], [32767, 1.0],
           [-32768, -1.0], [12345, 0.25], [-7500, 0.0]]
  table.each do |value, perc|
    runtime.left_analog_x_player_3(value)
    assert.equal! runtime.args.inputs.controller_three.left_analog_x_perc, perc, "perc of #{value}"
  end
  assert.equal! runtime.args.inputs.controller_three.left_analog_x_raw, -7000

  recorded = []
  runtime.recording.define_singleton_method(:record_input_history) { |*a| recorded << a; nil }
  runtime.right_analog_x_player_1(12345)
  runtime.right_analog_x_player_1(12999)
  runtime.right_analog_x_player_1(13000)
  assert.equal! recorded, [[:right_analog_x_player_1, 12000, 0, 1, false],
                           [:right_analog_x_player_1, 13000, 0, 1, false]]
  recorded.clear
  runtime.key_held_player_three(24)
  assert.equal! recorded, [[:key_held_player_three, 24, 0, 1, false]]
  assert.true! runtime.args.inputs.controller_three.key_held.directional_up

  runtime.controller_four_connected
  assert.true! runtime.args.inputs.controller_four.connected
  runtime.controller_four_disconnected
  assert.false! runtime.args.inputs.controller_four.connected
  missing = begin
    runtime.controller_key_down(1, 7)
    nil
  rescue KeyError => e
    e
  end
  assert.true! missing.is_a?(KeyError), "slot 7 has no label"
end

def test_inputs_mouse_motion_buttons_wheel(args, assert)
  runtime = new_input_runtime
  game = InputsTestGame.new do |i|
    m = i.mouse
    [m.x, m.y, m.relative_x, m.relative_y, m.click && [m.click.x, m.click.y], m.button_right,
     m.wheel && m.wheel[:y], m.previous_click && [m.previous_click.x, m.previous_click.y],
     i.click]
  end
  seen = run_frames(runtime, game, [
    [[:mouse_move_relative, 100, 100, 50, 50], [:mouse_move_relative, 110, 130, 7, 7],
     [:mouse_button_pressed, 3], [:mouse_wheel, 0, 1, false], [:mouse_wheel, 0, 1, false]],
    [[:mouse_button_up, 3], [:mouse_pressed, 1, 1]]
  ])
  # y flips on the 720-point canvas; relative motion is the second move alone.
  assert.equal! seen[0][0, 7], [110, 590, 10, -30, [110, 590], true, 2]
  assert.equal! seen[0][8], { x: 110, y: 590, w: 0, h: 0 }
  assert.equal! seen[1][2, 6], [0, 0, [110, 590], false, nil, [110, 590]]
  assert.equal! runtime.args.inputs.mouse.button_bits, 1, "mouse_pressed presses button 1"
  assert.equal! runtime.args.inputs.mouse.click, nil
end

def test_inputs_touches(args, assert)
  runtime = new_input_runtime
  inputs = runtime.args.inputs
  runtime.finger_down(1, 100, 700)
  runtime.finger_down(2, 640, 700)
  assert.equal! inputs.finger_left, { x: 100, y: 20, w: 1, h: 1 }
  assert.nil! inputs.finger_right, "x 640 is on neither half"
  assert.equal! [inputs.finger_one.touch_order, inputs.finger_two.touch_order], [0, 1]
  runtime.finger_move(9, 1, 1)
  assert.equal! inputs.touch.keys, [1, 2], "an unknown finger's move is ignored"
  runtime.finger_move(1, 900, 600)
  assert.equal! inputs.finger_right, { x: 900, y: 120, w: 1, h: 1 }
  runtime.finger_up(2)
  assert.nil! inputs.finger_two
  assert.equal! inputs.finger_one.x, 900
  runtime.finger_up(1)
  assert.equal! [inputs.finger_one, inputs.finger_left, inputs.finger_right], [nil, nil, nil]
  runtime.finger_down(3, 10, 10)
  assert.equal! inputs.touch[3].touch_order, 0, "the counter restarts once every finger is up"
end

def test_inputs_replay_guard_and_console_toggle(args, assert)
  runtime = new_input_runtime
  replaying = true
  runtime.recording.define_singleton_method(:is_replaying?) { replaying }
  runtime.recording.define_singleton_method(:stop_replay) { replaying = false }
  runtime.console.define_singleton_method(:console_toggle_keys) { [:backtick!] }
  inputs = runtime.args.inputs
  runtime.mouse_move(10, 10)
  runtime.key_down_raw(KEY_A, 0)
  runtime.controller_key_down(1, 15)
  runtime.left_analog_x_player_1(30000)
  assert.equal! [inputs.mouse.x, inputs.keyboard.key_down.a, inputs.controller_one.key_down.a,
                 inputs.controller_one.left_analog_x_raw], [0, nil, nil, 0]
  runtime.mouse_move(10, 10, :replay)
  assert.equal! inputs.mouse.x, 10
  runtime.mouse_wheel(0, 3)
  assert.nil! inputs.mouse.wheel, "live wheel dropped"
  runtime.mouse_wheel(0, 3, :replay) # as a replay calls it: two values and the sender
  assert.equal! [inputs.mouse.wheel[:y], inputs.mouse.wheel[:inverted]], [3, false]
  runtime.key_down_raw(96, 0)
  assert.false! replaying, "the console key ends the replay"
  assert.true! inputs.keyboard.key_down.backtick
end

def test_inputs_clear_and_serialize(args, assert)
  inputs = Orvik::Inputs.new
  inputs.keyboard.key_down.set([:a])
  inputs.controller_one.activate_held(:b)
  inputs.mouse.click = Orvik::MousePoint.new(1, 2)
  inputs.touch[1] = Orvik::FingerTouch.new
  inputs.text << "x"
  s = inputs.serialize
  assert.equal! s.keys, [:controller_one, :controller_two, :controller_three,
                         :controller_four, :keyboard, :mouse, :text]
  assert.equal! s[:keyboard][:key_down][:truthy_keys], [:a]
  assert.equal! s[:mouse][:click][:x], 1
  inputs.clear
  assert.equal! [inputs.keyboard.key_down.a, inputs.controller_one.key_held.b,
                 inputs.mouse.click, inputs.touch], [false, nil, nil, {}]
  assert.equal! inputs.headset, { position: { x: 0, y: 0, z: 0 }, orientation: { x: 0, y: 0, z: 0 } }
end
