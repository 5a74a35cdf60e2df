# Easing curves, chains, splines and the numeric forms that read the tick counters.

def with_ticks(tick, global_tick = tick)
  saved = [Kernel.tick_count, Kernel.global_tick_count]
  Kernel.tick_count = tick
  Kernel.global_tick_count = global_tick
  yield
ensure
  Kernel.tick_count, Kernel.global_tick_count = saved
end

def test_easing_table(args, assert)
  e = Orvik::Easing
  [
    [-> { e.ease(0, 30, 60, :quad) }, 0.25],
    # The chain applies left to right: 0.25, flipped to 0.75, squared.
    [-> { e.ease(0, 15, 60, :flip, :quad) }, 0.5625],
    [-> { e.ease(0, 15, 60, [:flip, [:quad]]) }, 0.5625],
    [-> { e.ease(0, 30, 60) }, 0.5],
    [-> { e.ease(10, 40, 60, ->(x, start, duration) { x * start / duration }) }, 0.5 * 10 / 60],
    # The curves as they are defined: quart is the fifth power, quint the sixth.
    [-> { e.quart(0.5) }, 0.03125],
    [-> { e.quint(0.5) }, 1.0 / 64],
    [-> { e.cube(0.5) }, 0.125],
    [-> { e.flip(0.25) }, 0.75],
    [-> { e.identity(0.3) }, 0.3],
    [-> { e.initial_value(:flip) }, 1],
    [-> { e.final_value(:quad, :flip) }, 0],
    [-> { e.initial_value }, 0],
    [-> { e.exec_definition(->(*) { 7 }, 0, 10, 0.5) }, 1],
    [-> { e.exec_definition(->(*) { -2 }, 0, 10, 0.5) }, 0],
    [-> { e.ease_extended(0, 30, 60, :anything, :ignored, :quad) }, 0.25],
    [-> { Easing.ease(0, 30, 60) }, 0.5]
  ].each_with_index do |(call, expected), i|
    assert.equal! call.call, expected, "case #{i}"
  end
  # Clamped to the Integer bounds outside the interval.
  [[e.ease(0, -5, 60), 0], [e.ease(0, 90, 60), 1]].each do |value, expected|
    assert.equal! value, expected
    assert.equal! value.class, Integer
  end
end

def test_easing_splines(args, assert)
  e = Orvik::Easing
  spline = [[0, 0.25, 0.75, 1]]
  assert.equal! e.ease_spline(0, 60, 60, spline), 1
  assert.equal! e.ease_spline(0, 30, 60, spline), 0.5
  two = [[0, 0, 0, 2], [2, 2, 2, 4]]
  assert.equal! e.ease_spline(0, 15, 60, two), 0.25
  assert.equal! e.ease_spline(0, 30, 60, two), 2.0
  assert.equal! e.ease_spline(0, 45, 60, two), 2.25
  # Before the start the spline stands at its first value; with no duration at all it is
  # at one end or the other: never an index outside the segments, never NaN.
  assert.equal! e.ease_spline(100, 40, 60, two), 0.0
  assert.equal! e.ease_spline(0, -1, 0, two), 0.0
  assert.equal! e.ease_spline(0, 0, 0, two), 4
  nan = e.ease_spline(0, 0.0 / 0.0, 60, two)
  assert.false! nan.nan?, nan
  assert.true! e.ease_spline_extended(0, 59.999999999999, 60, two) <= 4
  # Nothing to ease along is an error that says so.
  text = begin; e.ease_spline(0, 1, 10, []); rescue ArgumentError => ex; ex.message; end
  assert.equal! text, "* ERROR:\n~ease_spline~ needs an Array of cubic segments, not [].\n\n"
end

def test_easing_zero_duration_is_complete_not_nan(args, assert)
  e = Orvik::Easing
  assert.equal! e.ease(10, 10, 0), 1
  assert.equal! e.ease(10, 9, 0), 0
  assert.equal! e.ease(10, 10, 0, :flip), 0
end

def test_easing_errors(args, assert)
  text = begin; Orvik::Easing.ease(0, 1, 10, 42); rescue => ex; ex.message; end
  assert.equal! text, "* ERROR:\nI don't know how to execute easing function with definition 42.\n\n"
  # A name that is no curve fails as any missing method does.
  text = begin; Orvik::Easing.ease(0, 1, 10, :no_such_curve); nil; rescue Exception => ex; ex.message; end
  assert.true! text.to_s.include?("no_such_curve"), text
end

def test_numeric_ease_reads_the_tick_counters(args, assert)
  with_ticks(30, 45) do
    assert.equal! 0.ease(60, :quad), 0.25
    assert.equal! 15.global_ease(60), 0.5
    assert.equal! 0.ease_extended(15, 60, 0, 1, :flip, :quad), 0.5625
    assert.equal! 0.ease_spline(60, [[0, 0.25, 0.75, 1]]), 0.5
    assert.equal! 15.global_ease_spline(60, [[0, 0.25, 0.75, 1]]), 0.5
    assert.equal! 0.ease_spline_extended(60, 60, [[0, 0.25, 0.75, 1]]), 1
  end
end
