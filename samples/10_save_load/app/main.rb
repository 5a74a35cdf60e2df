# Save and load: a garden that is still there the next time the game starts.
#
# Two ways to keep things between runs:
#   args.orvik.write_file(name, text) and read_file(name)    a small value of your own
#   args.orvik.serialize_state(name, args.state) and         the whole of args.state
#   args.orvik.load_state(name)
# While you develop, files go into the game's folder; a production build keeps them in the
# player's own folder instead.

SAVE_FILE = "garden.txt"

def tick args
  # On the first tick, load the garden saved by an earlier run. When there is no save file
  # (or it is damaged), load_state leaves the fresh state alone and answers nil.
  if Kernel.tick_count == 0 && args.orvik.read_file(SAVE_FILE)
    args.orvik.load_state SAVE_FILE
  end
  args.state.flowers ||= []
  # A small value in a file of its own: the most flowers any run has grown.
  args.state.best ||= (args.orvik.read_file("best.txt") || "0").to_i

  plant args
  draw args
end

def plant args
  garden = args.state
  new_flower = nil
  # A click plants a flower where it lands; and one sprouts by itself every second.
  if args.inputs.mouse.click
    new_flower = { x: args.inputs.mouse.click.x, y: args.inputs.mouse.click.y }
  elsif Kernel.tick_count % 60 == 0
    n = garden.flowers.length
    new_flower = { x: 80 + (n * 263) % 1120, y: 80 + (n * 151) % 480 }
  end
  # R starts over.
  garden.flowers = [] if args.inputs.keyboard.key_down.r
  return unless new_flower

  garden.flowers << new_flower.merge(planted_at: Kernel.tick_count, colour: garden.flowers.length % 3)

  # Save after every change: the file always holds the latest garden.
  args.orvik.serialize_state SAVE_FILE, args.state
  if garden.flowers.length > garden.best
    garden.best = garden.flowers.length
    args.orvik.write_file "best.txt", garden.best.to_s
  end
end

COLOURS = [{ r: 240, g: 80, b: 120 }, { r: 250, g: 200, b: 60 }, { r: 150, g: 110, b: 240 }]

def draw args
  args.outputs.background_color = [70, 130, 60]
  args.state.flowers.each do |f|
    # A flower grows for two seconds after it is planted.
    size = 8 + 24 * ((Kernel.tick_count - f[:planted_at]) / 120.0).clamp(0, 1)
    args.outputs.solids << { x: f[:x] - 2, y: f[:y] - 30, w: 4, h: 30, r: 30, g: 90, b: 30 }
    args.outputs.solids << { x: f[:x] - size / 2, y: f[:y] - size / 2, w: size, h: size }
                             .merge(COLOURS[f[:colour]])
  end
  args.outputs.labels << { x: 20, y: 700, r: 255, g: 255, b: 255,
                           text: "#{args.state.flowers.length} flowers (best ever: #{args.state.best}). " \
                                 "Click to plant, R to start over; the garden is saved in #{SAVE_FILE}." }
end
