# The controller configuration screen, fed the raw joystick callbacks as the bridge
# forwards them. The engine's joystick services are stood in for by a recorder: the
# end-to-end test drives the real ones with a virtual joystick.

class RecordingJoystickServices
  attr_reader :calls

  def initialize
    @calls = []
  end

  def close_raw_joystick(id)
    @calls << [:close, id]
    nil
  end

  def add_controller_config(line)
    @calls << [:add, line]
    nil
  end

  def convert_rawjoystick_to_controller(id)
    @calls << [:convert, id]
    nil
  end
end

class ConfigTestRuntime
  attr_reader :ffi_misc, :logged

  def initialize
    @ffi_misc = RecordingJoystickServices.new
    @logged = []
  end

  def platform
    "Linux"
  end

  def logical_width
    1280
  end

  def logical_height
    720
  end

  def log_info(text)
    @logged << text
  end
end

GUID = "03000000341200007856000000000000".freeze

def with_config
  saved = Kernel.global_tick_count
  Kernel.global_tick_count = 1000
  runtime = ConfigTestRuntime.new
  yield Orvik::Controller::Config.new(runtime), runtime.ffi_misc.calls
ensure
  Kernel.global_tick_count = saved
end

# Ticks the screen as the runtime does, once per frame, with the keys given held down.
def config_frames(config, args, count, *keys)
  result = nil
  count.times do
    Kernel.global_tick_count += 1
    args.outputs.reserved.clear
    keys.each { |k| args.inputs.keyboard.key_down.send(:"#{k}=", Kernel.global_tick_count) }
    result = config.tick(args)
    args.inputs.keyboard.key_down.clear
  end
  result
end

def push_axis(config, jid, axis, *values)
  values.each { |v| config.rawjoystick_axis(jid, axis, v) }
end

def click(config, jid, button)
  config.rawjoystick_button(jid, button, true)
  config.rawjoystick_button(jid, button, false)
end

