# Orvik::Geometry's Ruby functions: containment, angles, placement, lines and the quad tree
# the native search walks.

def error_text
  yield
  nil
rescue Exception => e
  e.message
end

def g
  Orvik::Geometry
end

def near?(a, b)
  (a - b).abs < 1e-9
end

def test_geometry_containment_and_angles(args, assert)
  outer = { x: 0, y: 0, w: 10, h: 10 }
  [
    # A point on the top-right corner is inside; half a unit out is not, unless the
    # tolerance gives 2 x 0.25 of slack.
    [g.inside_rect?({ x: 10, y: 10, w: 0, h: 0 }, outer), true],
    [g.inside_rect?({ x: 10.5, y: 10, w: 0, h: 0 }, outer), false],
    [g.inside_rect?({ x: 10.5, y: 10, w: 0, h: 0 }, outer, 0.25), true],
    [g.inside_rect?(nil, outer), nil],
    [g.inside_rect?(outer, false), nil],
    [{ x: 2, y: 2, w: 3, h: 3 }.inside_rect?(outer), true],
    [g.point_inside_circle?({ x: 5, y: 0 }, { x: 0, y: 0 }, 5), false],
    [g.point_inside_circle?({ x: 4, y: 2 }, { x: 0, y: 0 }, 5), true],
    [g.distance({ x: 0, y: 0 }, { x: 3, y: 4 }), 5.0],
    [g.angle_to({ x: 0, y: 0 }, { x: 1, y: 0 }), 360.0],
    [g.angle_to({ x: 0, y: 0 }, { x: 0, y: 1 }), 90.0],
    [g.angle_to({ x: 0, y: 0 }, { x: -1, y: 0 }), 180.0],
    [g.angle_from({ x: 0, y: 0 }, { x: 1, y: 0 }), 180.0],
    [{ x: 0, y: 0 }.angle_to({ x: 0, y: 1 }), 90.0],
    [g.cubic_bezier(0.5, 0, 0.25, 0.75, 1), 0.5],
    [g.contract_intersect_rect?, [:x, :y, :w, :h]]
  ].each_with_index { |(actual, expected), i| assert.equal! actual, expected, "case #{i}" }
  assert.true! near?(g.angle_to({ x: 0, y: 0 }, { x: 0, y: -1 }), 270.0)
  # The mouse is a point that answers inside_rect? itself.
  assert.true! Orvik::MousePoint.new(5, 5).inside_rect?(outer)
  rotated = g.rotate_point({ x: 1, y: 0, tag: :t }, 90)
  assert.true! near?(rotated[:x], 0) && near?(rotated[:y], 1) && rotated[:tag] == :t, rotated
  around = g.rotate_point({ x: 2, y: 1 }, 180, { x: 1, y: 1 })
  assert.true! near?(around[:x], 0) && near?(around[:y], 1), around
end

def test_geometry_placement(args, assert)
  rect = { x: 0, y: 0, w: 100, h: 50 }
  [
    [g.scale_rect(rect, 0.5, 0.5), { x: 25.0, y: 12.5, w: 50.0, h: 25.0 }],
    [g.scale_rect(rect, 2), { x: 0, y: 0, w: 200, h: 100 }],
    [g.scale_rect(rect, 2, [1, 0]), { x: -100, y: 0, w: 200, h: 100 }],
    # An Array rect keeps what follows its four numbers.
    [g.scale_rect([0, 0, 100, 50, 255], 2), [0, 0, 200, 100, 255]],
    [g.scale_rect_extended(rect, percentage_x: 2, percentage_y: nil, anchor_x: nil, anchor_y: nil),
     { x: 0.0, y: 0.0, w: 200, h: 50.0 }],
    [g.scale_rect_extended(rect), { x: 0.0, y: 0.0, w: 100.0, h: 50.0 }],
    [rect.merge(percentage_x: 0.5, anchor_x: 1).scale_rect_extended(percentage_y: 2)[:x], 50.0],
    [g.center_inside_rect({ x: 0, y: 0, w: 10, h: 10 }, { x: 100, y: 100, w: 50, h: 30 }),
     { x: 120.0, y: 110.0, w: 10, h: 10 }],
    [g.center_inside_rect_x({ x: 0, y: 0, w: 10, h: 10 }, { x: 100, y: 100, w: 50, h: 30 }),
     { x: 120.0, y: 100, w: 10, h: 10 }],
    [g.center_inside_rect_y({ x: 0, y: 0, w: 10, h: 10 }, { x: 100, y: 100, w: 50, h: 30 }),
     { x: 100, y: 110.0, w: 10, h: 10 }],
    [g.rect_center_point(rect), { x: 50.0, y: 25.0 }],
    [rect.rect_center_point, { x: 50.0, y: 25.0 }],
    [g.to_square(10, 100, 100), [95.0, 95.0, 10, 10]],
    [g.to_square(10, 100, 100, 0, 1), [100, 90, 10, 10]],
    [10.to_square(100, 100), [95.0, 95.0, 10, 10]],
    [g.rect_to_line(rect), { x: 0, y: 0, w: 100, h: 50, primitive_marker: :line, x2: 99, y2: 50 }],
    [rect.anchor_rect(0.5, 1), { x: -50.0, y: -50, w: 100, h: 50 }]
  ].each_with_index { |(actual, expected), i| assert.equal! actual, expected, "case #{i}" }
  # Objects are scaled in place through their writers.
  box = Struct.new(:x, :y, :w, :h).new(0, 0, 10, 10)
  assert.true! g.scale_rect(box, 3).equal?(box)
  assert.equal! box.w, 30
