# Array extensions: index loops, products, the explained `+` error, copies.

def error_text
  yield
  nil
rescue Exception => e
  e.message
end

def test_array_helpers(args, assert)
  [
    [-> { [1, 2, 3].map { |v| v * 2 } }, [2, 4, 6]],
    [-> { [1, 2, 3].reject { |v| v == 2 } }, [1, 3]],
    [-> { [5, 6].map_with_index { |v, i| v * i } }, [0, 6]],
    [-> { [1, nil, false, 2].reject_nil }, [1, false, 2]],
    [-> { [1, nil, false, 2].reject_false }, [1, 2]],
    [-> { Array.reject_falsey([nil, 3]) }, [3]],
    [-> { [1, 2].product }, [[1, 1], [1, 2], [2, 1], [2, 2]]],
    [-> { [1, 2].product([3]) }, [[1, 3], [2, 3]]],
    [-> { [1, 2].product([3, 4]) { |x, y, last_x, last_y| [x * y, last_x + last_y] } }, [3, 6, 4, 6, 6, 6, 8, 6]],
    [-> { [[1, 2], [3]].map_2d { |y, x, v| [y, x, v] } }, [[0, 0, 1], [0, 1, 2], [1, 0, 3]]],
    [-> { [1, 2, 3].rest }, [2, 3]],
    [-> { [].rest }, []],
    [-> { [1, 2, 3].second }, 2],
    [-> { [1, 2, 3].third }, 3],
    [-> { [].sample }, nil],
    [-> { [7].sample }, 7],
    [-> { [1] + (1..2) }, [1, 1, 2]],
    [-> { [1] + [2] }, [1, 2]],
    [-> { [1, 2].include_any?(3, 2) }, true],
    [-> { [1, 2].include_any?(3) }, false],
    [-> { [1, 2, 3, 4, 5].to_a_pairs }, [[1, 2], [3, 4], [5]]],
    [-> { [[:a, 1]].pairs_to_hash }, { a: 1 }],
    [-> { [1, 2, 3].sum }, 6],
    [-> { [1, 2, 3].sum { |v| v * 10 } }, 60],
    [-> { [].sum }, 0],
    [-> { (1..4).sum }, 10]
  ].each_with_index do |(call, expected), i|
    assert.equal! call.call, expected, "case #{i}"
  end
end

def test_array_map_sees_elements_added_while_mapping(args, assert)
  list = [1, 2]
  seen = list.map { |v| list << 3 if v == 1; v }
  assert.equal! seen, [1, 2, 3]
  assert.true! [1].map.is_a?(Enumerator)
end

def test_array_plus_explains_a_non_array(args, assert)
  expected = "* ERROR:\n" \
             "NilClass doesn't look like an Array.\n" \
             "\n" \
             "\n" \
             "\n" \
             "Attempted to invoke :+ against something that doesn't look like an Array (it's a(n) NilClass). " \
             "Did you mean to use << instead of :+? The :<< function adds a single item, while the :+ function adds multiple items and expects an Array.\n" \
             "\n"
  assert.equal! error_text { [1] + nil }, expected
  assert.true! error_text { [1] + 5 }.include?("(it's a(n) Integer)")
end

def test_array_copy_is_one_level_deep(args, assert)
  inner = [1]
  hash = { a: [2] }
  original = [inner, hash, 3]
  copy = original.copy
  copy[0] << 9
  copy[1][:b] = 1
  copy[1][:a] << 9
  assert.equal! original, [[1], { a: [2, 9] }, 3]
  assert.true! original.serialize.equal?(original)
end
