# Output collections: what << appends, ids, the pass attributes, clearing between ticks,
# render targets, and the Fn / Array natives they rely on.

def error_text
  yield
  nil
rescue Exception => e
  e.message
end

def fresh_outputs(args)
  Orvik::Outputs.new(args: args)
end

def test_outputs_add_dwim_cases(args, assert)
  h1 = { x: 1, y: 1, w: 1, h: 1 }
  h2 = { x: 2, y: 2, w: 2, h: 2 }
  entity = args.state.new_entity(:thing, x: 1)
  # [what is appended, elements expected afterwards]
  [
    [h1, [h1]],
    [[h1, h2], [h1, h2]],
    [[[h1], h2], [h1, h2]],
    [[], []],
    [nil, []],
    [false, []],
    [5, []],
    [:sym, []],
    [entity, [entity]],
    [(1..0), []],
  ].each do |value, expected|
    sprites = fresh_outputs(args).sprites
    sprites << value
    assert.equal! sprites.length, expected.length, "length after << #{value.inspect}"
    expected.each_with_index { |e, i| assert.true! sprites[i].equal?(e), "element #{i} after << #{value.inspect}" }
  end
end

def test_outputs_arrays_become_marked_primitives(args, assert)
  outputs = fresh_outputs(args)
  outputs.solids << [[0, 0, 10, 10], [20, 20, 10, 10]]
  assert.equal! outputs.solids.length, 2
  assert.equal! outputs.solids[1].primitive_marker, :solid
  assert.equal! outputs.solids[1].x, 20

  red = [0, 0, 10, 10, 255, 0, 0]
  outputs.solids << red
  assert.equal! outputs.solids.length, 3
  assert.true! outputs.solids[2].equal?(red)
  assert.equal! [red.r, red.g, red.b, red.a], [255, 0, 0, nil]

  # [[x, y, w, h], [r, g, b]] is one primitive, flattened in place.
  nested = [[5, 6, 7, 8], [1, 2, 3]]
  outputs.borders << nested
  assert.equal! outputs.borders.length, 1
  assert.equal! nested, [5, 6, 7, 8, 1, 2, 3]
  assert.equal! nested.primitive_marker, :border

  # Marking happens once: the same Array pushed again is not converted again.
  before = $perf_counter_primitive_is_array
  outputs.solids << red
  assert.equal! $perf_counter_primitive_is_array, before
end

def test_outputs_array_primitive_test(args, assert)
  sprites = fresh_outputs(args).sprites
  [
    [[0, 0, 10, 10], true],
    [[[0, 0], [1, 1]], true],
    [[[0, 0, 1, 1], [255, 0, 0]], true],
    [[{ x: 1 }, [0, 0, 1, 1]], false],
    [[[0, 0, 1, 1], [2, 2, 1, 1]], false],
  ].each do |array, expected|
    assert.equal! sprites.array_primitive?(array), expected, array.inspect
  end
end

def test_outputs_resolved_values(args, assert)
  sprites = fresh_outputs(args).sprites
  pending = Object.new
  def pending.primitive_marker
    :pending
  end
  drawn = Object.new
  def drawn.draw_override(_ffi); end
  assert.true! sprites.resolved?({})
  assert.true! sprites.resolved?(args.state.new_entity(:e))
  assert.true! sprites.resolved?(drawn)
  assert.true! sprites.resolved?([1, 2, 3, 4].solid)
  assert.false! sprites.resolved?(pending)
  assert.false! sprites.resolved?([1, 2, 3, 4])
  assert.true! error_text { sprites.resolved?(1, 2) }.to_s.include?("wrong number of arguments")
end

def test_outputs_generic_collections_refuse_what_they_cannot_draw(args, assert)
  outputs = fresh_outputs(args)
  text = error_text { outputs.primitives << [0, 0, 10, 10] }
  assert.true! text.to_s.start_with?("* ERROR:\nCannot add [0, 0, 10, 10] to outputs.(primitives|debug|reserved).\n\nAuto-guessing the primitive has been deprecated."), text
  text = error_text { outputs.debug << [:solid, 0, 0, 10, 10] }
  assert.true! text.to_s.include?("The symbol marker has been deprecated."), text
  text = error_text { outputs.primitives << Object.new }
  assert.true! text.to_s.include?("I don't know how to use the above Object with SDL's FFI."), text
  outputs.primitives << [0, 0, 10, 10].solid
  outputs.primitives << { x: 0, y: 0, text: "label" }
  assert.equal! outputs.primitives.length, 2
end

def test_outputs_ids_and_push_counter(args, assert)
  outputs = fresh_outputs(args)
  $perf_counter_outputs_push_count = 0
  player = { x: 1, y: 1, w: 1, h: 1, path: "p.png", id: :player }
  outputs.sprites << player
  outputs.sprites << [{ x: 1 }, { x: 2 }]
  assert.equal! $perf_counter_outputs_push_count, 2
  assert.true! outputs.sprites[:player].equal?(player)
  assert.nil! outputs.sprites[:nobody]
  assert.equal! outputs.sprites[0], player
  outputs.clear_non_static
  assert.nil! outputs.sprites[:player]
