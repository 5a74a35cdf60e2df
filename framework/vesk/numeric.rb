class Numeric
  include ValueType

  alias_method :gt, :>
  alias_method :above?, :>
  alias_method :right_of?, :>
  alias_method :lt, :<
  alias_method :below?, :<
  alias_method :left_of?, :<
  alias_method :gte, :>=
  alias_method :lte, :<=

  def self.clamp(n, min, max)
    n.clamp(min, max)
  end

  def self.from_left(n)
    n.from_left
  end

  def self.from_right(n)
    n.from_right
  end

  def self.from_top(n)
    n.from_top
  end

  def self.from_bottom(n)
    n.from_bottom
  end

  # Ticks in this many seconds, at sixty ticks a second.
  def seconds
    self * 60
  end

  def half
    self / 2.0
  end

  def third
    self / 3.0
  end

  def quarter
    self / 4.0
  end

  def fdiv(n)
    self / n.to_f
  end

  # Division truncated toward zero, unlike Integer#/ which floors.
  def idiv(n)
    (self / n.to_f).to_i
  end

  def mod(n)
    self % n
  end

  def remainder_of_divide(n)
    self % n
  end

  def zmod?(n)
    (self % n) == 0
  end

  def mod_zero?(*ns)
    ns.any? { |n| (self % n) == 0 }
  end

  def multiply(n)
    self * n
  end

  def mult(n)
    self * n
  end

  def fmult(n)
    self * n.to_f
  end

  def imult(n)
    (self * n).to_i
  end

  def add(i)
    self + i
  end

  def plus(i)
    self + i
  end

  def subtract(i)
    self - i
  end

  def minus(i)
    self - i
  end

  def shift_right(i)
    self + i
  end

  def shift_up(i)
    self + i
  end

  def shift_left(i)
    shift_right(-i)
  end

  def shift_down(i)
    shift_up(-i)
  end

  def lesser(other)
    other < self ? other : self
  end

  def greater(other)
    other > self ? other : self
  end

  def cap(i)
    self > i ? i : self
  end

  def cap_min_max(min, max)
    return min if self < min
    return max if self > max
    self
  end

  def clamp(*opts)
    min = opts[0]
    max = opts[1]
    return min if min && self < min
    return max if max && self > max
    self
  end

  # Wraps into the inclusive range [min, max].
  def clamp_wrap(min, max)
    min, max = max, min if min > max
    min + (self - min) % (max - min + 1)
  end

  def to_byte
    clamp(0, 255).to_i
  end

  def percentage_of(n)
    (self / n.to_f).clamp(0, 1)
  end

  def mid?(l, r)
    low, high = l < r ? [l, r] : [r, l]
    self >= low && self <= high
  end

  def towards(target, magnitude)
    return target if self == target
    return target if (target - self).abs <= magnitude
    target > self ? self + magnitude : self - magnitude
  end

  def elapsed_time(tick_count_override = nil)
    (tick_count_override || Kernel.tick_count) - self
  end

  def elapsed_time_percent(duration)
    elapsed_time.percentage_of(duration)
  end

  def new?
    elapsed_time == 0
  end

  def elapsed?(offset = 0, tick_count_override = Kernel.tick_count)
    self + offset < tick_count_override
  end

  # The frame of a sprite animation started at this tick: count frames, each held for
  # hold_for ticks, optionally repeating; nil before the start and after a single run.
  def frame_index(*opts)
    begin
      if opts.length == 1 && opts[0].is_a?(Hash)
        o = opts[0]
        count = o[:count]
        hold_for = o[:hold_for]
        repeat = o[:repeat]
        tick_count_override = o[:tick_count_override]
      else
        count, hold_for, repeat, tick_count_override = opts
      end
      now = tick_count_override || Kernel.tick_count
      return nil if now < self
      length = hold_for * count
      return nil if !repeat && self + length <= now
      (now - self).idiv(hold_for) % count
    rescue Exception => e
      raise "* ERROR:\n#{opts}\n#{e}\n"
    end
  end

  def ease(duration, *definitions)
    ease_extended(Kernel.tick_count, duration, Numeric.__easing__.initial_value(*definitions),
                  Numeric.__easing__.final_value(*definitions), *definitions)
  end

  def global_ease(duration, *definitions)
    ease_extended(Kernel.global_tick_count, duration, Numeric.__easing__.initial_value(*definitions),
                  Numeric.__easing__.final_value(*definitions), *definitions)
  end

  def ease_extended(tick_count_override, duration, default_before, default_after, *definitions)
    Numeric.__easing__.ease_extended(self, tick_count_override, self + duration, default_before,
                                     default_after, *definitions)
  end

  def ease_spline(duration, spline)
    ease_spline_extended(Kernel.tick_count, duration, spline)
  end

  def global_ease_spline(duration, spline)
    ease_spline_extended(Kernel.global_tick_count, duration, spline)
  end

  def ease_spline_extended(tick_count_override, duration, spline)
    Numeric.__easing__.ease_spline_extended(self, tick_count_override, self + duration, spline)
  end

  def self.__easing__
    unless Object.const_defined?(:Orvik) && Orvik.const_defined?(:Easing)
      raise "* ERROR:\nEasing is not available: the Orvik::Easing module is not part of this build.\n\n"
    end
    Orvik::Easing
  end

  def to_radians
    self * Math::PI / 180
  end

  def to_degrees
    self / (Math::PI / 180)
  end

  def vector_x(max_value = 1)
    max_value * Math.cos(to_radians)
  end

  def vector_y(max_value = 1)
    max_value * Math.sin(to_radians)
  end

  def x_vector(max_value = 1)
    vector_x(max_value)
  end

  def y_vector(max_value = 1)
    vector_y(max_value)
  end

  def to_vector(max_value = 1)
    { x: vector_x(max_value), y: vector_y(max_value) }
  end

  def vector(max_value = 1)
    unless Numeric.instance_variable_get(:@vector_deprecation_logged)
      Numeric.instance_variable_set(:@vector_deprecation_logged, true)
      Kernel.__framework_log__(:puts_important,
                               "* WARNGING: ~Numeric#vector~ is deprecated. Use ~Numeric#to_vector~.\n" \
                               "** ~Numeric#to_vector~ answers a Hash with the keys ~:x~ and ~:y~.\n" \
                               "** This message is shown once.\n")
    end
    [vector_x(max_value), vector_y(max_value)]
  end

  def to_square(x, y, anchor_x = 0.5, anchor_y = nil)
    unless Object.const_defined?(:Orvik) && Orvik.const_defined?(:Geometry)
      raise "* ERROR:\nto_square needs the Orvik::Geometry module, which is not part of this build.\n\n"
    end
    Orvik::Geometry.to_square(self, x, y, anchor_x, anchor_y)
  end

  def randomize(*definitions)
    result = self
    result = result.rand_sign if definitions.include?(:sign)
    if definitions.include?(:ratio)
      result = result.rand_ratio
    elsif definitions.include?(:int)
      result = rand(result)
    end
    result
  end

  def rand_sign
    rand > 0.5 ? -self : self
  end

  def rand_ratio
    self * rand
  end

  def numbers
    (0..self).to_a
  end

  def combinations(other_int)
    numbers.product(other_int.numbers)
  end

  def map
    raise Numeric.__block_required__(:map) unless block_given?
    result = []
    to_i.times { |i| result << yield(i) }
    result
  end

  def each
    raise Numeric.__block_required__(:each) unless block_given?
    to_i.times { |i| yield i }
    self
  end

  def times_with_index
    raise Numeric.__block_required__(:times_with_index) unless block_given?
    to_i.times { |i| yield i }
    self
  end

  def each_with_index
    raise Numeric.__block_required__(:each_with_index) unless block_given?
    to_i.times { |i| yield i }
    self
  end

  def map_with_index
    raise Numeric.__block_required__(:map_with_index) unless block_given?
    result = []
    to_i.times { |i| result << yield(i) }
    result
  end

  def self.__block_required__(name)
    "* ERROR:\nA block is required for Numeric##{name}.\n\n"
  end

  def map_with_ys(ys)
    result = []
    to_i.times do |x|
      ys.to_i.times { |y| result << yield(x, y) }
    end
    result
  end

  def zero?
    self == 0
  end

  def zero
    0
  end

  def one
    1
  end

  def two
    2
  end

  def five
    5
  end

  def ten
    10
  end

  def from_left
    grid = Numeric.__grid__
    grid ? grid.left + self : self
  end

  def from_right
    grid = Numeric.__grid__
    grid ? grid.right - self : 1280 - self
  end

  def from_top
    grid = Numeric.__grid__
    grid ? grid.top - self : 720 - self
  end

  def from_bottom
    grid = Numeric.__grid__
    grid ? grid.bottom + self : self
  end

  def self.__grid__
    return nil unless $orvik && $orvik.respond_to?(:args)
    args = $orvik.args
    args ? args.grid : nil
  end

  def to_layout_row(opts = {})
    Numeric.__layout__.rect(row: self, col: opts[:col] || 0, w: opts[:w] || 0, h: opts[:h] || 0)[:y]
  end

  def to_layout_col(opts = {})
    Numeric.__layout__.rect(row: opts[:row] || 0, col: self, w: opts[:w] || 0, h: opts[:h] || 0)[:x]
  end

  def to_layout_w
    Numeric.__layout__.rect(row: 0, col: 0, w: self, h: 1)[:w]
  end

  def to_layout_h
    Numeric.__layout__.rect(row: 0, col: 0, w: 1, h: self)[:h]
  end

  def to_layout_row_from_bottom(opts = {})
    (Numeric.__layout__.row_max_index - self).to_layout_row(opts)
  end

  def to_layout_col_from_right(opts = {})
    (Numeric.__layout__.col_max_index - self).to_layout_col(opts)
  end

  def self.__layout__
    raise "* ERROR:\nThe layout helpers need $layout, which is not set yet.\n\n" unless $layout
    $layout
  end

  def serialize
    self
  end

  def __raise_arithmetic_exception__(other, m, e)
    raise "* ERROR:\n" \
          "Attempted to invoke :#{m} on #{self} with the right hand argument of:\n" \
          "\n" \
          "#{other}\n" \
          "\n" \
          "The object above is not a Numeric.\n" \
          "\n" \
          "#{e}\n"
  end
