# Recording and replaying input.
#
# The engine can record every input event together with the tick it arrived in, and play
# a recording back. A tick depends only on the state, the input and the random numbers,
# and a recording fixes the random seed too, so playing back the same input gives the
# same game, tick for tick: a way to show someone a bug, or to test that a game still
# plays the same after a change.
#
# In this sample: R starts recording, S stops and saves replay.txt, P plays it back.
# From the command line:
#   velmora samples/13_replay --record --seed 42       (saved as last_replay.txt at the end)
#   velmora samples/13_replay --replay last_replay.txt
#   velmora samples/13_replay --replay last_replay.txt --verify   (exit 1 if it differs)

def tick args
  args.state.ship ||= { x: 620, y: 340, w: 40, h: 40 }
  args.state.rocks ||= []
  args.state.caught ||= 0

  control_recording args
  play args
  draw args
end

def control_recording args
  keys = args.inputs.keyboard.key_down
  if keys.r && !$recording.is_recording?
    # Starting a recording resets the game (a fresh args.state from tick 0) and seeds the
    # random numbers, so that the replay starts from exactly the same place.
    $recording.start 42
  elsif keys.s && $recording.is_recording?
    $recording.stop "replay.txt"
  elsif keys.p && !$recording.is_recording?
    $replay.start "replay.txt"
  end
end

def play args
  ship = args.state.ship
  ship[:x] = (ship[:x] + args.inputs.left_right * 7).clamp(0, 1240)
  ship[:y] = (ship[:y] + args.inputs.up_down * 7).clamp(0, 680)

  # Rocks appear at random places twice a second. rand follows the recording's seed, so a
  # replay puts every rock where it was when the game was recorded.
  args.state.rocks << { x: rand(1240), y: rand(680), w: 30, h: 30 } if Kernel.tick_count % 30 == 0
  hit = args.state.rocks.select { |rock| rock.intersect_rect?(ship) }
  args.state.caught += hit.length
  args.state.rocks -= hit
  args.state.rocks.shift while args.state.rocks.length > 20
end

def draw args
  args.outputs.background_color = [25, 25, 45]
  args.state.rocks.each { |r| args.outputs.solids << r.merge(r: 150, g: 150, b: 160) }
  args.outputs.solids << args.state.ship.merge(r: 90, g: 220, b: 140)

  mode = if $recording.is_recording? then "RECORDING (S stops and saves replay.txt)"
         elsif $recording.is_replaying? then "REPLAYING replay.txt"
         else "R records, P replays replay.txt"
         end
  args.outputs.labels << { x: 20, y: 700, text: "Caught #{args.state.caught}. Arrows move. #{mode}",
                           r: 255, g: 255, b: 255 }
end
