# Animation: a hero walks back and forth, its frames taken from a sprite sheet.
#
# sprites/hero-sheet.png holds four 32x32 frames side by side. Animating is choosing
# which frame to show on each tick.

FRAME_COUNT = 4  # frames in the sheet
HOLD_FOR    = 8  # ticks each frame stays on screen (60 ticks make a second)

def tick args
  # args.state keeps values from one tick to the next. `||=` sets a value only the first
  # time, so this is where a game puts its starting state.
  args.state.hero.x ||= 100
  args.state.hero.direction ||= 1
  args.state.hero.started_at ||= Kernel.tick_count

  move_hero args.state.hero
  draw_hero args, args.state.hero

  # frame_index without repeat stops after one pass: here a one-off sparkle that plays
  # once at the start and then disappears (frame_index answers nil once it is over).
  sparkle = 0.frame_index(FRAME_COUNT, 15, false)
  if sparkle
    args.outputs.sprites << { x: 1100, y: 520, w: 64 + sparkle * 16, h: 64 + sparkle * 16,
                              r: 255, g: 230, b: 90, angle: sparkle * 22 }
  end

  args.outputs.background_color = [40, 120, 170]
  args.outputs.solids << { x: 0, y: 0, w: 1280, h: 300, r: 60, g: 150, b: 70 }
  args.outputs.labels << { x: 640, y: 680, text: "Animation with frame_index", size_enum: 4,
                           alignment_enum: 1, r: 255, g: 255, b: 255 }
end

def move_hero hero
  hero.x += 3 * hero.direction
  # Turn around at the edges of the screen.
  hero.direction = -1 if hero.x > 1280 - 150
  hero.direction = 1 if hero.x < 20
end

def draw_hero args, hero
  # start_tick.frame_index(count, hold_for, repeat) answers the frame to show now:
  # 0 for the first 8 ticks after the start, then 1, 2, 3, 0, 1, ...
  frame = hero.started_at.frame_index(FRAME_COUNT, HOLD_FOR, true)

  args.outputs.sprites << {
    x: hero.x, y: 300, w: 128, h: 128,
    path: "sprites/hero-sheet.png",
    # Cut the current frame out of the sheet (tile_x counts from the left edge).
    tile_x: frame * 32, tile_y: 0, tile_w: 32, tile_h: 32,
    # The frames face right; mirror them while walking left.
    flip_horizontally: hero.direction < 0
  }

  args.outputs.labels << { x: 20, y: 40, text: "frame #{frame}", r: 255, g: 255, b: 255 }
end