def test_controller_config_teaches_a_joystick_control_by_control(args, assert)
  with_config do |config, calls|
    config.rawjoystick_connected(-1, "negative", GUID)
    config.rawjoystick_connected(3, "Evil\nPad, Model\r2\0", GUID)
    assert.false! config.should_tick?
    assert.true! config_frames(config, args, 1)
    assert.true! config.should_tick?, "a waiting joystick stops the game's tick"
    click config, 3, 0
    assert.equal! config.current_part, 0, "input is ignored while the screen fades in"
    config_frames config, args, 91
    assert.equal! config.fading, 0
    labels = args.outputs.reserved.select { |p| p[:primitive_marker] == :label }.map { |p| p[:text] }
    assert.true! labels.include?("Please press the A button.")
    assert.true! labels.include?("We don't recognize this controller, so tell us about it!")
    borders = args.outputs.reserved.select { |p| p[:primitive_marker] == :border }
    assert.equal! borders.map { |b| [b[:x], b[:y], b[:w]] }, [[919, 282, 41], [918, 281, 43], [917, 280, 45]]

    click config, 3, 0                      # A
    click config, 3, 0                      # the same button for B is refused
    assert.equal! config.current_part, 1, "a token already used stays with its control"
    click config, 7, 1                      # another joystick is not listened to
    assert.equal! config.current_part, 1
    [1, 2, 3].each { |b| click config, 3, b } # B, X, Y
    push_axis config, 3, 0, -1000, -32768, -500       # left stick left
    push_axis config, 3, 0, 1000, 20000, 32767, 9000  # left stick right
    push_axis config, 3, 1, -1000, -32768, 0          # left stick up
    push_axis config, 3, 1, 800, 15000, 0             # not far enough: nothing
    assert.equal! config.current_part, 7
    push_axis config, 3, 1, 800, 32767, 0             # left stick down
    click config, 3, 4                                # left stick button
    push_axis config, 3, 2, 1000, 32767, 0            # right stick left, swapped
    push_axis config, 3, 2, -1000, -32768, 0          # right stick right
    push_axis config, 3, 3, -1000, -32768, 0          # right stick up
    push_axis config, 3, 3, 1000, 32767, 0            # right stick down
    click config, 3, 5                                # right stick button
    click config, 3, 6                                # left shoulder
    push_axis config, 3, 4, -30000, 32767, -32768     # left trigger, resting at -32768
    click config, 3, 7                                # right shoulder
    assert.equal! config.current_part, 17
    config_frames config, args, 1, :space             # right trigger skipped
    [1, 2, 4, 8].each { |v| config.rawjoystick_hat(3, 0, v); config.rawjoystick_hat(3, 0, 0) }
    click config, 3, 8                                # back
    click config, 3, 9                                # guide
    config_frames config, args, 1, :backspace         # back to guide, b9 forgotten
    assert.equal! config.current_part, 23
    click config, 3, 10                               # guide again
    click config, 3, 9                                # start: b9 is free again
    assert.true! config.playing_around, "the test stage follows the last control"
    click config, 3, 11
    assert.equal! config.bindings[24], "b9", "presses while testing change nothing"

    config.rawjoystick_connected(4, "Second of the same", GUID)
    config.rawjoystick_connected(5, "Another kind", "0300000000000000000000000000ffff")
    config.rawjoystick_button(3, 6, true)
    config_frames config, args, 1
    lit = args.outputs.reserved.select { |p| p[:primitive_marker] == :border }.map { |b| [b[:x], b[:y]] }
    assert.true! lit.include?([263, 465]), "a held control lights up while testing"
    config_frames config, args, 1, :space
    line = "#{GUID},Evil Pad  Model 2 ,platform:Linux,a:b0,b:b1,x:b2,y:b3,leftx:a0,lefty:a1," \
           "leftstick:b4,rightx:a2~,righty:a3,rightstick:b5,leftshoulder:b6,lefttrigger:+a4," \
           "rightshoulder:b7,dpup:h0.1,dpright:h0.2,dpdown:h0.4,dpleft:h0.8,back:b8,guide:b10,start:b9"
    assert.equal! calls, [[:add, line], [:convert, 3], [:convert, 4]]
    assert.equal! config.fading, -1
    assert.true! config.should_tick?, "the game waits for the fade-out"
    config_frames config, args, 91
    assert.equal! config.target[0], 5, "the next waiting joystick of another kind is asked about"
    assert.equal! calls.length, 3, "a converted joystick is not closed"
  end
end

def test_controller_config_unplugged_or_ignored_fades_out_and_the_game_resumes(args, assert)
  with_config do |config, calls|
    config.rawjoystick_connected(5, "Pad", GUID)
    config_frames config, args, 92
    click config, 5, 0
    config.rawjoystick_disconnected(9)
    config.rawjoystick_disconnected(-1)
    assert.equal! calls, []
    config.rawjoystick_disconnected(5)
    assert.equal! calls, [[:close, 5]]
    assert.equal! config.fading, -1
    config.rawjoystick_button(5, 1, true)
    assert.equal! config.bindings[1], nil, "nothing is recorded while fading out"
    assert.true! config_frames(config, args, 45)
    assert.false! config_frames(config, args, 46)
    assert.false! config.should_tick?
    assert.equal! calls, [[:close, 5]], "an unplugged joystick is closed once"

    config.rawjoystick_connected(6, "No guid", "")
    config.rawjoystick_connected(7, "Pad", GUID)
    config_frames config, args, 92
    assert.equal! config.target[0], 7, "a joystick without a guid is dropped"
    config_frames config, args, 1, :escape
    config_frames config, args, 91
    assert.false! config.should_tick?
    assert.equal! calls.last, [:close, 7], "an ignored joystick is closed at the end of the fade"
  end
end

def test_controller_config_escape_in_the_test_stage_starts_over(args, assert)
  with_config do |config, _calls|
    config.rawjoystick_connected(2, "Pad", GUID)
    config_frames config, args, 92
    25.times { |b| click config, 2, b }
    assert.true! config.playing_around
    config_frames config, args, 1, :escape
    assert.false! config.playing_around
    assert.equal! config.current_part, 0
    assert.equal! config.bindings, []
    click config, 2, 0
    assert.equal! config.current_part, 1, "tokens are free again"
  end
end