end

def test_geometry_lines(args, assert)
  vertical = { x: 0, y: 0, x2: 0, y2: 10 }
  [
    [g.line_slope(vertical), nil],
    [g.line_slope(vertical, replace_infinity: 1000), 1000],
    [g.line_slope({ x: 0, y: 10, x2: 0, y2: 0 }, replace_infinity: 1000), -1000],
    [g.line_slope(vertical.merge(replace_infinity: 7)), 7],
    [g.line_slope({ x: 0, y: 3, x2: 9, y2: 3 }), 0],
    [g.line_slope({ x: 0, y: 0, x2: 2, y2: 1 }), 0.5],
    [g.line_y_intercept({ x: 2, y: 3, x2: 4, y2: 5 }), 1.0],
    [g.angle_between_lines({ x: 0, y: 0, x2: 1, y2: 1 }, { x: 0, y: 0, x2: 1, y2: 0 }).round(6), 45.0],
    [g.line_rise_run({ x: 0, y: 0, x2: 4, y2: 2 }), { x: 1.0, y: 0.5 }],
    [g.line_rise_run({ x: 0, y: 0, x2: 2, y2: -4 }), { x: 0.5, y: -1.0 }],
    [g.line_rise_run({ x: 0, y: 0, x2: 3, y2: 3 }), { x: 1.0, y: 1.0 }],
    [g.line_rise_run({ x: 0, y: 0, x2: -3, y2: 3 }), { x: -1.0, y: 1.0 }],
    [g.line_rise_run({ x: 1, y: 1, x2: 1, y2: 1 }), { x: 0.0, y: 0.0 }],
    [g.line_intersect({ x: 0, y: 0, x2: 2, y2: 2 }, { x: 0, y: 2, x2: 2, y2: 0 }), { x: 1.0, y: 1.0 }],
    [g.line_intersect({ x: 0, y: 0, x2: 1, y2: 1 }, { x: 0, y: 1, x2: 1, y2: 2 }), nil],
    # Lines are infinite here: the crossing lies outside the first segment.
    [g.line_intersect({ x: 0, y: 0, x2: 1, y2: 1 }, { x: 3, y: 0, x2: 3, y2: 9 }), { x: 3.0, y: 3.0 }],
    [g.ray_test({ x: 0, y: 1 }, { x: 0, y: 0, x2: 1, y2: 0 }), :left],
    [g.ray_test({ x: 0, y: -1 }, { x: 0, y: 0, x2: 1, y2: 0 }), :right],
    [g.ray_test({ x: 5, y: 0 }, { x: 0, y: 0, x2: 1, y2: 0 }), :on],
    [g.ray_test({ x: 0, y: 1 }, { x: 1, y: 0, x2: 0, y2: 0 }), :left],
    [g.ray_test({ x: 0.0 / 0.0, y: 1 }, { x: 0, y: 0, x2: 1, y2: 0 }), nil],
    [g.line_rect({ x: 10, y: 5, x2: 0, y2: 0 }), { x: 0, y: 0, w: 10, h: 5 }],
    [g.line_rect({ x: 0, y: 0, x2: 10, y2: 0 }, min_h: 5), { x: 0, y: -2, w: 10, h: 5 }],
    [g.shift_line({ x: 0, y: 0, x2: 1, y2: 1 }, 2, 3), { x: 2, y: 3, x2: 3, y2: 4 }],
    [g.shift_line([0, 0, 1, 1, 255], 2, 3), [2, 3, 3, 4, 255]]
  ].each_with_index { |(actual, expected), i| assert.equal! actual, expected, "case #{i}" }
end

