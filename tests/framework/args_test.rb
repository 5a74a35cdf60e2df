# Args: its parts, tick_count mirroring, and the hint when `.state` was forgotten.

def error_text
  yield
  nil
rescue Exception => e
  e.message
end

def test_args_parts_and_defaults(args, assert)
  assert.true! args.state.is_a?(Orvik::OpenEntity)
  assert.true! args.temp_state.is_a?(Orvik::OpenEntity)
  assert.true! args.grid.is_a?(Orvik::Grid)
  assert.equal! args.grid.name, :bottom_left
  assert.equal! [args.passes, args.audio, args.cvars], [[], {}, {}]
  assert.equal! args.events, { resize_occurred: false }
  assert.true! args.fn.equal?(Orvik::Fn)
  assert.true! args.string.equal?(String)
  assert.true! args.orvik.equal?(args.runtime)
  assert.equal! args.autocomplete_methods, [:inputs, :outputs, :orvik, :state, :geometry, :audio, :grid, :layout, :fn]
  assert.equal! args.destructure, [args.grid, args.inputs, args.state, args.outputs, args.runtime, args.passes]
  args.audio = { music: 1 }
  assert.equal! args.audio, { music: 1 }
end

def test_args_tick_count_is_the_state_tick_count(args, assert)
  assert.equal! args.tick_count, -1
  args.tick_count = 12
  assert.equal! args.state.tick_count, 12
  args.state.tick_count = 13
  assert.equal! args.tick_count, 13
end

def test_args_missing_method_points_at_state(args, assert)
  args.state.score = 3
  expected = "* ERROR - :score method missing on ~Orvik::Args~.\n" \
             "The method\n" \
             "  :score\n" \
             "with args\n" \
             "  []\n" \
             "doesn't exist on #{args.inspect}.\n" \
             "** POSSIBLE SOLUTION - ~args.state.score~ exists.\n" \
             "Did you forget ~.state~ before ~.score~?\n"
  assert.equal! error_text { args.score }, expected
  assert.true! error_text { args.score(1) }.include?("with args\n  [1]\n")
  # Not a state key, or too many arguments: the ordinary missing-method error.
  [-> { args.lives }, -> { args.score(1, 2) }].each do |call|
    text = error_text { call.call }
    assert.true! text.start_with?("* ERROR - :"), text
    assert.false! text.include?("POSSIBLE SOLUTION"), text
  end
end

def test_args_pixel_arrays_last_until_cleared(args, assert)
  a = args.pixel_array(:sky)
  assert.true! a.equal?(args.pixel_array("sky"))
  assert.equal! args.pixel_arrays.keys, ["sky"]
  args.clear_pixel_arrays
  assert.equal! args.pixel_arrays, {}
  assert.false! a.equal?(args.pixel_array(:sky))
  args.pixel_arrays_clear
  assert.equal! args.pixel_arrays, {}
end

def test_args_render_targets_are_made_once_per_name(args, assert)
  target = args.render_target(:minimap)
  assert.true! target.equal?(args.render_target("minimap"))
  assert.equal! args.passes, [target]
  assert.equal! args.render_targets.keys, ["minimap"]
  args.clear_render_targets
  assert.equal! args.render_targets, {}
end

def test_args_reaches_outputs_and_inputs(args, assert)
  [:solids, :static_solids, :sprites, :static_sprites, :labels, :static_labels, :lines,
   :static_lines, :borders, :static_borders, :primitives, :static_primitives].each do |name|
    assert.true! args.send(name).equal?(args.outputs.send(name)), name
  end
  [:keyboard, :mouse, :controller_one, :controller_two, :controller_three, :controller_four].each do |name|
    assert.true! args.send(name).equal?(args.inputs.send(name)), name
  end
  assert.nil! args.click
  assert.nil! args.click_at
end
