# Bunnymark: N 32x32 sprite Hashes ({x:, y:, w:, h:, path:} and the velocity) that move
# and bounce, updated in Ruby every tick and pushed to args.outputs.sprites in one <<.
# count.txt in the game folder holds the count and, optionally, a number of seconds: with
# seconds the game just runs that long and quits (bench/bunnymark/compare.sh reads the
# engine's frame statistics); without, it measures itself as below (bench/bunnymark/run.sh).
# Two more numbers, S and P, set "renderer.frame_stats" to P seconds S seconds in: one
# period of statistics that leaves out the start-up and warm-up.
#
# Measured per frame after a warm-up: the game's tick (here, in Ruby), the runtime's
# whole step around it (__sdl_tick__: the console, inputs, the passes and the game's
# tick), the developer console's own share of it, the host's packing of the frame (from
# the runtime's pixel_arrays call, made right before the passes are packed, to its audio
# call, made right after the scene is handed off), and the render thread's milliseconds
# per frame (from its frame rate: the render thread waits for new scenes, so while it
# keeps up this reads about 16.7 ms, and only beyond that its own cost). With console.txt
# holding "open", the console is opened
# before the measured ticks, so its drawing is measured over the sprites.

WARMUP_TICKS = 120
MEASURED_TICKS = 300

class Orvik::Runtime
  # Once only: aliased again when hot reload runs this file, each wrapper would call itself.
  unless method_defined?(:__bench_sdl_tick__)
    alias_method :__bench_pixel_arrays__, :pixel_arrays
    alias_method :__bench_audio__, :audio
    alias_method :__bench_sdl_tick__, :__sdl_tick__
    alias_method :__bench_tick_console__, :tick_console
  end

  def __sdl_tick__(sdl_tick)
    started = Time.now
    result = __bench_sdl_tick__(sdl_tick)
    if $bench_measuring
      $bench_step_seconds += Time.now - started
      $bench_step_frames += 1
    end
    result
  end

  def tick_console
    started = Time.now
    result = __bench_tick_console__
    $bench_console_seconds += Time.now - started if $bench_measuring
    result
  end

  def pixel_arrays
    result = __bench_pixel_arrays__
    $bench_pack_started = Time.now
    result
  end

  def audio
    if $bench_pack_started && $bench_measuring
      $bench_pack_seconds += Time.now - $bench_pack_started
      $bench_pack_frames += 1
    end
    $bench_pack_started = nil
    __bench_audio__
  end
end

def bench_settings(args)
  words = (args.runtime.ffi_file.read("count.txt") || "").split
  [words[0] ? words[0].to_i : 1000, words[1] && words[1].to_f, words[2] && words[2].to_f,
   words[3] && words[3].to_i]
end

def spawn(args)
  n, $bench_run_seconds, $bench_stats_at, $bench_stats_period = bench_settings(args)
  $bench_started = Time.now
  args.state.bunnies = Array.new(n) do
    { x: rand(1248), y: rand(688), w: 32, h: 32, path: "sprites/bunny.png",
      dx: rand * 6 - 3, dy: rand * 6 - 3 }
  end
  $bench_tick_seconds = 0.0
  $bench_step_seconds = 0.0
  $bench_step_frames = 0
  $bench_console_seconds = 0.0
  $bench_pack_seconds = 0.0
  $bench_pack_frames = 0
  $bench_render_fps = []
end

def move(bunnies)
  bunnies.each do |b|
    b[:x] += b[:dx]
    b[:y] += b[:dy]
    b[:dx] = -b[:dx] if b[:x] < 0 || b[:x] > 1248
    b[:dy] = -b[:dy] if b[:y] < 0 || b[:y] > 688
  end
end

def console_wanted?(args)
  (args.runtime.ffi_file.read("console.txt") || "").strip == "open"
end

def tick(args)
  t = Kernel.tick_count
  spawn(args) if t == 0
  args.runtime.console.show if t == WARMUP_TICKS - 70 && console_wanted?(args)
  started = Time.now
  move(args.state.bunnies)
  args.outputs.sprites << args.state.bunnies
  elapsed = Time.now - started
  if $bench_run_seconds
    running = Time.now - $bench_started
    if $bench_stats_at && running >= $bench_stats_at
      $orvik.ffi_misc.cvar_set("renderer.frame_stats", $bench_stats_period.to_s)
      $bench_stats_at = nil
    end
    $orvik.request_quit if running >= $bench_run_seconds
    return
  end
  $bench_measuring = t >= WARMUP_TICKS
  return unless $bench_measuring
  $bench_tick_seconds += elapsed
  $bench_render_fps << args.runtime.current_framerate_render
  return unless t == WARMUP_TICKS + MEASURED_TICKS
  frames = MEASURED_TICKS + 1
  render_fps = $bench_render_fps.sum.to_f / $bench_render_fps.length
  report = format("BUNNYMARK n=%d tick_ms=%.3f step_ms=%.3f console_ms=%.3f pack_ms=%.3f render_ms=%.3f simulation_fps=%d render_fps=%.1f",
                  args.state.bunnies.length, $bench_tick_seconds * 1000 / frames,
                  $bench_step_seconds * 1000 / [$bench_step_frames, 1].max,
                  $bench_console_seconds * 1000 / [$bench_step_frames, 1].max,
                  $bench_pack_seconds * 1000 / [$bench_pack_frames, 1].max,
                  render_fps > 0 ? 1000.0 / render_fps : 0.0,
                  args.runtime.current_framerate_calc, render_fps)
  args.runtime.log_info report
  $orvik.request_quit
end
