class Symbol
  include ValueType

  def include?(value)
    to_s.include?(value.to_s)
  end

  def end_with?(value)
    to_s.end_with?(value.to_s)
  end

  def start_with?(value)
    to_s.start_with?(value.to_s)
  end

  def gsub(*args)
    to_s.gsub(*args)
  end

  def end_with_bang?
    to_s.end_with_bang?
  end

  def without_ending_bang
    to_s.without_ending_bang.to_sym
  end

  def serialize
    self
  end
end

class TrueClass
  include ValueType
end

class FalseClass
  include ValueType
end
