# Saved game state: the text is read back exactly by a parser of literals, loading never
# runs code, and a file that cannot be loaded leaves the running state alone.

def raised_text
  yield
  nil
rescue Exception => e
  e.message
end

def float_bits(f)
  [f].pack("E")
end

def rich_state
  Orvik::Entity.__reset_id__!
  state = Orvik::OpenEntity.new
  state.tick_count = 500
  shared = [1, [2, 3]]
  state.first = shared
  state.second = shared
  state.equal_copy = [1, [2, 3]]
  state.floats = [1 / 3.0, 0.1 + 0.2, -0.0, 1.0e300 * 10, -1.0e300 * 10, 0.0 / 0.0, 5.0e-324, 2.5]
  state.ints = [9_223_372_036_854_775_807, -9_223_372_036_854_775_807 - 1, 0, -42]
  state.texts = ["#{'#'}{`touch pwned`}", "say \"hi\" \\ back", "tab\tnew\nline", "caf\u00e9",
                 "nul\0byte", "\xff\xfe"]
  state.symbols = [:plain, :"two words", :a?, :b=, :[]=, :<=>, :""]
  state.keys = { 1 => :one, "two" => 2, nil => [], [1] => { a: nil }, 1.5 => true }
  player = state.new_entity(:player, x: 10, y: 20.25)
  state.player = player
  state.player.inventory = [state.new_entity(:item, name: "sword")]
  state.boss = state.new_entity_strict(:boss, hp: 100, phases: [1, 2])
  state.plain = { inner: state.new_entity(:inner, v: 1) }
  state
end

def test_state_round_trips_exactly(args, assert)
  state = rich_state
  text = $orvik.serialize_state(state)
  copy = $orvik.deserialize_state(text)
  assert.true! copy.is_a?(Orvik::OpenEntity)
  # The same values again (a strict entity's variables may come in another order).
  again = FFI::Literal.parse($orvik.serialize_state(copy))
  first = FFI::Literal.parse(text)
  # (Floats are compared by their bits below; the interpreter's == is false between two
  # equal integers beyond 2**62, so those are compared with eql?.)
  [again, first].each { |h| h.delete(:floats) && h.delete(:ints) }
  assert.equal! again, first
  assert.equal! Kernel.tick_count, 500

  assert.true! copy.first.equal?(copy.second), "shared arrays come back as one"
  assert.false! copy.first.equal?(copy.equal_copy), "equal arrays stay two"
  state.floats.each_with_index do |f, i|
    assert.equal! float_bits(copy.floats[i]), float_bits(f), "float #{i}: #{f}"
  end
  assert.true! copy.floats[5].nan?
  state.ints.each_with_index { |i, n| assert.true! copy.ints[n].eql?(i), "#{copy.ints[n]} #{i}" }
  assert.true! copy.ints.all? { |i| i.is_a?(Integer) }
  assert.equal! copy.texts, state.texts
  assert.equal! copy.symbols, state.symbols
  assert.equal! copy.keys, state.keys

  assert.true! copy.player.is_a?(Orvik::OpenEntity)
  assert.equal! [copy.player.x, copy.player.y], [10, 20.25]
  assert.equal! copy.player.entity_id, state.player.entity_id
  assert.equal! copy.player.inventory[0].name, "sword"
  assert.true! copy.boss.is_a?(Orvik::StrictEntity)
  assert.equal! [copy.boss.hp, copy.boss.phases], [100, [1, 2]]
  # Entities inside a plain Hash stay Hashes, as their text is.
  assert.true! copy.plain[:inner].is_a?(Hash)
  assert.equal! copy.plain[:inner][:v], 1
end

def test_text_arguments_and_what_they_become(args, assert)
  e = $orvik.deserialize_state("{:a=>1, :entity_id=>7}")
  assert.true! e.is_a?(Orvik::OpenEntity)
  assert.equal! [e.a, e.entity_id], [1, 7]
  # A new entity never takes a loaded one's id.
  assert.true! Orvik::OpenEntity.new.entity_id > 7
  # Except an id no counter could pass: entities made afterwards still get theirs.
  $orvik.deserialize_state("{:entity_id=>9223372036854775807}")
  assert.true! Orvik::OpenEntity.new.entity_id.is_a?(Integer)
  assert.equal! $orvik.deserialize_state("[{:entity_id=>3, :b=>2}, 4]").map(&:class),
                [Orvik::OpenEntity, Integer]
  assert.equal! $orvik.deserialize_state("{:plain=>1}"), { plain: 1 }
  assert.nil! $orvik.deserialize_state("no_such_save.txt")
  assert.nil! $orvik.deserialize_state(nil)
  # The short form of hash keys reads as well.
  assert.equal! $orvik.deserialize_state("{entity_id: 2, hp: 5}").hp, 5
  # Text no file can be named by is text: leading blanks, a NUL byte, a line break.
  assert.equal! $orvik.deserialize_state(" \n{:plain=>2}"), { plain: 2 }
  ["\0{:a=>1}", "x\n{:a=>1}"].each do |text|
    message = raised_text { $orvik.deserialize_state(text) }
    assert.true! message.start_with?("Failed to eval: "), message
  end
end

