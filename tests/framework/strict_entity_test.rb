# Strict entities: one class per type name, fixed properties, clear errors.

def error_text
  yield
  nil
rescue Exception => e
  e.message
end

def missing_property_text(name, property)
  "* ERROR:\nThe *strict* entity with name :#{name} doesn't have the property #{property}. When converting\n" \
  "an entity to a strict entity (going from \"args.state.new_entity\" to \"args.state.new_entity_strict\"),\n" \
  "all possible properties must be defined when the entity was originially created. Make sure\n" \
  "#{property} is defined within args.state.new_entity_strict(:#{name}) do ... end.\n\n"
end

def test_strict_entity_properties_from_init_hash_and_block(args, assert)
  Orvik::Entity.strict_entities.clear
  saved = Kernel.tick_count
  Kernel.tick_count = 4
  bullet = args.state.new_entity_strict(:bullet, x: 1, y: 2) { |b| b.speed = 9 }
  assert.equal! [bullet.x, bullet.y, bullet.speed], [1, 2, 9]
  assert.equal! bullet.entity_type, :bullet
  assert.equal! bullet.entity_name, :bullet
  assert.true! bullet.entity_strict
  assert.equal! bullet.created_at, 4
  assert.equal! bullet.entity_keys_by_ref, {}
  bullet.x = 5
  assert.equal! bullet[:x], 5
  bullet[:y] = 6
  assert.equal! bullet.set!(:speed, 7), 7
  assert.equal! bullet.to_hash[:y], 6
  assert.equal! bullet.to_hash[:speed], 7
  assert.true! bullet.as_hash.equal?(bullet)
  Kernel.tick_count = 10
  assert.equal! bullet.created_at_elapsed, 6
ensure
  Kernel.tick_count = saved
end

def test_strict_entity_class_is_made_once_per_type(args, assert)
  Orvik::Entity.strict_entities.clear
  a = Orvik::Entity.new_entity_strict(:coin, value: 1)
  b = Orvik::Entity.new_entity_strict(:coin, value: 2)
  c = Orvik::Entity.new_entity_strict(:gem, value: 3)
  assert.true! a.class.equal?(b.class)
  assert.false! a.class.equal?(c.class)
  assert.equal! a.class.superclass, Orvik::StrictEntity
  assert.equal! Orvik::Entity.strict_entities.keys.sort, [:coin, :gem]
  assert.not_equal! a.entity_id, b.entity_id
  assert.true! a.is_a?(:coin)
  assert.false! a.is_a?(:gem)
  assert.true! a.is_a?(Orvik::StrictEntity)
  assert.false! a.is_a?(String)
end

def test_strict_entity_unknown_property_errors(args, assert)
  Orvik::Entity.strict_entities.clear
  e = Orvik::Entity.new_entity_strict(:crate, w: 1)
  [
    [-> { e.h }, "h"],
    [-> { e.h = 1 }, "h"],
    [-> { e[:depth] }, "depth"],
    [-> { e[:depth] = 1 }, "depth"],
    [-> { e.set!(:depth, 1) }, "depth"]
  ].each do |call, property|
    assert.equal! error_text { call.call }, missing_property_text(:crate, property)
  end
end

def test_strict_entity_clear_and_text(args, assert)
  Orvik::Entity.strict_entities.clear
  e = Orvik::Entity.new_entity_strict(:tile, kind: :grass, tags: [1])
  assert.equal! eval(e.inspect)[:kind], :grass
  e.clear!
  assert.nil! e.kind
  assert.nil! e.entity_id
end

def test_strict_entity_save_and_load(args, assert)
  Orvik::Entity.strict_entities.clear
  list = [1, 2]
  e = Orvik::Entity.new_entity_strict(:pair, left: list, right: list, label: "p")
  copy = Orvik::StrictEntity.parse_serialization_data(eval(e.to_s))
  assert.true! copy.is_a?(Orvik::StrictEntity)
  assert.equal! copy.label, "p"
  assert.equal! copy.left, [1, 2]
  assert.true! copy.left.equal?(copy.right)
  assert.equal! copy.entity_id, e.entity_id
end
