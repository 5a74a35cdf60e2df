# Collisions and the quad tree.
#
# Three ways to ask "what touches what", from one pair to many rectangles:
#   a.intersect_rect?(b)                      one rect against one rect
#   geometry.find_collisions(rects)           every overlapping pair in one list
#   geometry.find_intersect_rect_quad_tree    one rect against many rects that never move
# Rects are anything with x, y, w, h: Hashes here.

def tick args
  setup args unless args.state.ready

  # The probe circles the screen by itself; the mouse takes over once it moves.
  t = Kernel.tick_count / 60.0
  probe = args.state.probe
  if args.inputs.mouse.moved || args.state.mouse_driven
    args.state.mouse_driven = true
    probe.x, probe.y = args.inputs.mouse.x - 30, args.inputs.mouse.y - 30
  else
    probe.x = 610 + Math.cos(t) * 450
    probe.y = 330 + Math.sin(t * 1.3) * 250
  end

  # The rocks never move, so they went into a quad tree once (in setup). Asking the tree
  # costs a few comparisons instead of one per rock.
  hit_rock = args.geometry.find_intersect_rect_quad_tree(probe, args.state.rock_tree)

  # Coins bounce around; find_collisions answers a Hash from each coin that overlaps
  # another coin to one coin it overlaps.
  args.state.coins.each do |c|
    c.x += c.dx
    c.y += c.dy
    c.dx = -c.dx if c.x < 0 || c.x > 1264
    c.dy = -c.dy if c.y < 0 || c.y > 704
  end
  touching = args.geometry.find_collisions(args.state.coins)

  # One rect against one rect: the probe collects the coins it touches.
  caught = args.state.coins.select { |c| probe.intersect_rect?(c) }
  args.state.score += caught.length
  args.state.coins -= caught

  args.outputs.background_color = [25, 25, 35]
  args.state.rocks.each do |r|
    colour = r == hit_rock ? { r: 255, g: 60, b: 60 } : { r: 110, g: 110, b: 120 }
    args.outputs.solids << r.merge(colour)
  end
  args.state.coins.each do |c|
    # A coin touching another is tinted blue.
    tint = touching[c] ? { r: 120, g: 160, b: 255 } : {}
    args.outputs.sprites << c.merge(path: "sprites/coin.png").merge(tint)
  end
  args.outputs.borders << probe.merge(r: 255, g: 255, b: 255)
  args.outputs.labels << { x: 20, y: 700, text: "Coins caught: #{args.state.score}   " \
                           "Rock under the probe: #{hit_rock ? 'yes' : 'no'}", r: 255, g: 255, b: 255 }
end

def setup args
  # 160 rocks in a loose grid, every third one left out.
  rocks = []
  16.times do |col|
    10.times do |row|
      next if (col + row) % 3 == 0
      rocks << { x: 40 + col * 76, y: 40 + row * 64, w: 24, h: 24 }
    end
  end
  args.state.rocks = rocks
  args.state.rock_tree = args.geometry.create_quad_tree(rocks)

  # 40 coins with speeds from a fixed pattern (no randomness, so every run is the same).
  args.state.coins = (0...40).map do |i|
    { x: (i * 97) % 1200 + 20, y: (i * 53) % 640 + 20, w: 16, h: 16,
      dx: (i % 5) - 2 + 0.5, dy: (i % 3) - 1 + 0.5 }
  end
  args.state.probe = { x: 0, y: 0, w: 60, h: 60 }
  args.state.score = 0
  args.state.ready = true
end