def test_geometry_error_texts(args, assert)
  zero = { x: 1, y: 1, x2: 1, y2: 1 }
  [
    [error_text { g.line_slope(zero) },
     "* ERROR: ~Geometry::line_slope~\n  I was given a line with zero length and can't compute its slope:\n  #{zero}\n"],
    [error_text { g.line_rect(zero, min_w: -1) },
     "* ERROR: ~Geometry::line_rect~\n  ~min_w~ and ~min_h~ must be greater than min\n  line:  #{zero}\n  min_w: -1\n  min_h: 0\n"],
    [error_text { g.shift_line(5, 1, 1) }, "shift_line for 5 is not supported."],
    [error_text { { x: 1 }.angle_given_point({}) }, ":angle_given_point has been deprecated use :angle_from instead."],
    [error_text { g.intersects_rect?(1, 2) }, error_text { { x: 1 }.intersects_rect?(2) }]
  ].each_with_index { |(actual, expected), i| assert.equal! actual, expected, "case #{i}" }
  assert.true! error_text { g.intersects_rect? }.start_with?("intersects_rect? (with an \"s\") has been deprecated.\nUse intersect_rect? instead")
  text = error_text { g.line_y_intercept({ x: 0, y: 0, x2: 0, y2: 5 }) }
  assert.true! text.start_with?("* ERROR: ~Geometry::line_y_intercept~\nThe following exception was thrown for line: {:x=>0, :y=>0, :x2=>0, :y2=>5}\n"), text
  assert.true! text.end_with?("\n\nConsider passing in ~replace_infinity: VALUE~ to handle for vertical lines.\n"), text
  # Wrapped errors keep their class and name the call and its arguments.
  raised = begin; g.inside_rect?({ x: 1 }, { x: 0, y: 0, w: 1, h: 1 }); rescue Exception => e; e; end
  assert.true! raised.message.start_with?(":inside_rect? failed for inner_rect: {:x=>1} outer_rect: {:x=>0, :y=>0, :w=>1, :h=>1}.\n"), raised.message
  assert.true! error_text { g.distance({ x: 1 }, nil) }.start_with?(":distance failed for point_one: {:x=>1} point_two .\n")
  assert.true! error_text { g.angle_to(nil, { x: 1 }) }.start_with?(":angle_to failed for start_point:  end_point: {:x=>1}.\n")
  assert.true! error_text { g.scale_rect(nil, 2) }.start_with?(":scale_rect failed for rect:  percentage: 2 anchors [0 (x), 0 (y)].\n")
  assert.true! error_text { g.center_inside_rect(nil, { x: 0 }) }.start_with?("* ERROR:\ncenter_inside_rect for self Orvik::Geometry and other_rect {:x=>0}.\n")
  assert.true! error_text { g.to_square(nil, 1, 2) }.start_with?(":to_square failed for size:  x: 1 y: 2 anchor_x: 0.5 anchor_y: 0.5.\n")
end

def test_geometry_quad_tree_structure(args, assert)
  empty = g.create_quad_tree([])
  assert.equal! empty, { bounding_box: { x: 0, y: 0, w: 0, h: 0 }, rects: [] }
  assert.equal! g.quad_tree_create(nil), empty
  a = { x: 0, y: 0, w: 10, h: 10 }
  straddler = { x: 45, y: 45, w: 10, h: 10 }
  far = { x: 90, y: 90, w: 10, h: 10 }
  tree = g.create_quad_tree([a, straddler, far])
  assert.equal! tree[:bounding_box], { x: 0, y: 0, w: 100, h: 100 }
  # A rect across the centre stays at the root; the others go down.
  assert.equal! tree[:rects], [straddler]
  assert.equal! tree[:bottom_left][:bounding_box], { x: 0, y: 0, w: 50, h: 50 }
  assert.equal! tree[:top_left][:bounding_box], { x: 0, y: 50, w: 50, h: 50 }
  assert.true! tree[:top_right][:bounding_box] == { x: 50, y: 50, w: 50, h: 50 }
  found = []
  walk = lambda do |node|
    next unless node
    found.concat(node[:rects])
    [:top_left, :top_right, :bottom_left, :bottom_right].each { |k| walk.call(node[k]) }
  end
  walk.call(tree)
  assert.equal! found.length, 3
  # A rect outside the box is not stored.
  g.quad_tree_insert_rect(tree, { x: 500, y: 500, w: 1, h: 1 })
  found.clear
  walk.call(tree)
  assert.equal! found.length, 3
end

