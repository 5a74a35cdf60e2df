# Camera and scrolling: a world larger than the screen.
#
# Everything keeps its position in world coordinates. The camera is a point in the
# world; drawing subtracts it, so the screen shows the part of the world around it.

WORLD_W = 4000
WORLD_H = 1500

def tick args
  args.state.ship ||= { x: 200, y: 400, w: 48, h: 48, angle: -70 }
  args.state.camera ||= { x: 0, y: 0 }
  # Coins scattered over the world, from a fixed pattern.
  args.state.coins ||= (0...60).map { |i| { x: (i * 677) % WORLD_W, y: (i * 389) % WORLD_H, w: 24, h: 24 } }

  steer args.inputs, args.state.ship
  follow args.state.camera, args.state.ship

  cam = args.state.camera
  args.outputs.background_color = [8, 8, 24]

  # Parallax: far stars move at a fraction of the camera's speed, which looks like depth.
  # (% wraps them around, so 80 stars are enough for any distance.)
  80.times do |i|
    depth = 0.2 + (i % 3) * 0.2
    x = ((i * 211) - cam[:x] * depth) % 1280
    y = ((i * 137) - cam[:y] * depth) % 720
    args.outputs.solids << { x: x, y: y, w: 3, h: 3, r: 200, g: 200, b: 255 }
  end

  # The world's edges and the coins, shifted by the camera.
  args.outputs.borders << { x: -cam[:x], y: -cam[:y], w: WORLD_W, h: WORLD_H, r: 255, g: 80, b: 80 }
  args.state.coins.each do |c|
    args.outputs.sprites << to_screen(c, cam).merge(path: "sprites/coin.png")
  end
  ship = args.state.ship
  args.outputs.sprites << to_screen(ship, cam).merge(path: "sprites/ship.png", angle: ship[:angle])

  args.outputs.labels << { x: 20, y: 700, r: 255, g: 255, b: 255,
                           text: "Left/right turn, up thrusts. Ship at #{ship[:x].to_i}, #{ship[:y].to_i} in a #{WORLD_W}x#{WORLD_H} world" }
end

# The ship always flies forward; the arrows turn it, up flies faster.
def steer inputs, ship
  ship[:angle] -= inputs.left_right * 3
  speed = inputs.up_down > 0 ? 9 : 5
  # angle 0 points up (the image's nose), so the direction is the angle plus 90 degrees.
  radians = (ship[:angle] + 90) * Math::PI / 180
  ship[:x] = (ship[:x] + Math.cos(radians) * speed).clamp(0, WORLD_W - ship[:w])
  ship[:y] = (ship[:y] + Math.sin(radians) * speed).clamp(0, WORLD_H - ship[:h])
  # Turn back from the edges, so the ship keeps flying when nobody steers.
  ship[:angle] += 4 if ship[:x] <= 0 || ship[:x] >= WORLD_W - ship[:w] ||
                       ship[:y] <= 0 || ship[:y] >= WORLD_H - ship[:h]
end

# The camera moves a tenth of the way towards centring the ship each tick, which smooths
# its motion, and stops at the world's edges so nothing outside the world is shown.
def follow camera, ship
  target_x = ship[:x] + ship[:w] / 2 - 640
  target_y = ship[:y] + ship[:h] / 2 - 360
  camera[:x] += (target_x - camera[:x]) * 0.1
  camera[:y] += (target_y - camera[:y]) * 0.1
  camera[:x] = camera[:x].clamp(0, WORLD_W - 1280)
  camera[:y] = camera[:y].clamp(0, WORLD_H - 720)
end

# A world rect as a screen rect.
def to_screen rect, camera
  rect.merge(x: rect[:x] - camera[:x], y: rect[:y] - camera[:y])
end
