class Array
  def self.reject_nil(array)
    array.reject_nil
  end

  def self.reject_false(array)
    array.reject_false
  end

  def self.reject_falsey(array)
    array.reject_falsey
  end

  # map, reject and map_with_index run on every element of the game's collections each
  # tick, so they are plain index loops over the current length.
  alias_method :__interpreter_map__, :map unless method_defined?(:__interpreter_map__)
  alias_method :__interpreter_reject__, :reject unless method_defined?(:__interpreter_reject__)
  alias_method :__interpreter_plus__, :+ unless method_defined?(:__interpreter_plus__)
  alias_method :__interpreter_product__, :product unless method_defined?(:__interpreter_product__)

  def map
    return __interpreter_map__ unless block_given?
    result = []
    i = 0
    while i < length
      result << yield(self[i])
      i += 1
    end
    result
  end

  def reject
    return __interpreter_reject__ unless block_given?
    result = []
    i = 0
    while i < length
      value = self[i]
      result << value unless yield(value)
      i += 1
    end
    result
  end

  def map_with_index
    return each_with_index unless block_given?
    result = []
    i = 0
    while i < length
      result << yield(self[i], i)
      i += 1
    end
    result
  end

  def reject_nil
    reject { |v| v.nil? }
  end

  def reject_false
    reject { |v| !v }
  end

  def reject_falsey
    reject { |v| !v }
  end

  def product(other_array = self)
    unless block_given?
      result = []
      each { |x| other_array.each { |y| result << [x, y] } }
      return result
    end
    last_self = last
    last_other = other_array.last
    result = []
    each do |x|
      other_array.each { |y| result << yield(x, y, last_self, last_other) }
    end
    result.flatten
  end

  def map_2d
    rows = []
    each_with_index do |row, y_i|
      values = []
      row.each_with_index { |v, x_i| values << yield(y_i, x_i, v) }
      rows << values
    end
    rows.flatten(1)
  end

  def any_intersect_rect?(other, tolerance = 0.1)
    any? { |element| element.intersect_rect?(other, tolerance) }
  end

  def sample
    return nil if empty?
    self[rand(length)]
  end

  def rest
    self[1..-1] || []
  end

  def second
    self[1]
  end

  def third
    self[2]
  end

  def +(other)
    return __interpreter_plus__(other) if other.is_a?(Array)
    return __interpreter_plus__(other.to_a) if other.is_a?(Enumerable)
    raise_with_caller(
      "* ERROR:\n" \
      "#{other.class} doesn't look like an Array.\n" \
      "\n" \
      "#{other}\n" \
      "\n" \
      "Attempted to invoke :+ against something that doesn't look like an Array (it's a(n) #{other.class}). " \
      "Did you mean to use << instead of :+? The :<< function adds a single item, while the :+ function adds multiple items and expects an Array.\n" \
      "\n"
    )
  end

  def include_any?(*items)
    items.any? { |item| include?(item) }
  end

  def to_a_pairs
    each_slice(2).to_a
  end

  def pairs_to_hash
    Hash[self]
  end

  def copy
    __interpreter_map__ { |v| v.is_a?(Array) || v.is_a?(Hash) ? v.dup : v }
  end

  def serialize
    self
  end
end

module Enumerable
  def sum(&blk)
    items = to_a
    total = 0
    i = 0
    while i < items.length
      total += blk ? blk.call(items[i]) : items[i]
      i += 1
    end
    total
  end
end

class Array
  # Array takes sum from Enumerable; defined again here so it wins over any native one.
  def sum(&blk)
    total = 0
    i = 0
    while i < length
      total += blk ? blk.call(self[i]) : self[i]
      i += 1
    end
    total
  end
end