end

# Both number classes explain a non-number on the right of an operator. Numbers on both
# sides never reach these methods: the interpreter adds them inline.
[Integer, Float].each do |klass|
  klass.class_eval do
    [:+, :-, :*, :/].each do |op|
      original = "__numeric_original_#{{ :+ => 'add', :- => 'sub', :* => 'mul', :/ => 'div' }[op]}__".to_sym
      alias_method original, op unless method_defined?(original)
      define_method(op) do |other|
        begin
          send(original, other)
        rescue StandardError => e
          raise e if other.is_a?(Numeric)
          __raise_arithmetic_exception__(other, op, e)
        end
      end
    end
  end
end

# Integer and Float share the sign, formatting, flooring and degree/radian trigonometry;
# only Integer has tan.
[Integer, Float].each do |klass|
  klass.class_eval do
    def sign
      self > 0 ? 1 : (self < 0 ? -1 : 0)
    end

    def to_sf
      format("%.2f", self)
    end

    def ifloor(int)
      idiv(int.to_i) * int.to_i
    end

    def sin
      Math.sin(to_radians)
    end

    def cos
      Math.cos(to_radians)
    end

    def sin_d
      Math.sin(to_radians)
    end

    def cos_d
      Math.cos(to_radians)
    end

    def sin_r
      Math.sin(self)
    end

    def cos_r
      Math.cos(self)
    end
  end
end

class Integer
  def tan
    Math.tan(to_radians)
  end

  def tan_d
    Math.tan(to_radians)
  end

  def tan_r
    Math.tan(self)
  end

  def even?
    self % 2 == 0
  end

  def odd?
    self % 2 != 0
  end

  def pos?
    sign > 0
  end

  def neg?
    sign < 0
  end

  def round(*_args)
    self
  end

  def nan?
    false
  end

  def center(other)
    (self - other).abs.fdiv(2)
  end
end

class Float
  def serialize
    self
  end

  def replace_infinity(scalar)
    return self if !scalar || finite?
    self < 0 ? -scalar : scalar
  end
end
