# Open entities: properties on first assignment, nil-tolerant reads, reserved keys.

def error_text
  yield
  nil
rescue Exception => e
  e.message
end

def with_ticks(tick, global_tick)
  saved = [Kernel.tick_count, Kernel.global_tick_count]
  Kernel.tick_count = tick
  Kernel.global_tick_count = global_tick
  yield
ensure
  Kernel.tick_count, Kernel.global_tick_count = saved
end

def test_open_entity_property_defaults_and_or_equals(args, assert)
  state = Orvik::OpenEntity.new
  assert.nil! state.score
  state.score ||= 0
  state.score ||= 5
  assert.equal! state.score, 0
  state.score += 2
  assert.equal! state.score, 2
  assert.equal! state.as_hash[:score], 2
  assert.true! state.__touched__
  # A second entity shares the generated accessor but not the value.
  assert.nil! Orvik::OpenEntity.new.score
end

def test_open_entity_new_entity_contents(args, assert)
  with_ticks(7, 30) do
    enemy = args.state.new_entity(:enemy, x: 1) { |e| e.y = 2 }
    hash = enemy.as_hash
    assert.equal! hash[:entity_name], :enemy
    assert.equal! hash[:entity_type], :enemy
    assert.equal! hash[:created_at], 7
    assert.equal! hash[:global_created_at], 30
    assert.equal! hash[:entity_keys_by_ref], {}
    assert.true! hash[:entity_id].is_a?(Integer)
    assert.equal! [hash[:x], hash[:y]], [1, 2]
    assert.equal! enemy.attributes, { entity_keys_by_ref: {}, x: 1, y: 2 }
    assert.true! enemy == enemy.entity_id
    assert.nil!(enemy == Orvik::OpenEntity.new)
  end
end

def test_open_entity_ids_count_from_one_after_reset(args, assert)
  Orvik::Entity.__reset_id__!
  assert.equal! Orvik::OpenEntity.new.entity_id, 1
  assert.equal! Orvik::Entity.id!, 2
  Orvik::Entity.__reset_id__!
  assert.equal! Orvik::Entity.id!, 1
end

def test_open_entity_new_and_old_follow_the_tick(args, assert)
  e = nil
  with_ticks(10, 10) { e = Orvik::Entity.new_entity(:spark) }
  with_ticks(10, 10) do
    assert.true! e.new?
    assert.equal! e.created_at_elapsed, 0
  end
  with_ticks(12, 15) do
    assert.false! e.new?
    assert.true! e.new?(10)
    assert.equal! e.created_at_elapsed, 2
    assert.equal! e.global_created_at_elapsed, 5
    assert.false! e.old?
    e.lifetime = 1
    assert.true! e.old?
    e.lifetime = "1"
    assert.false! e.old?
  end
end

def test_open_entity_odd_calls(args, assert)
  e = Orvik::OpenEntity.new
  # Two arguments are neither a read nor a write.
  assert.nil! e.speed(1, 2)
  assert.false! e.as_hash.key?(:speed)
  [
    -> { e.explode! },
    -> { e.zmod?(3) },
    -> { e.items { 1 } }
  ].each do |call|
    text = error_text { call.call }
    assert.true! text && text.include?("method missing on ~Orvik::OpenEntity~"), text
  end
end

def test_open_entity_attributes_property_is_refused(args, assert)
  expected = "* ERROR: You cannot use the property ~attributes~ for an object under ~args.state~ because it would overwrite ~Object::attributes~. Please pick a different property name."
  assert.equal! error_text { Orvik::OpenEntity.new.attributes = 1 }, expected
  assert.equal! error_text { args.state.new_entity_strict(:attr_bag, attributes: 1) }, expected
  assert.equal! error_text { args.state.new_entity_strict(:attr_free, a: 1).attributes = 2 }, expected
end

def test_open_entity_set_merge_clear_and_indexers(args, assert)
  e = Orvik::OpenEntity.new(:bag)
  assert.equal! e.set!("a", 1), 1
  e.set!([:b, :c], 2)
  assert.equal! [e.a, e.b, e.c], [1, 2, 2]
  merged = e.merge(d: 4)
  assert.equal! merged[:d], 4
  assert.false! e.as_hash.key?(:d)
  assert.false! e.__contains_array_indexers__
  e[0] = :zero
  assert.true! e.__contains_array_indexers__
  assert.equal! e[0], :zero
  assert.equal! e.inspect, e.as_hash.inspect
  e.clear!
  assert.equal! e.as_hash, {}
end

def test_open_entity_to_s_round_trips_shared_references(args, assert)
  e = Orvik::OpenEntity.new
  list = [1, 2]
  e.first = list
  e.second = list
  e.name_text = "x"
  e.child = Orvik::OpenEntity.new(:child)
  e.child.hp = 3
  copy = Orvik::Entity.parse_serialization_data(eval(e.to_s))
  assert.true! copy.is_a?(Orvik::OpenEntity)
  assert.equal! copy.first, [1, 2]
  assert.true! copy.first.equal?(copy.second)
  assert.equal! copy.child.hp, 3
  assert.equal! copy.name_text, "x"
end

def test_open_entity_hash_warns_and_answers_a_number(args, assert)
  assert.true! Orvik::OpenEntity.new.hash.is_a?(Integer)
end
