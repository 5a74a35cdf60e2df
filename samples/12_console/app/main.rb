# The developer console: a Ruby prompt inside the running game.
#
# Press ` (the key below Escape) to open or close it. Type Ruby and press Enter: it runs
# inside the game, between two ticks, and the console shows the answer. $args is the
# game's args, so anything in the state can be read or changed while the game runs:
#
#   $args.state.gravity = 0.05       balls float up
#   spawn 50                         one of the methods below, made for the console
#   set_gravity -1                   another
#   $args.state.balls.clear
#
# The up and down arrows walk through earlier commands (kept between runs), Tab completes
# names, and puts in the game's code prints into the console's log.

def tick args
  args.state.gravity ||= -0.3
  args.state.balls ||= []

  # On the first tick, put a command into the prompt and open the console, so it is ready
  # to run with Enter. A game can prepare commands like this for whoever tests it.
  args.orvik.console.set_command "spawn 20" if Kernel.tick_count == 1

  args.state.balls.each do |b|
    b[:dy] += args.state.gravity
    b[:x] += b[:dx]
    b[:y] += b[:dy]
    b[:dx] = -b[:dx] if b[:x] < 0 || b[:x] > 1260
    if b[:y] < 0
      b[:y] = 0
      b[:dy] = -b[:dy] * 0.9 # bounce, losing a little height each time
    end
  end

  args.outputs.background_color = [235, 240, 250]
  args.state.balls.each do |b|
    args.outputs.solids << { x: b[:x], y: b[:y], w: 20, h: 20, r: 230, g: 90, b: 50 }
  end
  args.outputs.labels << { x: 640, y: 100, alignment_enum: 1, size_enum: 2,
                           text: "#{args.state.balls.length} balls. Press ` and type: spawn 20" }
end

# Methods defined at the top level can be called from the console by name. What they
# answer is shown there.
def spawn count
  count.times do |i|
    $args.state.balls << { x: 40 + (i * 97) % 1180, y: 400 + (i * 31) % 300,
                           dx: (i % 7) - 3, dy: 0 }
  end
  "#{$args.state.balls.length} balls now"
end

# A name of its own: a top-level method named like a state property (gravity) would be
# found before the property, and args.state.gravity would call it.
def set_gravity value
  $args.state.gravity = value
end
