# Sprites and sprite sheets.
#
# A sprite is an image drawn at a rectangle of the 1280x720 canvas. The origin (0, 0) is
# the bottom-left corner and y grows upwards. Images are PNG files inside the game folder,
# named by their path relative to it ("sprites/ship.png").

def tick args
  args.outputs.background_color = [20, 24, 40]

  # The smallest sprite: where, how big, which file. The 32x32 image is stretched to 64x64.
  args.outputs.sprites << { x: 100, y: 500, w: 64, h: 64, path: "sprites/ship.png" }

  # angle turns the sprite around its centre (degrees, counter-clockwise). Kernel.tick_count
  # counts the game's ticks, 60 a second, so this ship turns once every six seconds.
  args.outputs.sprites << { x: 250, y: 500, w: 64, h: 64, path: "sprites/ship.png",
                            angle: Kernel.tick_count }

  # r, g, b tint the image (255 keeps a channel as drawn); a is the opacity.
  args.outputs.sprites << { x: 400, y: 500, w: 64, h: 64, path: "sprites/ship.png",
                            r: 255, g: 80, b: 80 }
  args.outputs.sprites << { x: 550, y: 500, w: 64, h: 64, path: "sprites/ship.png", a: 96 }

  # flip_vertically mirrors the image top to bottom.
  args.outputs.sprites << { x: 700, y: 500, w: 64, h: 64, path: "sprites/ship.png",
                            flip_vertically: true }

  # A sprite without a path is drawn with "pixel", a white square, so it becomes a
  # rectangle of the tint's colour.
  args.outputs.sprites << { x: 850, y: 500, w: 64, h: 64, r: 60, g: 200, b: 90 }

  # A sprite sheet holds several pictures in one file. hero-sheet.png is 128x32: four
  # frames of 32x32 side by side. tile_x, tile_y, tile_w and tile_h cut one of them out;
  # tile_x/tile_y count from the image's top-left corner.
  4.times do |frame|
    args.outputs.sprites << { x: 100 + frame * 150, y: 250, w: 96, h: 96,
                              path: "sprites/hero-sheet.png",
                              tile_x: frame * 32, tile_y: 0, tile_w: 32, tile_h: 32 }
  end

  # The whole sheet, for comparison.
  args.outputs.sprites << { x: 700, y: 250, w: 384, h: 96, path: "sprites/hero-sheet.png" }

  # A sprite can also be an Array: [x, y, w, h, path, angle, a, r, g, b]. Hashes read
  # better and are faster to draw, so the samples use Hashes.
  args.outputs.sprites << [1000, 500, 64, 64, "sprites/ship.png", 180]

  args.outputs.labels << { x: 640, y: 680, text: "Sprites and sprite sheets", size_enum: 4,
                           alignment_enum: 1, r: 255, g: 255, b: 255 }
  args.outputs.labels << { x: 640, y: 120, text: "Each frame of the sheet is cut out with tile_x, tile_y, tile_w, tile_h",
                           alignment_enum: 1, r: 200, g: 200, b: 200 }
end
