# Render targets: drawing into an image of your own, then using it as a sprite.
#
# args.outputs[:name] is a second canvas with the same collections as args.outputs
# (solids, sprites, labels, ...). Whatever is drawn into it becomes a texture whose path
# is the target's name, so a sprite with path: :name shows it. Targets are drawn before
# the screen, so a target made in a tick can be used in the same tick.

def tick args
  # A background made of 600 tiles, drawn into a target once, on the first tick. The
  # texture stays after that, so each later tick draws one sprite instead of 600 solids.
  build_background args if Kernel.tick_count == 0
  args.outputs.sprites << { x: 0, y: 0, w: 1280, h: 720, path: :background }

  # A badge made of several primitives, redrawn every tick because its number changes.
  badge = args.outputs[:badge]
  badge.width = 200     # the target's size in pixels (the whole canvas if not given)
  badge.height = 200
  badge.background_color = [0, 0, 0, 0] # transparent, so only what is drawn shows
  badge.solids << { x: 20, y: 20, w: 160, h: 160, r: 200, g: 40, b: 60 }
  badge.borders << { x: 20, y: 20, w: 160, h: 160, r: 255, g: 255, b: 255 }
  badge.labels << { x: 100, y: 100, text: (Kernel.tick_count / 60).to_s, size_enum: 10,
                    alignment_enum: 1, vertical_alignment_enum: 1, r: 255, g: 255, b: 255 }

  # The badge drawn three times as one sprite each: moved, scaled and rotated as a whole.
  args.outputs.sprites << { x: 120, y: 260, w: 200, h: 200, path: :badge }
  args.outputs.sprites << { x: 520, y: 210, w: 300, h: 300, path: :badge,
                            angle: Kernel.tick_count }
  args.outputs.sprites << { x: 960, y: 300, w: 120, h: 120, path: :badge, a: 128 }

  args.outputs.labels << { x: 640, y: 690, text: "Render targets", size_enum: 4,
                           alignment_enum: 1, r: 255, g: 255, b: 255 }
end

def build_background args
  bg = args.outputs[:background]
  bg.background_color = [20, 40, 60]
  30.times do |col|
    20.times do |row|
      shade = (col + row).even? ? 50 : 70
      bg.solids << { x: col * 44, y: row * 37, w: 40, h: 33, r: shade, g: shade + 20, b: shade + 40 }
    end
  end
end
