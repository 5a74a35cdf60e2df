# The runtime's frame step: the 15 ms gate, tick numbering, reset, pause, slow motion,
# scheduled callbacks and exception capture. Each test drives a fresh runtime with a
# stand-in game in place of the top-level object, one step at a time.

class RuntimeTestGame
  attr_reader :ticks, :resets, :boots
  attr_accessor :on_tick

  def initialize(&on_tick)
    @ticks = []
    @resets = 0
    @boots = 0
    @on_tick = on_tick
  end

  def tick(args)
    @ticks << Kernel.tick_count
    @on_tick.call(args, Kernel.tick_count) if @on_tick
  end

  def reset
    @resets += 1
  end

  def boot(_args)
    @boots += 1
  end
end

def new_runtime(argv = "velmora game")
  Kernel.tick_count = -1
  Kernel.global_tick_count = -1
  Orvik::Runtime.new("Linux", false, 0, 1280, 720, argv, "./velmora", -43.0, :landscape, false)
end

def ready_runtime
  runtime = new_runtime
  runtime.instance_variable_set(:@load_status, :ready)
  runtime
end

def with_game(game)
  saved = $top_level
  $top_level = game
  yield
ensure
  $top_level = saved
end

def steps(runtime, count)
  count.times { runtime.calc_wrapper }
end

def test_runtime_steps_at_most_once_per_15_ms(args, assert)
  runtime = ready_runtime
  game = RuntimeTestGame.new
  with_game(game) do
    runtime.__sdl_tick__(1000) # the first call never steps
    runtime.__sdl_tick__(1014)
    assert.equal! game.ticks, []
    runtime.__sdl_tick__(1015)
    runtime.__sdl_tick__(1029)
    runtime.__sdl_tick__(5000) # however late, one step
    runtime.__sdl_tick__(5015)
  end
  assert.equal! game.ticks, [0, 1, 2]
  assert.equal! [Kernel.tick_count, Kernel.global_tick_count], [2, 2]
  assert.equal! runtime.args.state.tick_count, 2
  assert.equal! runtime.sdl_tick, 5015
end

def test_runtime_does_not_tick_before_ready(args, assert)
  runtime = new_runtime
  game = RuntimeTestGame.new
  with_game(game) { steps(runtime, 3) }
  assert.equal! game.ticks, []
  assert.equal! Kernel.global_tick_count, -1
end

def test_runtime_reset_rules(args, assert)
  runtime = ready_runtime
  results = {}
  game = RuntimeTestGame.new do |a, tick|
    a.state.score = tick
    results[:reset_at_zero] = runtime.reset if tick == 0 && !results.key?(:reset_at_zero)
    if tick == 2 && !results[:reset_twice]
      results[:reset_twice] = true
      runtime.reset
      runtime.reset
    end
  end
  with_game(game) { steps(runtime, 5) }
  # reset during tick 0 does nothing; two resets in one frame reset once; a reset inside
  # the game's tick makes the next tick 0.
  assert.nil! results[:reset_at_zero]
  assert.equal! game.resets, 1
  assert.equal! game.ticks, [0, 1, 2, 0, 1]
  assert.equal! runtime.args.state.score, 1
end

def test_runtime_reset_next_tick_skips_one_frame_and_clears_state(args, assert)
  runtime = ready_runtime
  armed = true
  game = RuntimeTestGame.new do |a, tick|
    a.state.score = 10 + tick
    if tick == 2 && armed
      armed = false
      runtime.reset_next_tick
    end
  end
  seed = runtime.seed
  with_game(game) do
    steps(runtime, 3)
    runtime.calc_wrapper
    assert.equal! game.ticks, [0, 1, 2], "the frame after reset_next_tick runs no game tick"
    assert.false! runtime.args.state.as_hash.key?(:score)
    steps(runtime, 1)
  end
  assert.equal! game.ticks, [0, 1, 2, 0]
  assert.equal! runtime.seed, seed, "a reset keeps the seed unless another is given"
end

def test_runtime_pause_stops_the_game_tick_but_not_the_frame_count(args, assert)
  runtime = ready_runtime
  game = RuntimeTestGame.new
  with_game(game) do
    steps(runtime, 2)
    runtime.pause!
    steps(runtime, 3)
    assert.true! runtime.paused?
    assert.equal! [game.ticks, Kernel.global_tick_count], [[0, 1], 4]
    runtime.unpause!
    steps(runtime, 1)
  end
  assert.equal! game.ticks, [0, 1, 2]
end

