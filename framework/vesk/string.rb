class String
  include ValueType

  # Word-wraps each line by itself; a word longer than the width stays whole on its line.
  def self.wrapped_lines(string, length)
    result = []
    string.to_s.split("\n", -1).each_with_index do |raw, index|
      next if index > 0 && index == string.to_s.count("\n") && raw.empty?
      line = raw.rstrip
      if line.length < length
        result << "#{line}\n"
        next
      end
      words = line.split(" ").reject(&:empty?)
      current = words.shift || ""
      words.each do |word|
        if "#{current} #{word}".length <= length
          current = "#{current} #{word}"
        else
          result << "#{current}\n"
          current = word
        end
      end
      result << "#{current}\n"
    end
    result
  end

  def wrapped_lines(length)
    String.wrapped_lines(self, length)
  end

  def wrap(length)
    wrapped_lines(length).join.rstrip
  end

  def end_with_bang?
    end_with?("!")
  end

  def without_ending_bang
    end_with_bang? ? self[0..-2] : self
  end

  def char_byte
    return nil if empty?
    self[0].getbyte(0)
  end

  def insert_character_at(index, char)
    dup.insert(index, char)
  end

  def excluding_character_at(index)
    copy = dup
    copy[index] = "" if index < copy.length && index >= -copy.length
    copy
  end

  def excluding_last_character
    return "" if length <= 1
    self[0..-2]
  end

  def multiline?
    include?("\n")
  end

  def indent_lines(amount, char = " ")
    prefix = char * amount
    split("\n", -1).each_with_index.map { |line, i| i == 0 ? line : prefix + line }.join("\n")
  end

  def quote
    "\"#{self}\""
  end

  def trim
    strip
  end

  def trim!
    strip!
    self
  end

  def ltrim
    lstrip
  end

  def ltrim!
    lstrip!
    self
  end

  def rtrim
    rstrip
  end

  def rtrim!
    rstrip!
    self
  end

  def serialize
    self
  end
end
