# Hashes as rects and primitives, dynamic keys, merging and rendering.

def error_text
  yield
  nil
rescue Exception => e
  e.message
end

def test_hash_rect_readers_fall_back_in_order(args, assert)
  [
    [{ x: 0 }, :x, 0],
    [{ x1: 5 }, :x, 5],
    [{ rect: { x: 3 } }, :x, 3],
    [{ point: { x: 4 } }, :x, 4],
    [{}, :x, nil],
    [{ x: nil, x1: 5 }, :x, nil],
    [{ y1: 2 }, :y, 2],
    [{ x: 7 }, :x1, 7],
    [{ x: 7, x1: 8 }, :x1, 8],
    [{ w: nil, rect: { w: 8 } }, :w, 8],
    [{ h: 3, rect: { h: 8 } }, :h, 3],
    [{ x: 1, w: 10 }, :right, 11],
    [{ right: 4, x: 1, w: 10 }, :right, 4],
    [{ y: 2, h: 5 }, :top, 7],
    [{ x: 6 }, :left, 6],
    [{ left: 1, x: 6 }, :left, 1],
    [{ y: 6 }, :bottom, 6],
    [{ r: 1, rgb: [9, 8, 7] }, :r, 1],
    [{ rgb: [9, 8, 7] }, :g, 8],
    [{ rgba: [9, 8, 7, 6] }, :a, 6],
    [{ rgb: { b: 5 } }, :b, 5],
    [{ path: "p", tile_x: 3 }, :tile_x, 3],
    [{ text: "t" }, :primitive_marker, :label],
    [{ path: "p" }, :primitive_marker, :sprite],
    [{ x3: 1, x2: 1 }, :primitive_marker, :solid],
    [{ x2: 1 }, :primitive_marker, :line],
    [{ text: "t", primitive_marker: :border }, :primitive_marker, :border],
    [{ x: 1 }, :primitive_marker, nil]
  ].each do |hash, reader, expected|
    assert.equal! hash.send(reader), expected, "#{hash}.#{reader}"
  end
  plain = { x: 1 }
  assert.true! plain.rect.equal?(plain)
end

def test_hash_writers(args, assert)
  h = {}
  h.x = 1
  h.x1 = 2
  h.y1 = 3
  h.path = "p"
  h.x3 = 9
  assert.equal! h, { x: 2, y: 3, path: "p", x3: 9 }
end

def test_hash_dynamic_keys_become_singleton_methods(args, assert)
  h = { speed: 3, class: :knight }
  assert.equal! h.speed, 3
  assert.true! h.singleton_methods.include?(:speed)
  assert.equal! h.class_, :knight
  assert.nil! h.missing_key
  h.power = 5
  assert.equal! h[:power], 5
  assert.false!({ speed: 1 }.singleton_methods.include?(:speed))
  [-> { { speed: 1 }.speed? }, -> { { speed: 1 }.speed(1, 2) }].each do |call|
    assert.true! error_text { call.call }.start_with?("* ERROR - :speed"), error_text { call.call }
  end
end

def test_hash_primitive_marking(args, assert)
  base = { x: 1 }
  label = base.to_label(text: "a")
  assert.equal! label, { x: 1, primitive_marker: :label, text: "a" }
  assert.equal! base, { x: 1 }
  [[:to_solid, :solid], [:to_border, :border], [:to_line, :line], [:to_sprite, :sprite]].each do |m, kind|
    assert.equal! base.send(m).primitive_marker, kind
  end
  same = base.sprite!(path: "b")
  assert.true! same.equal?(base)
  assert.equal! base, { x: 1, primitive_marker: :sprite, path: "b" }
end

def test_hash_rect_moves_return_copies(args, assert)
  r = { x: 1, y: 2, w: 10, h: 20 }
  assert.equal! r.shift_rect(2, 3), { x: 3, y: 5, w: 10, h: 20 }
  assert.equal! r.rect_shift_right(1)[:x], 2
  assert.equal! r.rect_shift_up(1)[:y], 3
  assert.equal! r.anchor_rect(0.5, 0.5), { x: -4.0, y: -8.0, w: 10, h: 20 }
  assert.equal!({}.shift_rect(1, 1), { x: 1, y: 1 })
  assert.equal! r, { x: 1, y: 2, w: 10, h: 20 }
end

def test_hash_merging_and_copies(args, assert)
  entity = Orvik::OpenEntity.new
  entity.hp = 3
  assert.equal!({ a: 1 }.merge(entity)[:hp], 3)
  a = { a: 1 }
  a << { b: 2 }
  assert.equal! a, { a: 1, b: 2 }
  target = { c: 3 }
  assert.true!(({ d: 4 } >> target).equal?(target))
  assert.equal! target, { c: 3, d: 4 }
  assert.equal!({ e: 5 }.into({ f: 6 }), { f: 6, e: 5 })
  assert.equal!({ g: 1 }.associate(h: 2), { g: 1, h: 2 })
  assert.equal!({ g: 1 }.associate { |hash| hash.keys }, [:g])
  # Hash values are copied with `copy` all the way down; an Array copies its
  # elements one level deep.
  nested = { list: [1, { deep: [2] }], inner: { k: [3] } }
  copy = nested.copy
  assert.equal! copy, nested
  copy[:list] << 9
  copy[:list][1][:added] = 1
  copy[:list][1][:deep] << 9
  copy[:inner][:k] << 9
  assert.equal! nested, { list: [1, { deep: [2, 9] }], inner: { k: [3] } }
end

def test_hash_new_entity_uses_the_hash_as_initial_values(args, assert)
  e = { hp: 4 }.new_entity(:orc) { |o| o.mp = 1 }
  assert.equal! [e.entity_type, e.hp, e.mp], [:orc, 4, 1]
  Orvik::Entity.strict_entities.clear
  s = { hp: 5 }.new_entity_strict(:troll)
  assert.equal! [s.entity_type, s.hp], [:troll, 5]
end

def test_hash_pretty_format(args, assert)
  expected = "{\n" \
             "  :a => 1,\n" \
             "    \"b\" => \"s\",\n" \
             "    :c => {\n" \
             "          :d => :e,\n" \
             "            :f => nil\n" \
             "        }\n" \
             "}"
  assert.equal!({ a: 1, "b" => "s", c: { d: :e, f: nil } }.pretty_format, expected)
  assert.equal! Hash.pretty_format({ a: 1 }, "."), "{\n..:a => 1\n}"
end
