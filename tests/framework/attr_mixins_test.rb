# The attribute mixins that let a game's own classes act as primitives and reach args.

class AttrTestSprite
  attr_sprite

  def initialize(x, y, w, h)
    @x = x
    @y = y
    @w = w
    @h = h
  end
end

class AttrTestLine
  include AttrLine
end

class AttrTestBox
  include AttrRect

  def x
    10
  end

  def y
    20
  end

  def w
    3
  end

  def h
    4
  end
end

class AttrTestActor
  attr_orvik
end

def test_attr_sprite_accessors_and_edges(args, assert)
  s = AttrTestSprite.new(1, 2, 30, 40)
  assert.equal! s.primitive_marker, :sprite
  assert.true! s.sprite.equal?(s)
  assert.equal! [s.left, s.x1, s.bottom, s.y1, s.right, s.top], [1, 1, 2, 2, 31, 42]
  s.x1 = 5
  s.y1 = 6
  s.path = "sprites/a.png"
  s.source_x3 = 7
  assert.equal! [s.x, s.y, s.path, s.source_x3], [5, 6, "sprites/a.png", 7]
  assert.true! AttrTestSprite.include?(AttrRect)
end

def test_attr_rect_falls_back_to_methods(args, assert)
  box = AttrTestBox.new
  assert.equal! [box.left, box.bottom, box.right, box.top], [10, 20, 13, 24]
end

def test_attr_line_aliases(args, assert)
  line = AttrTestLine.new
  line.x1 = 3
  line.y1 = 4
  line.x2 = 5
  assert.equal! [line.x, line.y, line.x1, line.y1, line.x2], [3, 4, 3, 4, 5]
  assert.equal! line.primitive_marker, :line
  assert.true! line.line.equal?(line)
end

def test_attr_orvik_reaches_args(args, assert)
  actor = AttrTestActor.new
  actor.args = args
  assert.true! actor.state.equal?(args.state)
  assert.true! actor.grid.equal?(args.grid)
  assert.true! actor.temp_state.equal?(args.temp_state)
  assert.true! actor.events.equal?(args.events)
  e = actor.new_entity(:spark, power: 2) { |x| x.life = 1 }
  assert.equal! [e.entity_type, e.power, e.life], [:spark, 2, 1]
  Orvik::Entity.strict_entities.clear
  strict = actor.new_entity_strict(:ember, heat: 3)
  assert.equal! strict.heat, 3
end

def test_attr_called_on_an_instance_includes_into_its_class(args, assert)
  klass = Class.new
  instance = klass.new
  instance.attr_line
  assert.true! klass.include?(AttrLine)
  assert.equal! instance.primitive_marker, :line
end
