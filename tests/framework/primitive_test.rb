# Array primitives: layouts after marking, accessor-triggered marking, conversions of
# whole Arrays, frozen Arrays and triangles; Hash kinds.

def error_text
  yield
  nil
rescue Exception => e
  e.message
end

def test_primitive_layouts(args, assert)
  # [array, mark, { attribute => value }]
  [
    [[1, 2], :point, { x: 1, y: 2, w: 0, h: 0 }],
    [[1, 2, 3, 4, 5, 6, 7, 8, 2], :solid, { x: 1, y: 2, w: 3, h: 4, r: 5, g: 6, b: 7, a: 8, blendmode_enum: 2 }],
    [[1, 2, 3, 4, 5, 6, 7, 8], :border, { x: 1, y: 2, w: 3, h: 4, r: 5, g: 6, b: 7, a: 8 }],
    [[1, 2, 3, 4, 5, 6, 7, 8, 0], :line, { x: 1, y: 2, x2: 3, y2: 4, r: 5, g: 6, b: 7, a: 8, blendmode_enum: 0, w: nil, h: nil }],
    [[1, 2, "t", 3, 4, 5, 6, 7, 8, "f.ttf", 1, 2], :label,
     { x: 1, y: 2, text: "t", size_enum: 3, alignment_enum: 4, r: 5, g: 6, b: 7, a: 8, font: "f.ttf",
       vertical_alignment_enum: 1, blendmode_enum: 2 }],
    [[1, 2, "t", 5, 6, 7], :label, { text: "t", size_enum: 0, alignment_enum: 0, r: 5, g: 6, b: 7, a: nil }],
    [[1, 2, "t", 3, 4], :label, { size_enum: 3, alignment_enum: 4, r: nil }],
    [[1, 2, 3, 4, "p.png", 90, 128, 1, 2, 3, 4, 5, 6, 7, true, false, 0.1, 0.2, 8, 9, 10, 11, 2], :sprite,
     { x: 1, w: 3, path: "p.png", angle: 90, a: 128, r: 1, g: 2, b: 3, tile_x: 4, tile_h: 7,
       flip_horizontally: true, flip_vertically: false, angle_anchor_x: 0.1, angle_anchor_y: 0.2,
       source_x: 8, source_h: 11, blendmode_enum: 2 }],
  ].each do |array, mark, expected|
    marked = array.send(mark)
    assert.true! marked.equal?(array), "#{mark} returns the Array itself"
    expected.each { |name, value| assert.equal! marked.send(name), value, "#{mark} #{name} of #{array.inspect}" }
  end
  # A sprite-looking Array marked as solid reads no colour from it.
  looks_like_sprite = [0, 0, 1, 1, "p.png"].solid
  assert.equal! [looks_like_sprite.r, looks_like_sprite.g, looks_like_sprite.b, looks_like_sprite.a], [0, 0, 0, 255]
end

def test_primitive_markers_flattening_and_hashes(args, assert)
  flat = [[1, 2, 3, 4], [5, 6, 7]].solid
  assert.equal! flat, [1, 2, 3, 4, 5, 6, 7]
  assert.equal! flat.primitive_marker, :solid
  assert.equal! flat.to_hash, { x: 1, y: 2, w: 3, h: 4, r: 5, g: 6, b: 7, a: nil, blendmode_enum: nil, primitive_marker: :solid }
  merged = flat.merge(r: 9)
  assert.equal! [merged[:r], merged[:primitive_marker]], [9, :solid]
  # Hash kinds by key.
  assert.equal!({ text: "a", path: "b" }.primitive_marker, :label)
  assert.equal!({ path: "b" }.primitive_marker, :sprite)
  assert.equal!({ x3: 1 }.primitive_marker, :solid)
  assert.equal!({ x2: 1 }.primitive_marker, :line)
  assert.nil!({ x: 1 }.primitive_marker)
end

def test_primitive_accessors_mark_unmarked_arrays(args, assert)
  sprite = [0, 0, 10, 10, "s.png"]
  assert.equal! sprite.path, "s.png"
  assert.equal! sprite.primitive_marker, :sprite
  label = [0, 0, "hello"]
  assert.equal! label.text, "hello"
  assert.equal! label.primitive_marker, :label
  rect = [1, 2, 3, 4]
  assert.equal! rect.w, 3
  assert.equal! rect.primitive_marker, :pending
  frozen = [0, 0, 10, 10, "s.png"].freeze
  text = error_text { frozen.path }
  assert.true! text.to_s.start_with?("* ERROR:\nThe primitive function ~path~ was invoked on array [0, 0, 10, 10, \"s.png\"], which\nrequired the invocation of ~mark_as_sprite!~"), text
  triangle = [0, 0, 1, 1, 2, 2].mark_as_triangle!
  assert.true! error_text { triangle.x }.to_s.start_with?("* ERROR: ~Array#x~ is not supported, use a ~Hash~.\n")
end

def test_primitive_whole_array_conversions(args, assert)
  list = [[0, 0, 1, 1], { x: 5, y: 5, w: 1, h: 1 }, [[2, 2, 1, 1], [3, 3, 1, 1]]]
  result = list.sprites
  assert.true! result.equal?(list)
  assert.equal! list.length, 4
  assert.equal! list[0].primitive_marker, :sprite
  assert.equal! list[1], { x: 5, y: 5, w: 1, h: 1 }
  assert.equal! list[3].x, 3
  text = error_text { [Object.new].labels }
  assert.true! text.to_s.start_with?("* ERROR:\nArray#labels\nFailed to convert"), text
end
