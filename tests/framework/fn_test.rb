# Orvik::Fn: null-safe folds, comparisons, equality walks and renderings.

def test_fn_folds(args, assert)
  fn = Orvik::Fn
  [
    [-> { fn.add(1, nil, 2) }, 3],
    [-> { fn.add(1, [2, 3]) }, 6],
    [-> { fn.add() }, 0],
    [-> { fn.add(1, Float::NAN) }, nil],
    [-> { fn.add(1, Float::INFINITY) }, nil],
    [-> { fn.sub(10, 3, false, 2) }, 5],
    [-> { fn.sub(5) }, -5],
    [-> { fn.sub() }, nil],
    [-> { fn.mul() }, 1],
    [-> { fn.mul(4) }, 4],
    [-> { fn.mul(2, 3, nil) }, 6],
    [-> { fn.mul(2, 0, 5) }, 0],
    [-> { fn.div(10, 4) }, 2],
    [-> { fn.div(10.0, 4) }, 2.5],
    [-> { fn.div(10, 0) }, nil],
    [-> { fn.div(4) }, 0],
    [-> { fn.div(0) }, nil],
    [-> { fn.div() }, 1],
    [-> { fn.idiv(-7, 2) }, -3],
    [-> { fn.idiv(0) }, nil],
    [-> { fn.idiv(7, [2]) }, 3],
    [-> { fn + [1, 2] }, 3],
    [-> { fn.-(5, 1) }, 4],
    [-> { fn.*(2, 3) }, 6],
    [-> { fn./(9, 3) }, 3]
  ].each_with_index do |(call, expected), i|
    assert.equal! call.call, expected, "case #{i}"
  end
end

def test_fn_comparisons_and_logic(args, assert)
  fn = Orvik::Fn
  [
    [-> { fn.lt(3, 2, 1) }, 1],
    [-> { fn.lt(1, 2) }, nil],
    [-> { fn.lt(3, nil, [2, 1]) }, 1],
    [-> { fn.lte(3, 3, 1) }, 1],
    [-> { fn.gt(1, 2, 3) }, 3],
    [-> { fn.gt(1, 1) }, nil],
    [-> { fn.gte(1, 1, 2) }, 2],
    [-> { fn.lt() }, nil],
    [-> { fn.gt(1, Float::NAN) }, nil],
    [-> { fn.eq?(nil, 2) }, true],
    [-> { fn.eq?(2, nil) }, false],
    [-> { fn.eq?(2, 2, 2) }, true],
    [-> { fn.eq?(2, 2, 3) }, false],
    [-> { fn.eq?(false, 1, nil, 7) }, false],
    [-> { fn.eq?() }, true],
    [-> { fn.and() }, true],
    [-> { fn.and(1, 2) }, 2],
    [-> { fn.and(1, false, 2) }, nil],
    [-> { fn.or(nil, false) }, nil],
    [-> { fn.or(nil, 0, 1) }, 0],
    [-> { fn.eq_any?(2, 1, 2) }, true],
    [-> { fn.eq_any?(3, 1, 2) }, false],
    [-> { fn == fn }, true],
    [-> { [fn].include?(3) }, false],
    [-> { fn.==(1, 1) }, true]
  ].each_with_index do |(call, expected), i|
    assert.equal! call.call, expected, "case #{i}"
  end
end

def test_fn_array_helpers(args, assert)
  fn = Orvik::Fn
  list = [1, 2, 3]
  copy = fn.acopy(list)
  copy << 4
  assert.equal! list, [1, 2, 3]
  assert.equal! [fn.aget(list, 1), fn.aget(nil, 1), fn.aget(list, nil)], [2, nil, nil]
  assert.equal! fn.alength(list), 3
  assert.equal! fn.amap(list) { |v| v * 2 }, [2, 4, 6]
  assert.nil! fn.amap(nil) { |v| v }
  assert.nil! fn.amap(list)
  assert.equal! fn.apply([2, 5]) { |a, b| a * b }, 10
  assert.equal! fn.areduce(list, []) { |element, aggregate| aggregate + [element * 10] }, [10, 20, 30]
  assert.equal! fn.array_hash([:a, 1, :b, 2]), { a: 1, b: 2 }
  assert.equal! fn.gsub("a-b_c", ["-", " "], ["_", " "]), "a b c"
  assert.true! args.fn.equal?(fn)
  assert.true! 1.fn.equal?(fn)
end

def test_fn_pretty_format(args, assert)
  fn = Orvik::Fn
  assert.equal! fn.pretty_format({ a: 1, b: { c: 2, d: 3 } }), "\n{:a 1\n :b {:c 2\n     :d 3}}"
  assert.equal! fn.pretty_format([1, { s: "t", y: :z }, 4]), "\n[1\n {:s \"t\"\n  :y :z}\n 4]"
  assert.equal! fn.pretty_format(5), "\n5"
  entity = Orvik::OpenEntity.new(:e)
  assert.equal! fn.pretty_format(entity), fn.pretty_format(entity.as_hash)
end

def test_fn_pretty_format_verbose(args, assert)
  text = Orvik::Fn.pretty_format_verbose({ a: 1, b: [2] })
  expected = "* Hash (self)\n" \
             "  :PROPERTIES:\n" \
             "  :path: self\n" \
             "  :length: 2\n" \
             "  :END:\n" \
             "** a\n" \
             "   :PROPERTIES:\n" \
             "   :path: self[:a]\n" \
             "   :key: a\n" \
             "   :value: 1\n" \
             "   :END:\n" \
             "** b\n" \
             "   :PROPERTIES:\n" \
             "   :path: self[:b]\n" \
             "   :key: b\n" \
             "   :value: array\n" \
             "   :END:\n" \
             "*** Array (self[:b])\n" \
             "    :PROPERTIES:\n" \
             "    :path: self[:b]\n" \
             "    :length: 1\n" \
             "    :END:\n" \
             "**** [0]\n" \
             "     :PROPERTIES:\n" \
             "     :path: self[:b][0]\n" \
             "     :value: 2\n" \
             "     :END:\n"
  assert.equal! text, expected
  entity = Orvik::OpenEntity.new
  entity.hp = 1
  assert.true! Orvik::Fn.pretty_format_verbose(entity).include?(":path: self.hp\n")
end
