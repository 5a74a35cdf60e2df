# String and Symbol helpers.

def test_string_helpers(args, assert)
  [
    [-> { "a b c".wrapped_lines(3) }, ["a b\n", "c\n"]],
    [-> { "abcdef".wrapped_lines(3) }, ["abcdef\n"]],
    [-> { "ab".wrapped_lines(3) }, ["ab\n"]],
    [-> { "one two three\nfour  ".wrapped_lines(7) }, ["one two\n", "three\n", "four\n"]],
    [-> { String.wrapped_lines("x yy zzz", 4) }, ["x yy\n", "zzz\n"]],
    [-> { "one two three four".wrap(9) }, "one two\nthree\nfour"],
    [-> { "ab".excluding_last_character }, "a"],
    [-> { "a".excluding_last_character }, ""],
    [-> { "".excluding_last_character }, ""],
    [-> { "abc".insert_character_at(1, "X") }, "aXbc"],
    [-> { "abc".excluding_character_at(1) }, "ac"],
    [-> { "jump!".end_with_bang? }, true],
    [-> { "jump".end_with_bang? }, false],
    [-> { "jump!!".without_ending_bang }, "jump!"],
    [-> { "a".char_byte }, 97],
    [-> { "".char_byte }, nil],
    [-> { "a\nb".multiline? }, true],
    [-> { "a\nb\nc".indent_lines(2) }, "a\n  b\n  c"],
    [-> { "a\nb".indent_lines(1, "-") }, "a\n-b"],
    [-> { "q".quote }, "\"q\""],
    [-> { "  t  ".trim }, "t"],
    [-> { "  t  ".ltrim }, "t  "],
    [-> { "  t  ".rtrim }, "  t"],
    [-> { "s".serialize }, "s"]
  ].each_with_index do |(call, expected), i|
    assert.equal! call.call, expected, "case #{i}"
  end
  s = "  t "
  assert.true! s.trim!.equal?(s)
  assert.equal! s, "t"
end

def test_symbol_helpers(args, assert)
  [
    [-> { :jump!.without_ending_bang }, :jump],
    [-> { :jump.without_ending_bang }, :jump],
    [-> { :jump!.end_with_bang? }, true],
    [-> { :key_down.start_with?("key") }, true],
    [-> { :key_down.end_with?(:down) }, true],
    [-> { :key_down.include?("y_d") }, true],
    [-> { :key_down.gsub("_", " ") }, "key down"],
    [-> { :s.serialize }, :s]
  ].each_with_index do |(call, expected), i|
    assert.equal! call.call, expected, "case #{i}"
  end
end

def test_value_types(args, assert)
  ["s", :s, 1, 1.5, true, false].each { |v| assert.true! v.is_a?(ValueType), v.inspect }
  [nil, [], {}].each { |v| assert.false! v.is_a?(ValueType), v.inspect }
end
