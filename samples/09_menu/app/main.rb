# A menu placed with args.layout and animated with easing.
#
# args.layout divides the screen into 12 rows and 24 columns of cells (row 0 at the top).
# layout.rect(row:, col:, w:, h:) answers the rect of a span of cells, so positions are
# written in cells instead of pixels and stay lined up.
#
# Easing turns "how far through the animation" (0 to 1) into a curve: Easing.ease(start,
# now, duration, :curve) answers a value from 0 to 1.

ITEMS = ["New game", "Continue", "Options", "Quit"]
SLIDE_TICKS = 40 # how long a button takes to slide in

def tick args
  args.state.selected ||= 0
  args.state.chosen_at ||= nil
  buttons = layout_buttons args

  # Keyboard: up and down move the selection, enter chooses.
  kb = args.inputs.keyboard
  args.state.selected = (args.state.selected - 1) % ITEMS.length if kb.key_down.up
  args.state.selected = (args.state.selected + 1) % ITEMS.length if kb.key_down.down
  choose args if kb.key_down.enter

  # Mouse: the button under the pointer is selected; a click chooses it.
  buttons.each_with_index do |rect, i|
    next unless args.inputs.mouse.inside_rect?(rect)
    args.state.selected = i
    choose args if args.inputs.mouse.click
  end

  draw_menu args, buttons
  draw_panel args
end

# Each button slides in from the left, a few ticks after the one above it.
def layout_buttons args
  ITEMS.each_with_index.map do |_, i|
    rect = args.layout.rect(row: 3 + i * 2, col: 8, w: 8, h: 2)
    # :flip then :quad: the remaining distance shrinks quickly at first and then slowly.
    remaining = Easing.ease(i * 8, Kernel.tick_count, SLIDE_TICKS, :flip, :quad)
    rect.merge(x: rect[:x] - remaining * 900)
  end
end

def choose args
  args.state.chosen = ITEMS[args.state.selected]
  args.state.chosen_at = Kernel.tick_count
  args.audio[:choose] = { input: "sounds/blip.wav" }
end

def draw_menu args, buttons
  args.outputs.background_color = [24, 28, 48]
  title = args.layout.rect(row: 0, col: 0, w: 24, h: 2)
  args.outputs.labels << { x: title[:center_x], y: title[:center_y], text: "Layout and easing",
                           size_enum: 6, alignment_enum: 1, vertical_alignment_enum: 1,
                           r: 255, g: 255, b: 255 }
  buttons.each_with_index do |rect, i|
    selected = i == args.state.selected
    colour = selected ? { r: 250, g: 170, b: 40 } : { r: 70, g: 80, b: 120 }
    args.outputs.solids << rect.merge(colour)
    args.outputs.labels << { x: rect[:x] + rect[:w] / 2, y: rect[:y] + rect[:h] / 2,
                             text: ITEMS[i], size_enum: 2, alignment_enum: 1,
                             vertical_alignment_enum: 1, r: 255, g: 255, b: 255 }
  end
end

# After a choice, a panel grows out of the bottom of the screen with a bounce-like curve
# made of a Proc: any lambda from 0..1 to 0..1 works as an easing definition.
def draw_panel args
  return unless args.state.chosen_at
  overshoot = lambda { |x, _start, _duration| 1 - (1 - x) * (1 - x) * (1 + 2.5 * x) }
  grow = Easing.ease(args.state.chosen_at, Kernel.tick_count, 30, overshoot)
  panel = args.layout.rect(row: 11, col: 6, w: 12, h: 1)
  args.outputs.solids << panel.merge(h: panel[:h] * grow, r: 40, g: 160, b: 110)
  args.outputs.labels << { x: panel[:center_x], y: panel[:y] + 30, text: "You chose #{args.state.chosen}",
                           alignment_enum: 1, vertical_alignment_enum: 1, r: 255, g: 255, b: 255,
                           a: 255 * grow.clamp(0, 1) }
end