def test_runtime_slowmo_runs_every_factor_plus_one_frames_while_called(args, assert)
  runtime = ready_runtime
  frame = 0
  ticked_frames = []
  solids_after_frame = []
  game = RuntimeTestGame.new do |a, tick|
    ticked_frames << frame
    a.outputs.solids << { x: 0, y: 0, w: 1, h: 1 } if tick == 0
    runtime.slowmo!(2) if tick < 2
  end
  with_game(game) do
    9.times do
      frame += 1
      runtime.calc_wrapper
      solids_after_frame << runtime.args.outputs.solids.length
    end
  end
  assert.equal! ticked_frames, [1, 4, 7, 8, 9]
  # Skipped frames draw the previous frame's primitives again.
  assert.equal! solids_after_frame.take(4), [1, 1, 1, 0]
end

def test_runtime_scheduled_callbacks_run_before_their_tick_and_survive_resets(args, assert)
  runtime = ready_runtime
  calls = []
  game = RuntimeTestGame.new do |_a, tick|
    runtime.reset if tick == 3 && calls.length == 1
  end
  runtime.schedule_callback(2) { calls << [Kernel.tick_count, game.ticks.dup] }
  error = begin
    runtime.schedule_callback(2) {}
    nil
  rescue StandardError => e
    e.message
  end
  with_game(game) { steps(runtime, 8) }
  assert.equal! error, "Callback has already been scheduled for tick 2. If you meant to do this, execute $orvik.scheduled_callbacks.clear first."
  assert.equal! calls, [[2, [0, 1]], [2, [0, 1, 2, 3, 0, 1]]]
end

def test_runtime_exception_in_tick_is_exported_and_pauses(args, assert)
  runtime = ready_runtime
  game = RuntimeTestGame.new { |_a, tick| raise "boom at #{tick}" if tick == 1 }
  # The console asks $orvik whether the game is still paused, so the runtime under test
  # stands in for the one running this file.
  saved_orvik = $orvik
  begin
    $orvik = runtime
    with_game(game) do
      [1000, 1020, 1040, 1060, 1080].each { |ms| runtime.__sdl_tick__(ms) }
    end
  ensure
    $orvik = saved_orvik
  end
  assert.equal! game.ticks, [0, 1]
  assert.true! runtime.paused?
  assert.true! runtime.console.visible?
  assert.equal! runtime.console.show_reason, :exception
  assert.equal! runtime.console.current_input_str, "$orvik.reset seed: #{runtime.seed}"
  assert.equal! runtime.last_tick_exception_global_at, 1
  exported = FFI::File.new.read("logs/exceptions/current.txt").to_s
  assert.true! exported.include?("boom at 1"), exported
  assert.true! exported.include?("Game State:"), exported
end

def test_runtime_platform_symbols(args, assert)
  runtime = ready_runtime
  [[:desktop, true], [:linux, true], [:nix, true], [:web, false], [:mobile, false],
   [:windows, false], ["Windows", true]].each do |value, expected|
    assert.equal! runtime.platform?(value), expected, "platform?(#{value.inspect}) on Linux"
  end
end

def test_runtime_command_line(args, assert)
  runtime = new_runtime("./velmora mygame --test tests/a.rb --speed 3 --no-tick " + "\0" * 20)
  assert.equal! runtime.argv, "./velmora mygame --test tests/a.rb --speed 3 --no-tick"
  assert.equal! runtime.cli_arguments,
                { velmora: "mygame", test: "tests/a.rb", speed: "3", :"no-tick" => nil }
  assert.equal! new_runtime("./velmora").cli_arguments, { velmora: "mygame" }
  assert.equal! new_runtime("./velmora ./").cli_arguments, { velmora: "" }
  argv = "velmora g --window-scale 2.5 --window-position-x 7"
  assert.equal! Orvik::Runtime.argv_window_scale(argv), 2.5
  assert.equal! Orvik::Runtime.argv_window_position_x(argv), 7
  assert.equal! Orvik::Runtime.argv_window_position_y(argv), -1
end

def test_runtime_simulation_speed_from_the_command_line(args, assert)
  [["3", [0, 1, 2]], ["0", [0]], ["-2", [0, 1]]].each do |speed, expected|
    runtime = new_runtime("velmora game --speed #{speed}")
    runtime.instance_variable_set(:@load_status, :ready)
    game = RuntimeTestGame.new
    with_game(game) do
      runtime.__sdl_tick__(0)
      runtime.__sdl_tick__(20)
    end
    assert.equal! game.ticks, expected, "--speed #{speed}"
  end
end

def test_runtime_quit_request(args, assert)
  runtime = ready_runtime
  assert.false! runtime.quit_requested?
  runtime.request_quit
  assert.true! runtime.quit_requested?
  assert.nil! runtime.quit!
end
