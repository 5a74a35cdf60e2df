# Hashes double as rects and primitives: the readers below fall back through the keys
# a rect can be given by, and unknown keys become singleton readers on first use.
class Hash
  include Orvik::Geometry if Orvik.const_defined?(:Geometry)

  def self.pretty_format(hash, char = " ")
    hash.pretty_format(char)
  end

  def x
    return self[:x] if key?(:x)
    return self[:x1] if key?(:x1)
    rect = self[:rect]
    return rect.x if rect
    point = self[:point]
    return point.x if point
    nil
  end

  def y
    return self[:y] if key?(:y)
    return self[:y1] if key?(:y1)
    rect = self[:rect]
    return rect.y if rect
    point = self[:point]
    return point.y if point
    nil
  end

  def x1
    key?(:x1) ? self[:x1] : self[:x]
  end

  def y1
    key?(:y1) ? self[:y1] : self[:y]
  end

  def w
    value = self[:w]
    return value if value
    rect = self[:rect]
    rect ? rect.w : nil
  end

  def h
    value = self[:h]
    return value if value
    rect = self[:rect]
    rect ? rect.h : nil
  end

  def left
    key?(:left) ? self[:left] : self[:x]
  end

  def bottom
    key?(:bottom) ? self[:bottom] : self[:y]
  end

  def right
    key?(:right) ? self[:right] : x + w
  end

  def top
    key?(:top) ? self[:top] : y + h
  end

  [[:r, 0], [:g, 1], [:b, 2], [:a, 3]].each do |name, index|
    define_method(name) do
      return self[name] if key?(name)
      colour = self[:rgba] || self[:rgb]
      return nil unless colour
      if colour.is_a?(Array) && !colour.primitive_marker
        colour[index]
      else
        Kernel.__dispatch__(colour, name)
      end
    end
  end

  PLAIN_KEY_READERS = [:dx, :dy, :x2, :y2, :text, :size_enum, :alignment_enum, :vertical_alignment_enum,
                       :pos, :z, :font, :tile_x, :tile_y, :tile_w, :tile_h, :source_x, :source_y,
                       :source_w, :source_h, :flip_horizontally, :flip_vertically, :angle_anchor_x,
                       :angle_anchor_y, :angle, :angle_x, :angle_y, :blendmode_enum, :at, :path, :s,
                       :id, :area, :hypotenuse].freeze

  PLAIN_KEY_READERS.each do |name|
    define_method(name) { self[name] }
  end

  (PLAIN_KEY_READERS + [:x, :y, :w, :h, :left, :bottom, :right, :top, :r, :g, :b, :a, :x3, :y3]).each do |name|
    define_method("#{name}=") { |value| self[name] = value }
  end

  def x1=(value)
    self[:x] = value
  end

  def y1=(value)
    self[:y] = value
  end

  def rect
    key?(:rect) ? self[:rect] : self
  end

  def primitive_marker
    return self[:primitive_marker] if key?(:primitive_marker)
    return :label if key?(:text)
    return :sprite if key?(:path)
    return :solid if key?(:x3)
    return :line if key?(:x2)
    nil
  end

  [:label, :solid, :border, :line, :sprite].each do |kind|
    define_method("to_#{kind}") do |opts = nil|
      copy = __interpreter_merge__(primitive_marker: kind)
      opts ? copy.merge!(opts) : copy
    end

    define_method("#{kind}!") do |opts = nil|
      self[:primitive_marker] = kind
      merge!(opts) if opts
      self
    end
  end

  def shift_rect(dx, dy)
    __interpreter_merge__(x: (x || 0) + dx, y: (y || 0) + dy)
  end

  def rect_shift_right(dx)
    shift_rect(dx, 0)
  end

  def rect_shift_up(dy)
    shift_rect(0, dy)
  end

  def anchor_rect(x_perc, y_perc)
    shift_rect(-w * x_perc, -h * y_perc)
  end

  alias_method :__interpreter_merge__, :merge unless method_defined?(:__interpreter_merge__)
  alias_method :__interpreter_merge_bang__, :merge! unless method_defined?(:__interpreter_merge_bang__)

  def merge(*others, &block)
    __interpreter_merge__(*others.map { |o| o.is_a?(Hash) ? o : o.as_hash }, &block)
  end

  def merge!(*others, &block)
    __interpreter_merge_bang__(*others.map { |o| o.is_a?(Hash) ? o : o.as_hash }, &block)
  end

  def <<(other)
    merge!(other)
  end

  def >>(other)
    other.merge!(self)
    other
  end

  def into(other)
    return other.merge(self) if other.is_a?(Hash)
    super
  end

  def associate(hash = nil)
    result = to_hash.merge(hash || {})
    block_given? ? yield(result) : result
  end

  # Index loops rather than blocks here and in pretty_format: both recurse, and deep
  # recursion through blocks of the interpreter's native iterators has corrupted its
  # stack under the frame loop.
  def copy
    result = {}
    ks = keys
    i = 0
    while i < ks.length
      v = self[ks[i]]
      result[ks[i]] = v.is_a?(Hash) || v.is_a?(Array) ? v.copy : v
      i += 1
    end
    result
  end

  def to_hash
    self
  end

  def as_hash
    self
  end

  def serialize
    self
  end

  def new_entity(entity_type, &block)
    Orvik::Entity.new_entity(entity_type, self, block)
  end

  def new_entity_strict(entity_type, &block)
    Orvik::Entity.new_entity_strict(entity_type, self, block)
  end

  def pretty_format(char = " ")
    pairs = []
    ks = keys
    i = 0
    while i < ks.length
      key_text = __pretty_key__(ks[i])
      value_text = __pretty_value__(self[ks[i]], char).indent_lines(key_text.length + 4, char)
      pairs << "#{char}#{char}#{key_text} => #{value_text}"
      i += 1
    end
    "{\n" + pairs.join(",\n").indent_lines(2, char) + "\n}"
  end

  def method_missing(name, *args, &block)
    text = name.to_s
    if text.end_with?("?") || args.length > 1 || (text.end_with?("=") && args.empty?)
      return super
    end

    if text.end_with?("=")
      key = text[0..-2].to_sym
      define_singleton_method(name) { |value| self[key] = value }
      return send(name, args[0])
    end

    key = (text.end_with?("_") ? text[0..-2] : text).to_sym
    define_singleton_method(name) { self[key] }
    send(name)
  end

  private

  def __pretty_key__(k)
    case k
    when Symbol then ":#{k}"
    when String then "\"#{k}\""
    else k.to_s
    end
  end

  def __pretty_value__(v, char)
    case v
    when Symbol then ":#{v}"
    when String then "\"#{v}\""
    when nil then "nil"
    when Hash then v.pretty_format(char)
    else v.to_s
    end
  end
end
