# Rect edges for a game's own class, read from instance variables when set and from
# the accessor methods otherwise.
module AttrRect
  include Orvik::Geometry if Object.const_defined?(:Orvik) && Orvik.const_defined?(:Geometry)

  def left
    @x || x
  end

  def x1
    @x || x
  end

  def bottom
    @y || y
  end

  def y1
    @y || y
  end

  def right
    (@x || x) + (@w || w)
  end

  def top
    (@y || y) + (@h || h)
  end
end

# Makes an object of a game's class drawable as a sprite: push it into any output
# collection and the host packs it from these accessors.
module AttrSprite
  include AttrRect

  attr_accessor :x, :y, :w, :h, :path, :angle, :a, :r, :g, :b, :tile_x, :tile_y, :tile_w, :tile_h,
                :flip_horizontally, :flip_vertically, :angle_anchor_x, :angle_anchor_y, :id,
                :angle_x, :angle_y, :z, :source_x, :source_y, :source_w, :source_h,
                :blendmode_enum, :source_x2, :source_y2, :source_x3, :source_y3, :x2, :y2, :x3, :y3

  def primitive_marker
    :sprite
  end

  def sprite
    self
  end

  def x1=(value)
    self.x = value
  end

  def y1=(value)
    self.y = value
  end
end

# Makes an object of a game's class drawable as a line.
module AttrLine
  attr_accessor :x, :y, :x2, :y2, :w, :h, :r, :g, :b, :a, :blendmode_enum

  def primitive_marker
    :line
  end

  def line
    self
  end

  def x1
    x
  end

  def y1
    y
  end

  def x1=(value)
    self.x = value
  end

  def y1=(value)
    self.y = value
  end
end