def test_loading_never_runs_code(args, assert)
  $pwned = nil
  [
    "{:a=>`touch pwned`}",
    "{:a=>$pwned = 1}",
    "{:a=>\"#{'#'}{$pwned = 1}\"}",
    "{:a=>system('touch pwned')}",
    "{:a=>File.delete('app/main.rb')}",
    "{:a=>1}; $pwned = 1",
    "{:a=>#<Foo:0x55aa>}",
    "{:a=>1, :b=>Kernel.exit}",
    "{:a=>[...]}",
    "{:a=>eval(\"1\")}"
  ].each do |text|
    message = raised_text { $orvik.deserialize_state(text) }
    assert.true! message.to_s.start_with?("Failed to eval: #{text}. line 1, column "), text
    assert.true! message.end_with?(".\nSerialization data may be corrupt."), message
  end
  assert.nil! $pwned
  assert.nil! FFI::File.new.read("pwned")
  assert.false! FFI::File.new.read("app/main.rb").nil?
end

def test_strict_entities_cannot_replace_their_methods(args, assert)
  ["{:entity_id=>1, :entity_strict=>true, :entity_name=>:t1, :inspect=>1}",
   "{:entity_id=>1, :entity_strict=>true, :entity_name=>:t2, :initialize=>1}",
   "{:entity_id=>1, :entity_strict=>true, :entity_name=>:t3, :\"a b\"=>1}",
   "{:entity_id=>1, :entity_strict=>true, :entity_name=>:t4, 5=>1}"].each do |text|
    message = raised_text { $orvik.deserialize_state(text) }
    assert.true! message.to_s.include?("cannot be loaded"), message.to_s
  end
  assert.equal! Orvik::StrictEntity.new(:fine).inspect.class, String
  ok = $orvik.deserialize_state("{:entity_id=>1, :entity_strict=>true, :entity_name=>:t5, :hp=>3}")
  assert.equal! ok.hp, 3
end

def test_load_state_keeps_the_state_it_cannot_replace(args, assert)
  runtime_args = $orvik.args
  current = runtime_args.state
  current.marker = :kept
  Kernel.tick_count = 12
  [
    ["missing.txt", nil],
    ["corrupt.txt", "{:entity_id=>1, :x=>"],
    ["code.txt", "{:entity_id=>1, :x=>`touch pwned`}"],
    ["foreign.txt", "[1, 2, 3]"],
    ["plain.txt", "{:tick_count=>99, :x=>1}"],
    ["empty.txt", ""]
  ].each do |file, content|
    $orvik.write_file(file, content) if content
    assert.nil! $orvik.load_state(file), file
    assert.true! runtime_args.state.equal?(current), file
    assert.equal! Kernel.tick_count, 12, file
  end

  current.score = 3.25
  $orvik.save_state
  saved = FFI::File.new.read("game_state.txt")
  assert.true! saved.start_with?("{"), saved.to_s
  current.score = 0
  loaded = $orvik.load_state
  assert.true! runtime_args.state.equal?(loaded)
  assert.equal! loaded.score, 3.25
  assert.equal! loaded.marker, :kept
end

def test_large_states_are_written_with_a_warning(args, assert)
  $serialize_state_serialization_too_large = nil
  state = Orvik::OpenEntity.new
  state.blob = "x" * 20_001
  text = $orvik.serialize_state("large_state.txt", state)
  assert.true! $serialize_state_serialization_too_large
  assert.equal! FFI::File.new.read("large_state.txt"), text
  assert.equal! $orvik.deserialize_state("large_state.txt").blob.length, 20_001
end

def test_nesting_is_bounded_on_both_sides(args, assert)
  deep = 1
  100.times { deep = [deep] }
  assert.equal! $orvik.deserialize_state($orvik.serialize_state(deep)), deep
  message = raised_text { Orvik::Serialize.literal([deep]) }
  assert.true! message.to_s.include?("nested more than 100 levels"), message.to_s
  message = raised_text { $orvik.deserialize_state("[" * 1001 + "]" * 1001) }
  assert.true! message.to_s.include?("nested too deeply"), message.to_s
  cycle = { name: "loop" }
  cycle[:self] = cycle
  assert.equal! Orvik::Serialize.literal(cycle), "{:name=>\"loop\", :self=>nil}"
end

def test_framework_objects_serialize_their_variables(args, assert)
  sound = Orvik::Sound.new(path: "a.wav")
  assert.equal! sound.serialize, { path: "a.wav" }
  assert.equal! sound.inspect, "{:path=>\"a.wav\"}"
  args.state.hp = 4
  exported = args.serialize
  assert.equal! exported[:state][:hp], 4
  assert.true! exported.key?(:grid)
end

# Seeded mutations of a saved state: each either loads or fails with the loader's message;
# nothing else escapes and no code runs.
def test_mutated_state_texts_load_or_fail_cleanly(args, assert)
  text = $orvik.serialize_state(rich_state)
  pieces = ["{", "}", "[", "]", ":", "=>", ",", "\"", "\\", "#", "{$pwned=1}", "`", "Float::NAN",
            "-", "e", ".", "9", "nil", " ", "\n", "\0", "\xff"]
  $pwned = nil
  loaded = 0
  refused = 0
  each_mutation(text, pieces, seed: 1234, seconds: 2.0) do |mutated|
    begin
      $orvik.deserialize_state(mutated)
      loaded += 1
    rescue Exception => e
      refused += 1
      unless e.message.start_with?("Failed to eval: ")
        assert.equal! e.message[0, 200], "a loader message", mutated[0, 200]
      end
    end
  end
  assert.nil! $pwned
  puts "state text mutations: #{loaded} loaded, #{refused} refused"
  assert.true! loaded > 0 && refused > 0, "#{loaded} loaded, #{refused} refused"
end
