# Numeric helpers: division, wrapping, ticks, animation frames and their errors.

def error_text
  yield
  nil
rescue Exception => e
  e.message
end

def at_tick(tick)
  saved = Kernel.tick_count
  Kernel.tick_count = tick
  yield
ensure
  Kernel.tick_count = saved
end

def test_numeric_arithmetic_helpers(args, assert)
  [
    [-> { 7.idiv(2) }, 3],
    [-> { (-7).idiv(2) }, -3],
    [-> { -7 / 2 }, -4],
    [-> { 7.fdiv(2) }, 3.5],
    [-> { 9.half }, 4.5],
    [-> { 9.third }, 3.0],
    [-> { 9.quarter }, 2.25],
    [-> { 5.clamp_wrap(0, 3) }, 1],
    [-> { (-1).clamp_wrap(0, 3) }, 3],
    [-> { 5.clamp_wrap(3, 0) }, 1],
    [-> { 10.towards(12, 5) }, 12],
    [-> { 10.towards(0, 3) }, 7],
    [-> { 3.numbers }, [0, 1, 2, 3]],
    [-> { 1.combinations(1) }, [[0, 0], [0, 1], [1, 0], [1, 1]]],
    [-> { 5.clamp(nil, 4) }, 4],
    [-> { 5.clamp(6) }, 6],
    [-> { 5.cap(3) }, 3],
    [-> { 5.cap_min_max(6, 9) }, 6],
    [-> { 300.to_byte }, 255],
    [-> { 8.percentage_of(4) }, 1],
    [-> { 1.percentage_of(4) }, 0.25],
    [-> { 3.mid?(5, 1) }, true],
    [-> { 6.mid?(5, 1) }, false],
    [-> { 3.lesser(2) }, 2],
    [-> { 3.greater(2) }, 3],
    [-> { 12.mod_zero?(5, 4) }, true],
    [-> { 12.zmod?(5) }, false],
    [-> { 2.seconds }, 120],
    [-> { 3.imult(1.5) }, 4],
    [-> { 10.shift_left(3) }, 7],
    [-> { 10.shift_down(3) }, 7],
    [-> { 0.sign }, 0],
    [-> { -2.5.sign }, -1],
    [-> { 1.5.to_sf }, "1.50"],
    [-> { 7.ifloor(3) }, 6],
    [-> { 7.round(2) }, 7],
    [-> { 7.center(3) }, 2.0],
    [-> { 5.pos? }, true],
    [-> { 5.neg? }, false],
    [-> { [-3, -2, -1, 0, 1, 2, 3, 2**40 + 1].map(&:even?) }, [false, true, false, true, false, true, false, false]],
    [-> { [-3, -2, -1, 0, 1, 2, 3, 2**40 + 1].map(&:odd?) }, [true, false, true, false, true, false, true, true]],
    [-> { Float::INFINITY.replace_infinity(9) }, 9],
    [-> { (-Float::INFINITY).replace_infinity(9) }, -9],
    [-> { 2.5.replace_infinity(9) }, 2.5],
    [-> { 3.map { |i| i * 2 } }, [0, 2, 4]],
    [-> { 3.map_with_index { |i| i } }, [0, 1, 2]],
    [-> { 2.map_with_ys(2) { |x, y| [x, y] } }, [[0, 0], [0, 1], [1, 0], [1, 1]]]
  ].each_with_index do |(call, expected), i|
    assert.equal! call.call, expected, "case #{i}"
  end
end

def test_numeric_angles(args, assert)
  assert.true! (90.sin - 1.0).abs < 1e-9
  assert.true! (180.cos + 1.0).abs < 1e-9
  assert.true! (Math::PI.sin_r).abs < 1e-9
  assert.true! (180.to_radians - Math::PI).abs < 1e-9
  assert.true! (Math::PI.to_degrees - 180).abs < 1e-9
  v = 90.to_vector(2)
  assert.true! v[:x].abs < 1e-9 && (v[:y] - 2).abs < 1e-9
end

def test_numeric_elapsed_time_reads_the_tick_counter(args, assert)
  at_tick(100) do
    assert.equal! 40.elapsed_time, 60
    assert.equal! 40.elapsed_time(50), 10
    assert.true! 100.new?
    assert.false! 99.new?
    assert.true! 90.elapsed?(5)
    assert.false! 90.elapsed?(10)
    assert.equal! 90.elapsed_time_percent(20), 0.5
  end
end

def test_numeric_frame_index(args, assert)
  # [start, count, hold_for, repeat, tick, expected]
  [
    [0, 3, 5, true, 0, 0],
    [0, 3, 5, true, 4, 0],
    [0, 3, 5, true, 5, 1],
    [0, 3, 5, true, 14, 2],
    [0, 3, 5, true, 15, 0],
    [0, 3, 5, false, 14, 2],
    [0, 3, 5, false, 15, nil],
    [10, 3, 5, true, 9, nil]
  ].each do |start, count, hold_for, repeat, tick, expected|
    assert.equal! start.frame_index(count, hold_for, repeat, tick), expected, [start, tick]
  end
  at_tick(1) { assert.equal! 0.frame_index(count: 2, hold_for: 1, repeat: false), 1 }
  at_tick(0) { assert.equal! 0.frame_index(count: 2, hold_for: 1, repeat: false), 0 }
  at_tick(2) { assert.nil! 0.frame_index(count: 2, hold_for: 1, repeat: false) }
  text = error_text { 0.frame_index(2, nil, true, 1) }
  assert.true! text.start_with?("* ERROR:\n[2, nil, true, 1]\n"), text
end

def test_numeric_errors_explain_themselves(args, assert)
  text = error_text { 1 + nil }
  assert.true! text.start_with?("* ERROR:\nAttempted to invoke :+ on 1 with the right hand argument of:\n\n\n\nThe object above is not a Numeric.\n\n"), text
  text = error_text { 2.5 * "a" }
  assert.true! text.start_with?("* ERROR:\nAttempted to invoke :* on 2.5 with the right hand argument of:\n\na\n\nThe object above is not a Numeric.\n\n"), text
  assert.equal! error_text { 3.each }, "* ERROR:\nA block is required for Numeric#each.\n\n"
  assert.equal! error_text { 3.map }, "* ERROR:\nA block is required for Numeric#map.\n\n"
  # Numbers on both sides keep the interpreter's own behaviour, errors included.
  assert.true! error_text { 1 / 0 }.include?("divided by 0")
  assert.equal! 10 / 4, 2
end

def test_numeric_value_type_errors_use_the_short_form(args, assert)
  expected = "* ERROR - :frobnicate method missing on ~Integer~.\n" \
             "The method\n" \
             "  :frobnicate\n" \
             "doesn't exist on 5."
  assert.true! error_text { 5.frobnicate }.start_with?(expected), error_text { 5.frobnicate }
end

def test_numeric_grid_edges(args, assert)
  grid = $orvik && $orvik.respond_to?(:args) && $orvik.args ? $orvik.args.grid : nil
  if grid
    assert.equal! 20.from_right, grid.right - 20
    assert.equal! 20.from_top, grid.top - 20
    assert.equal! 20.from_left, grid.left + 20
    assert.equal! Numeric.from_bottom(20), grid.bottom + 20
  else
    assert.equal! [20.from_right, 20.from_top, 20.from_left, 20.from_bottom], [1260, 700, 20, 20]
  end
end
