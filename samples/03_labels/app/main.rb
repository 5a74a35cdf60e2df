# Labels and fonts: text on the screen.
#
# A label is drawn at a point. By default that point is the label's top-left corner;
# alignment_enum and vertical_alignment_enum move it.

def tick args
  args.outputs.background_color = [250, 245, 230]

  # size_enum makes text larger (positive) or smaller (negative) than the default size.
  [-2, 0, 2, 4, 8].each_with_index do |size, i|
    args.outputs.labels << { x: 40, y: 680 - i * 60, text: "size_enum #{size}", size_enum: size }
  end

  # alignment_enum: 0 left (the default), 1 centre, 2 right of x. The red line marks x.
  args.outputs.lines << { x: 900, y: 700, x2: 900, y2: 480, r: 220, g: 0, b: 0 }
  ["left", "centre", "right"].each_with_index do |name, i|
    args.outputs.labels << { x: 900, y: 680 - i * 60, text: name, size_enum: 2, alignment_enum: i }
  end

  # Colours are r, g, b and a (opacity), each 0 to 255.
  args.outputs.labels << { x: 40, y: 330, text: "Coloured text", size_enum: 6,
                           r: 30, g: 110, b: 200 }
  args.outputs.labels << { x: 440, y: 330, text: "Half transparent", size_enum: 6,
                           r: 30, g: 110, b: 200, a: 128 }

  # font names a TrueType file by its path. A game usually ships its own under fonts/;
  # "font.ttf" is the engine's default font, found beside the engine when the game has none.
  args.outputs.labels << { x: 40, y: 230, text: "font: \"font.ttf\"", size_enum: 3,
                           font: "font.ttf" }

  # Measuring text: calcstringbox answers [width, height] of a text at a size, which is
  # what centring a box around a label needs.
  text = "Boxed: #{Kernel.tick_count / 60} seconds"
  w, h = args.orvik.calcstringbox(text, 2)
  box = { x: 640 - w / 2 - 10, y: 100, w: w + 20, h: h + 20 }
  args.outputs.solids << box.merge(r: 255, g: 215, b: 0)
  args.outputs.borders << box.merge(r: 0, g: 0, b: 0)
  # vertical_alignment_enum 1 centres the text on y (0 puts y at the bottom, 2 at the top).
  args.outputs.labels << { x: 640, y: box[:y] + box[:h] / 2, text: text, size_enum: 2,
                           alignment_enum: 1, vertical_alignment_enum: 1 }
end
