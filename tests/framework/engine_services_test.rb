# The engine services games reach through $orvik: XML and JSON into Ruby values (from text
# and from files), image pixels, the clipboard and window title, controller mappings,
# native extensions that are not there, the bytecode listing, and the runtime's
# diagnostics primitives.

def raised
  yield
  nil
rescue Exception => e
  e
end

def test_json_of_every_shape_round_trips(args, assert)
  value = { "int" => 1, "neg" => -7, "float" => 1.5, "exp" => 25.0, "t" => true, "f" => false,
            "nil" => nil, "s" => "caf\u00e9 \"q\" \\ /", "empty_s" => "", "a" => [1, [2, [3]], {}],
            "o" => { "nested" => { "deep" => [] } }, "big" => 9007199254740992 }
  text = '{"int": 1, "neg": -7, "float": 1.5, "exp": 2.5e1, "t": true, "f": false, "nil": null, ' \
         '"s": "caf\u00e9 \"q\" \\\\ \/", "empty_s": "", "a": [1, [2, [3]], {}], ' \
         '"o": {"nested": {"deep": []}}, "big": 9007199254740992}'
  assert.equal! $orvik.parse_json(text), value
  assert.equal! $orvik.parse_json(text).keys, value.keys
  assert.true! $orvik.write_file("services/data.json", text)
  assert.equal! $orvik.parse_json_file("services/data.json"), value
  assert.nil! $orvik.parse_json('{"a": [1, 2')
  assert.nil! $orvik.parse_json_file("services/missing.json")
  # Beyond 64 bits a number is a Float rather than an overflowed Integer.
  assert.equal! $orvik.parse_json("[99999999999999999999]")[0].class, Float
  # (Compared as text: the interpreter compares Integers this large by identity.)
  assert.equal! $orvik.parse_json("[-9223372036854775808]")[0].to_s, "-9223372036854775808"
  assert.equal! $orvik.parse_json("[-9223372036854775808]")[0].class, Integer
end

def test_xml_of_every_shape_round_trips(args, assert)
  text = "<?xml version=\"1.0\"?>\n<?app mode=\"x\"?>\n<level name=\"one\" size='3'>\n" \
         "  <row>a &amp; b</row>\n  <row><![CDATA[<raw>]]></row>\n  <empty/>\n</level>\n"
  doc = $orvik.parse_xml(text)
  assert.equal! doc[:type], :element
  assert.nil! doc[:name]
  pi, level = doc[:children]
  assert.equal! pi, { type: :pi, name: "app", data: "mode=\"x\"" }
  assert.equal! level[:name], "level"
  assert.equal! level[:attributes], { "name" => "one", "size" => "3" }
  assert.equal! level[:children].map { |c| c[:name] }, ["row", "row", "empty"]
  assert.equal! level[:children][0][:children], [{ type: :content, data: "a & b" }]
  assert.equal! level[:children][1][:children], [{ type: :content, data: "<raw>" }]
  assert.false! level[:children][2].key?(:attributes)
  # Without stripping, the whitespace between elements is kept.
  loose = $orvik.parse_xml(text, false)
  assert.equal! loose[:children][1][:children][0], { type: :content, data: "\n  " }
  assert.true! $orvik.write_file("services/level.xml", text)
  assert.equal! $orvik.parse_xml_file("services/level.xml"), doc
  assert.nil! $orvik.parse_xml("<a><b></a>")
  assert.nil! $orvik.parse_xml_file("services/missing.xml")
end

def test_image_pixels(args, assert)
  image = $orvik.get_pixels("sprites/pixels.png")
  assert.equal! [image[:w], image[:h]], [3, 2]
  # 0xAABBGGRR, row by row from the top, as pixel arrays take them.
  assert.equal! image[:pixels], [0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0x04030201, 0x00FFFFFF, 0xFF1E140A]
  assert.nil! $orvik.load_image("sprites/missing.png")
  assert.true! $orvik.write_file("services/not_an_image.png", "GIF89a garbage")
  assert.nil! $orvik.load_image("services/not_an_image.png")
end

def test_window_clipboard_and_controller_services(args, assert)
  misc = FFI::Misc.new
  assert.true! misc.getclipboard.is_a?(String)
  assert.nil! misc.set_window_title("Engine services \u2713")
  assert.nil! misc.close_raw_joystick(12345)
  assert.nil! misc.convert_rawjoystick_to_controller(-1)
  # A line break would add lines of its own to the user's mapping file.
  error = raised { misc.add_controller_config("030000005e0400008e02000010010000,X,a:b0\n03000000,evil,a:b1") }
  assert.true! error.is_a?(ArgumentError), error
  error = raised { misc.add_controller_config("xx\r") }
  assert.true! error.is_a?(ArgumentError), error
  # A line SDL refuses is not written either; nothing raises.
  assert.nil! misc.add_controller_config("not a mapping")
  assert.false! FFI::File.new.path_exists("user_controller_mappings.txt")
end

def test_native_extension_that_is_not_there(args, assert)
  assert.false! $orvik.dlopen("no/such/extension")
  assert.false! $orvik.dlopen("../../etc/passwd")
  assert.false! $orvik.dlopen("")
end

def test_dump_codegen_runs_nothing(args, assert)
  $dump_codegen_ran = false
  assert.nil! FFI::Compiler.new.dump_codegen("$dump_codegen_ran = true")
  assert.false! $dump_codegen_ran
  error = raised { FFI::Compiler.new.dump_codegen("def broken(") }
  assert.true! error.is_a?(SyntaxError) || error.is_a?(ScriptError), error
end

def test_framerate_diagnostics_primitives(args, assert)
  prims = $orvik.framerate_diagnostics_primitives
  assert.equal! prims.length, 6
  assert.equal! prims[0].slice(:x, :w, :h, :a), { x: 0, w: 500, h: 93, a: 128 }
  assert.equal! prims[0].primitive_marker, :solid
  assert.equal! prims[1][:text], "More Info via Velmora Console: $orvik.framerate_diagnostics"
  assert.true! prims[2][:text].start_with?("FPS: "), prims[2][:text]
  assert.equal! prims[2][:text], format("FPS: %.2f", $orvik.current_framerate)
  assert.equal! prims[1..5].map { |p| p[:y] }, [5, 20, 35, 50, 65].map(&:from_top)
  assert.equal! prims[1..5].map { |p| [p[:x], p[:size_enum], p[:r], p.primitive_marker] }.uniq,
                [[5, -2, 255, :label]]
  assert.true! prims[5][:text].start_with?("Mouse: ")
  assert.equal! $orvik.current_framerate_primitives.length, 6
  # Every one of them can be drawn.
  args.outputs.debug << prims
end

def test_vectors_and_matrices_through_the_framework(args, assert)
  v = Matrix.vec2(3, 4)
  assert.equal! Matrix.normalize(v).class, Vec2
  assert.equal! (v + Matrix.vec2(1, 1)), { x: 4.0, y: 5.0 }
  assert.equal! v * Matrix.mat2(0, -1, 1, 0), { x: -4.0, y: 3.0 }
  assert.equal! v.x, 3
  assert.equal! Matrix.vec4(1, 2, 3, 4).w, 4
  assert.equal! Matrix.distance(v, Matrix.vec2(0, 0)), 5.0
end
