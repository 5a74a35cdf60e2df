# Your game starts here. The engine calls tick sixty times a second; args brings the
# input (args.inputs), keeps your state (args.state) and takes what to draw (args.outputs).
#
# Save this file while the game runs: the engine reloads it at once.

def tick args
  # Runs on the first tick only: ||= sets a value that is not set yet.
  args.state.player ||= { x: 608, y: 328, w: 64, h: 64, path: "sprites/ship.png" }

  # Arrow keys (or W A S D, or a controller) move the player.
  player = args.state.player
  player[:x] = (player[:x] + args.inputs.left_right * 8).clamp(0, 1280 - player[:w])
  player[:y] = (player[:y] + args.inputs.up_down * 8).clamp(0, 720 - player[:h])

  args.outputs.background_color = [30, 40, 60]
  args.outputs.sprites << player
  args.outputs.labels << { x: 640, y: 680, text: "Move me with the arrow keys", size_enum: 4,
                           alignment_enum: 1, r: 255, g: 255, b: 255 }
end