end

def test_outputs_static_collections_survive_clearing(args, assert)
  outputs = fresh_outputs(args)
  [:solids, :sprites, :labels, :lines, :borders, :primitives, :debug].each do |name|
    outputs.send(name) << { x: 0, y: 0, primitive_marker: :solid }
    outputs.send("static_#{name}") << { x: 0, y: 0, primitive_marker: :solid }
  end
  outputs.reserved << { x: 0, y: 0, primitive_marker: :solid }
  outputs.clear_non_static
  [:solids, :sprites, :labels, :lines, :borders, :primitives, :debug].each do |name|
    assert.equal! outputs.send(name).length, 0, name
    assert.equal! outputs.send("static_#{name}").length, 1, "static_#{name}"
  end
  assert.equal! outputs.reserved.length, 1
  outputs.clear_non_static_reserved
  assert.equal! outputs.reserved.length, 0
  outputs.clear
  assert.equal! outputs.static_solids.length, 0
  assert.equal! outputs.static_debug.length, 0
  assert.true! error_text { outputs.solids = [] }.to_s.include?("deprecated")
end

def test_outputs_background_color(args, assert)
  outputs = fresh_outputs(args)
  saved = Kernel.global_tick_count
  Kernel.global_tick_count = -1
  assert.equal! outputs.background_color, [0, 0, 0]
  Kernel.global_tick_count = 5
  assert.equal! outputs.background_color, [230, 230, 230, 255]
  outputs.background_color = [255, 0, 0]
  assert.equal! outputs.background_color, [255, 0, 0, 255]
  text = error_text { outputs.background_color = [255, Object.new, 0] }
  assert.true! text.to_s.start_with?("* ERROR: Failed to set background_color for Output.\nThe ~value~ sent to\n\n  args.outputs.background_color=\n"), text
  outputs.clear_non_static
  assert.equal! outputs.background_color, [230, 230, 230, 255]
ensure
  Kernel.global_tick_count = saved
end

def test_outputs_render_targets_and_tick(args, assert)
  outputs = args.outputs
  passes_before = args.passes.length
  target = outputs[:minimap]
  assert.true! outputs[:minimap].equal?(target)
  assert.true! args.render_target("minimap").equal?(target)
  assert.equal! target.target, "minimap"
  assert.equal! args.passes.length, passes_before + 1
  assert.false! target.transient
  target.width = nil
  target.sounds = ["a.wav", nil]
  target.tick
  assert.equal! target.width, args.runtime.logical_width
  assert.equal! target.sounds[0].path, "a.wav"
  assert.nil! target.sounds[1]
  assert.true! error_text { Orvik::Sound.parse(5) }.to_s.include?("I don't know how to parse 5 into a Orvik::Sound.")
ensure
  args.passes.delete(target)
  args.clear_render_targets
end

def test_outputs_fn_and_array_natives(args, assert)
  calls = []
  target = Object.new
  target.define_singleton_method(:foo) { |*a| calls << a }
  assert.nil! Fn.each_send([1, 2], target, :foo)
  assert.equal! calls, [[1], [2]]
  calls.clear
  assert.nil! Fn.each_with_index_send([:a, :b], target, :foo)
  assert.equal! calls, [[:a, 0], [:b, 1]]
  assert.nil! Fn.each_send(nil, target, :foo)
  assert.equal! Fn.map([1, 2]) { |x| x + 1 }, [2, 3]
  seen = []
  assert.nil! Fn.each_with_index([5, 6]) { |e, i| seen << [e, i] }
  assert.equal! seen, [[5, 0], [6, 1]]
  # The count is fixed when the call starts; elements are read as they are then.
  grown = [1, 2]
  Fn.each(grown) { |e| grown << e * 10 }
  assert.equal! grown, [1, 2, 10, 20]
  assert.equal! [1, 2, 3].a_map { |x| x * 2 }, [2, 4, 6]
  assert.nil!([1, 2].a_each { |_x| })
  assert.equal! [10, 20].value(-1), 20
  assert.nil! [10, 20].value(2)
end


def test_a_mistyped_collection_name_suggests_the_collection(args, assert)
  # args.outputs.sprite << ... is the commonest slip: the error ends with the suggestion.
  text = begin
    args.outputs.sprite
    nil
  rescue Exception => e
    e.message
  end
  assert.true! text.start_with?("* ERROR - :sprite method missing on ~Orvik::Outputs~.\n"), text[0, 80].inspect
  assert.true! text.include?("** Did you mean?\n"), text
  assert.true! text.include?(":sprites"), text
end