def test_geometry_zero_size_rects_do_not_descend_for_ever(args, assert)
  # A point on a corner fits a child at every level; the descent stops when the halved
  # boxes reach zero (Integers) or at the depth bound (Floats), and the point is kept.
  [[0, 0, 1024, 1024], [0.0, 0.0, 1280.0, 720.0]].each do |x, y, w, h|
    point = { x: x, y: y, w: 0, h: 0 }
    tree = g.create_quad_tree([{ x: x, y: y, w: w, h: h }, point, { x: x, y: y, w: 0, h: 0 }])
    depth = 0
    node = tree
    until node[:rects].any? { |r| r.equal?(point) }
      node = node[:bottom_left]
      depth += 1
      assert.true! depth <= Orvik::Geometry::QUAD_TREE_MAX_DEPTH, depth
    end
    assert.true! depth >= (w.is_a?(Integer) ? 10 : 32), depth
    # A rect with a size still goes as deep as its size lets it: to the last box that
    # holds it whole.
    small = { x: x, y: y, w: 1, h: 1 }
    tree = g.create_quad_tree([{ x: x, y: y, w: w, h: h }, small])
    node = tree
    node = node[:bottom_left] until node[:rects].include?(small)
    box = node[:bounding_box]
    assert.true! box[:w] >= 1 && box[:h] >= 1 && (box[:w] / 2 < 1 || box[:h] / 2 < 1), box
  end
end

# ---- the natives, as games reach them --------------------------------------------------

def test_geometry_natives_on_the_framework_types(args, assert)
  button = { x: 100, y: 100, w: 200, h: 50 }
  # The mouse, entities, marked Arrays and a game's own AttrRect class answer directly.
  assert.true! Orvik::MousePoint.new(150, 120).inside_rect?(button)
  assert.false! Orvik::MousePoint.new(99, 120).inside_rect?(button)
  assert.true! Orvik::MousePoint.new(150, 120).intersect_rect?(button, 0)
  player = args.state.new_entity(:player, x: 0, y: 0, w: 10, h: 10)
  enemy = args.state.new_entity_strict(:enemy, x: 5, y: 5, w: 10, h: 10)
  assert.true! player.intersect_rect?(enemy)
  assert.true! enemy.intersect_rect?(player)
  assert.false! player.intersect_rect?(button)
  assert.true! [120, 110].point.inside_rect?(button)
  box = Class.new do
    attr_sprite
    def initialize(x, y, w, h); @x, @y, @w, @h = x, y, w, h; end
  end
  assert.true! box.new(110, 110, 5, 5).intersect_rect?(button)
  assert.true! box.new(110, 110, 5, 5).inside_rect?(button)
  assert.true! [{ x: 0, y: 0, w: 1, h: 1 }, button].any_intersect_rect?({ x: 150, y: 120, w: 1, h: 1 })
  assert.true! g.find_intersect_rect(player, [button, enemy]).equal?(enemy)
  collisions = g.find_collisions([player, enemy, button])
  assert.true! collisions[player].equal?(enemy) && collisions[enemy].equal?(player)
  assert.false! collisions.key?(button)
  # The exact error text of a rect whose :w is not a number.
  text = error_text { g.intersect_rect?({ x: 0, y: 0, w: nil, h: 1 }, button) }
  assert.equal! text, "* ERROR: ~Geometry::intersect_rect~\nI was given arguments that look invalid.\n" \
                      "** rect_one:\n{:x=>0, :y=>0, :w=>nil, :h=>1}\n** rect_two:\n#{button}\n" \
                      "** NOTE:\n~intersect_rect?~ must be given two objects that ~respond_to?~ " \
                      "~:x~, ~:y~, ~:w~, and ~:h~ all of which must return ~Numeric~ values."
end

# Over many random rects, the quad tree's answer agrees with the plain search: a rect
# finds something in the tree exactly when it intersects one of the rects, and what it
# finds does intersect it.
def test_geometry_quad_tree_search_agrees_with_the_linear_search(args, assert)
  srand(4242)
  checks = 0
  [[0, 0, 1280, 720], [-50.0, -50.0, 100.0, 100.0]].each do |ox, oy, w, h|
    rects = 300.times.map do
      { x: ox + rand * w, y: oy + rand * h, w: rand(4) == 0 ? 0 : rand * w / 10, h: rand * h / 10 }
    end
    tree = g.create_quad_tree(rects)
    400.times do
      probe = { x: ox + rand * w, y: oy + rand * h, w: rand * w / 8, h: rand * h / 8 }
      [0.1, 0].each do |tolerance|
        linear = g.find_intersect_rect(probe, rects, tolerance)
        found = g.find_intersect_rect_quad_tree(probe, tree, tolerance)
        assert.equal! found.nil?, linear.nil?, [probe, tolerance]
        assert.true! g.intersect_rect?(probe, found, tolerance) if found
        checks += 1
      end
    end
  end
  assert.equal! checks, 1600
end
