# Nil tolerance after an entity read, its warning and its limits, and the plain
# missing-method error on nil when it is not armed.

def error_text
  yield
  nil
rescue Exception => e
  e.message
ensure
  nil.unassign_method_missing
end

def test_nil_tolerance_builds_entities_on_demand(args, assert)
  state = Orvik::OpenEntity.new
  state.player.x = 10
  assert.equal! state.player.x, 10
  assert.true! state.player.is_a?(Orvik::OpenEntity)
  assert.equal! state.player.entity_name, :player
  assert.nil! state.a.b.c
  assert.true! state.a.b.is_a?(Orvik::OpenEntity)
  # A Symbol index gives the property an entity; the read itself answers nil.
  assert.nil! state.table[:key]
  assert.true! state.table.is_a?(Orvik::OpenEntity)
  state.flag = false
  assert.nil! state.flag.anything
  assert.true! state.flag.is_a?(Orvik::OpenEntity)
  nil.unassign_method_missing
end

def test_nil_is_not_tolerant_unless_armed(args, assert)
  nil.unassign_method_missing
  expected = "* ERROR - :frob method missing on ~NilClass~.\n" \
             "The method named\n" \
             "  :frob\n" \
             "doesn't exist on\n" \
             "  [NilClass].\n" \
             "#+begin_src ~NilClass#inspect~\n" \
             "nil\n" \
             "#+end_src ~NilClass#inspect~ for :frob method missing on ~NilClass~"
  assert.equal! error_text { nil.frob }, expected
  assert.true! error_text { false.frob(1) }.start_with?("* ERROR - :frob method missing on ~FalseClass~.\nThe method named\n  :frob\nwith args\n  [1]\n")
  # An entity read arms tolerance for one call; a call named like the property
  # assigns it and leaves nil unarmed.
  state = Orvik::OpenEntity.new
  value = state.missing
  assert.equal! value.missing = 5, 5
  assert.equal! state.missing, 5
  assert.true! error_text { nil.second_call }.start_with?("* ERROR - :second_call method missing on ~NilClass~")
  # Writing nil through an entity disarms it too.
  state.missing
  state.other = nil
  assert.true! error_text { nil.third_call }.start_with?("* ERROR - :third_call")
end

def test_nil_tolerance_refuses_two_arguments(args, assert)
  state = Orvik::OpenEntity.new
  assert.equal! error_text { state.thing.move(1, 2) }, "* ERROR:\nUndefined method for NilClass. Method: move.\n\n"
  assert.nil! state.as_hash[:thing]
end

def test_nil_tolerance_limit_counts_per_property_across_reads(args, assert)
  state = Orvik::OpenEntity.new
  results = []
  6.times do
    results << error_text { state.enemy.zap }
    state.enemy = nil
  end
  assert.equal! results[0..4], [nil, nil, nil, nil, nil]
  assert.equal! state.as_hash[:__thrash_count__][:zap], 6
  expected_start = "* ERROR:\n" \
                   "The method zap was invoked on enemy within args.state, but enemy has\n" \
                   "a value of nil. The temporary coersion of this nil value, has reached it's\n" \
                   "invocation limit.\n" \
                   "\n" \
                   "Here are the details:\n" \
                   "\n"
  expected_end = "\n\nmember: [zap]\nattribute: [enemy].\n\nSet a default value for this property.\n\n"
  assert.true! results[5].start_with?(expected_start), results[5]
  assert.true! results[5].end_with?(expected_end), results[5]
end

def test_nil_tolerance_ambiguous_indexer(args, assert)
  state = Orvik::OpenEntity.new
  text = error_text { state.rows[0] }
  assert.true! text.start_with?("* ERROR - :[] method missing on ~NilClass~"), text
  assert.nil! state.as_hash[:rows]
end

def test_nil_tolerance_stays_off_when_disabled(args, assert)
  saved = $disable_nil_coersion
  $disable_nil_coersion = true
  state = Orvik::OpenEntity.new
  assert.true! error_text { state.ghost.x }.start_with?("* ERROR - :x method missing on ~NilClass~")
ensure
  $disable_nil_coersion = saved
end

def test_nil_and_false_supports_ivars(args, assert)
  assert.false! nil.__supports_ivars__?
  assert.false! false.__supports_ivars__?
  assert.true! Object.new.__supports_ivars__?
end

def test_nil_tolerance_ends_with_the_frame(args, assert)
  saved = Kernel.global_tick_count
  state = Orvik::OpenEntity.new
  state.crate ||= Orvik::OpenEntity.new(:crate)
  Kernel.global_tick_count = saved + 1
  # The read of crate armed tolerance a frame ago; a nil met now is an ordinary error.
  assert.true! error_text { $never_assigned_in_tests.frob }.start_with?("* ERROR - :frob method missing on ~NilClass~")
ensure
  Kernel.global_tick_count = saved
end

def test_calling_a_never_set_property_names_it(args, assert)
  # On a fresh state the property becomes an empty stand-in entity; calling a method
  # with a block on it (each, map, ...) fails, and the error says the property was
  # never set after the usual method-missing text.
  state = Orvik::OpenEntity.new
  text = error_text { state.enemies.each { |e| e } }
  assert.true! text.start_with?("* ERROR - :each method missing on ~Orvik::OpenEntity~.\n"), text[0, 80].inspect
  assert.true! text.include?("** POSSIBLE SOLUTION - ~.enemies~ was never set.\n"), text
  assert.true! text.include?("  args.state.enemies ||= []"), text
  # An entity with properties, or one made on purpose with new_entity, gets no such hint.
  state.player.x = 1
  assert.false! error_text { state.player.each { |e| e } }.include?("was never set"), "entity with properties"
  made = state.new_entity(:enemy)
  assert.false! error_text { made.each { |e| e } }.include?("was never set"), "new_entity"
end
