# The layout grid: cell rects in both orientations, groups, offsets and the cached rects.

def landscape
  Orvik::Layout.new(1280, 720, 16, 9, :landscape)
end

def portrait
  Orvik::Layout.new(720, 1280, 9, 16, :portrait)
end

def test_layout_rects(args, assert)
  l = landscape
  assert.equal! l.rect(row: 0, col: 0),
                { x: 20, y: 617, w: 48, h: 48, center_x: 44, center_y: 641, center: { x: 44, y: 641 } }
  [
    [{ row: 11, col: 23 }, { x: 1216, y: 45 }],
    [{ row: 0, col: 0, w: 2, h: 2 }, { w: 100, h: 100, y: 565 }],
    [{ row: 1, col: 1 }, { x: 72, y: 565 }],
    [{ col_from_right: 0 }, { x: 1216 }],
    [{ row_from_bottom: 0 }, { y: 45 }],
    [{ row: 0, col: 0, dx: 3, dy: -2 }, { x: 23, y: 615 }],
    [{ row: 0, col: 0, include_row_gutter: true }, { x: 16, w: 56 }],
    [{ row: 0, col: 0, include_col_gutter: true }, { y: 613, h: 56 }],
    [{ row: 0, col: 0, w: 5, max_width: 2 }, { w: 100 }],
    [{ row: 0, col: 0, w: 0, h: 0 }, { w: 0, h: 0, y: 669 }],
    [{ row: 0, col: 0, w: 0.5 }, { w: 22.0 }],
    [{ row: 0, col: 0, merge: { path: "x.png" } }, { path: "x.png", x: 20 }]
  ].each do |opts, expected|
    rect = l.rect(opts)
    expected.each { |k, v| assert.equal! rect[k], v, "#{opts} #{k}" }
  end
  # Several option Hashes merge left to right.
  assert.equal! l.rect({ row: 1 }, { col: 2 }), l.rect(row: 1, col: 2)
  assert.equal! l.rect({ row: 1, col: 5 }, { col: 2 })[:x], 124
  # Portrait turns the grid: 24 rows of 12 columns inside other gutters.
  p = portrait
  assert.equal! [p.row_count, p.col_count, p.gutter_left, p.gutter_top], [24, 12, 52, 20]
  assert.equal! p.rect(row: 0, col: 0).slice(:x, :y), { x: 52, y: 1209 }
  assert.equal! p.rect(col_from_right: 0)[:x], 52 + 11 * 52
end

def test_layout_helpers(args, assert)
  l = landscape
  [
    [l.row(0), 669], [l.row(1), 617], [l.row_from_bottom(0), 97], [l.col(2), 124],
    [l.col_from_right(0), 1216], [l.w(3), 152], [l.h(2), 100], [l.w, 1280], [l.h, 720],
    [l.row_max_index, 11], [l.col_max_index, 23], [l.cell_width, 48], [l.gutter_height, 4],
    [l.outer_gutter, 20], [l.calc_row_offset(count: 4), 4.0], [l.calc_col_offset(length: 2, w: 3), 9.0],
    [l.logical_rect, { x: 0, y: 0, w: 1280, h: 720 }], [l.safe_rect, { x: 0, y: 0, w: 1280, h: 720 }],
    [l.control_rect, { x: 20, y: 52, w: 1240, h: 616 }],
    [l.font_px_to_pt(48), 36],
    [l.font_relative_size_enum(0), l.font_relative_size_enum(1)],
    [l.rect_center({ x: 0, y: 0, w: 10, h: 20 }, { x: 100, y: 100, w: 4, h: 4 }), { x: 97.0, y: 92.0, w: 10, h: 20 }],
    [l.serialize[:orientation], :landscape], [l.to_s, l.serialize.to_s]
  ].each_with_index { |(actual, expected), i| assert.equal! actual, expected, "case #{i}" }
  assert.true! (l.font_size_cell - 48 / 1.33333).abs < 1e-9
  assert.true! (l.font_pt_to_px(3) - 3.999999).abs < 1e-9
  assert.true! (l.font_size_med - l.font_size_cell * 0.7).abs < 1e-9
  assert.true! l.logical_rect.equal?(l.logical_rect)
  # point fills the caller's Hash and moves by its anchors.
  opts = { row: 2, col_anchor: 0.5 }
  pt = l.point(opts)
  assert.equal! opts.slice(:w, :h, :col), { w: 1, h: 1, col: 0 }
  assert.equal! pt[:x], 44.0
end

def test_layout_rect_group(args, assert)
  l = landscape
  items = [{ text: "a", alignment_enum: 1 }, { text: "b", alignment_enum: 2 }, { path: "c.png", layout: { dy: 5 } }]
  group = l.rect_group(row: 1, col: 2, drow: 1, dcol: 3, w: 2, h: 1, group: items)
  assert.equal! group.length, 3
  first = l.rect(row: 1, col: 2, w: 2, h: 1)
  assert.equal! group[0][:x], first[:x] + first[:w] / 2
  assert.equal! group[0][:text], "a"
  second = l.rect(row: 2, col: 5, w: 2, h: 1)
  assert.equal! group[1][:x], second[:x] + second[:w]
  third = l.rect(row: 3, col: 8, w: 2, h: 1, dy: 5)
  assert.equal! [group[2][:x], group[2][:y], group[2][:path]], [third[:x], third[:y], "c.png"]
  # An offset Hash centres the group instead.
  centred = l.rect_group(row_offset: { count: 2 }, col: 0, drow: 1, w: 1, h: 1, group: [{}, {}])
  assert.equal! centred[0][:y], l.rect(row: 5.0, col: 0)[:y]
end

def test_layout_debug_primitives_are_cached_until_reset(args, assert)
  l = landscape
  prims = l.debug_primitives(r: 255)
  assert.equal! prims.length, 24
  assert.equal! prims[0].length, 12
  border, label = prims[23][11]
  assert.equal! border[:primitive_marker], :border
  assert.equal! border[:r], 255
  assert.equal! [border[:x], border[:y]], [1216, 45]
  assert.equal! [label[:text], label[:size_enum], label[:x]], ["11,23", -3, 1240]
  assert.true! l.debug_primitives.equal?(prims)
  l.reset
  assert.false! l.debug_primitives.equal?(prims)
end

def test_layout_reaches_games_through_args_and_numbers(args, assert)
  assert.true! args.layout.is_a?(Orvik::Layout)
  assert.true! $layout.is_a?(Orvik::Layout)
  assert.equal! 1.to_layout_row, args.layout.row(1)
  assert.equal! 2.to_layout_col, 124
  assert.equal! 3.to_layout_w, 152
  assert.equal! 2.to_layout_h, 100
  assert.equal! 0.to_layout_row_from_bottom, args.layout.row(11)
  assert.equal! 0.to_layout_col_from_right, 1216
  assert.equal! 1.to_layout_row(col: 3, w: 1, h: 1), args.layout.rect(row: 1, col: 3)[:y]
end
