# The runtime's Ruby drawing methods: the FFI::Draw call each primitive becomes, draw_override,
# the error text for primitives that cannot be converted, and the texture-atlas naming.

# Stands in for FFI::Draw and records every call.
class RecordingDraw
  attr_reader :calls

  def initialize
    @calls = []
  end

  def method_missing(name, *args)
    @calls << [name, *args]
    nil
  end

  def respond_to_missing?(*)
    true
  end
end

def with_recording_draw(runtime)
  real = runtime.ffi_draw
  recorder = RecordingDraw.new
  runtime.instance_variable_set(:@ffi_draw, recorder)
  yield recorder
ensure
  runtime.instance_variable_set(:@ffi_draw, real)
end

def error_text
  yield
  nil
rescue Exception => e
  e.message
end

def test_draw_calls_for_each_kind(args, assert)
  runtime = args.runtime
  with_recording_draw(runtime) do |draw|
    # [method, primitive, expected FFI::Draw call]
    [
      [:draw_solid, { x: 1, y: 2, w: 3, h: 4, r: 5 }, [:draw_solid_2, 1, 2, 3, 4, 5, nil, nil, nil, 1]],
      [:draw_solid, { x: 1, y: 2, x2: 3, y2: 4, x3: 5, y3: 6 },
       [:draw_triangle, 1, 2, 3, 4, 5, 6, nil, nil, nil, nil, nil, nil, nil, nil, nil, nil, nil, 1]],
      [:draw_border, [1, 2, 3, 4, 9, 8, 7].border, [:draw_border_2, 1, 2, 3, 4, 9, 8, 7, nil, 1]],
      [:draw_sprite, { x: 1, y: 2, w: 3, h: 4, path: "a.png" }, [:draw_sprite_hash, { x: 1, y: 2, w: 3, h: 4, path: "a.png" }]],
      [:draw_sprite, [1, 2, 3, 4].sprite,
       [:draw_sprite_4, 1, 2, 3, 4, "pixel", nil, nil, nil, nil, nil, nil, nil, nil, nil, false, false,
        nil, nil, nil, nil, nil, nil, 1]],
      [:draw_sprite, { x: 1, y: 2, x2: 3, y2: 4, x3: 5, y3: 6 },
       [:draw_triangle, 1, 2, 3, 4, 5, 6, 255, 255, 255, 255, "pixel", nil, nil, nil, nil, nil, nil, 1]],
      [:draw_label, { x: 1, y: 2, text: 42 }, [:draw_label_3, 1, 2, "42", nil, nil, nil, nil, nil, nil, nil, 2, 1]],
      [:draw_line, { x: 10, y: 10, w: 0, h: 100 }, [:draw_line_2, 10, 10, 10, 109, nil, nil, nil, nil, 1]],
      [:draw_line, [1, 2, 3, 4].line, [:draw_line_2, 1, 2, 3, 4, nil, nil, nil, nil, 1]],
      [:draw_screenshot, { x: 0, y: 0, w: 10, h: 10, path: "s.png", a: 255 },
       [:draw_screenshot, "s.png", 0, 0, 10, 10, nil, 255, nil, nil, nil] + [nil] * 12],
    ].each do |method, primitive, expected|
      draw.calls.clear
      runtime.send(method, primitive)
      assert.equal! draw.calls, [expected], "#{method} #{primitive.inspect}"
    end
    draw.calls.clear
    assert.nil! runtime.draw_solid(nil)
    runtime.draw_solid(args.state.new_entity(:box, x: 1, y: 1, w: 1, h: 1))
    assert.equal! draw.calls.length, 1
    assert.equal! draw.calls[0][0], :draw_solid_2
  end
end

def test_draw_override_and_primitive_dispatch(args, assert)
  runtime = args.runtime
  with_recording_draw(runtime) do |draw|
    drawn = Object.new
    def drawn.draw_override(ffi)
      ffi.custom(:called)
    end
    runtime.draw_label(drawn)
    runtime.draw_primitive(drawn)
    assert.equal! draw.calls, [[:custom, :called], [:custom, :called]]
    draw.calls.clear
    runtime.draw_primitive([0, 0, 1, 1].border)
    runtime.draw_primitive({ x: 0, y: 0, text: "t" })
    assert.equal! draw.calls.map(&:first), [:draw_border_2, :draw_label_3]
  end
end

def test_draw_conversion_errors_are_reported_once(args, assert)
  runtime = args.runtime
  with_recording_draw(runtime) do |_draw|
    broken = Object.new
    def broken.x
      raise "no x here"
    end
    text = error_text { runtime.draw_border(broken) }
    assert.true! text.to_s.start_with?("* ERROR:\nFailed to convert #{broken} for rendering (border).\n\nA primitive must respond to :primitive_marker, and then subsequently\nrespond to ALL the methods required for that specific marker:\n\n- x\n"), text
    assert.true! text.to_s.end_with?("no x here\n"), text
    # The same broken primitive drawn again in later frames is not reported again.
    assert.nil!(error_text { runtime.draw_border(broken) })
  end
end

def test_draw_texture_atlas_entries(args, assert)
  runtime = args.runtime
  [
    ["hero@200.png", { atlas_basename: "hero", scale: 200, extension: "png", dirname: "" }],
    ["chars/hero.png", { atlas_basename: "hero", scale: 100, dirname: "chars" }],
    ["hero@big.png", { atlas_basename: "hero@big", scale: 100 }],
    [".hidden", { basename: ".hidden", extension: "" }],
  ].each do |path, expected|
    entry = runtime.__texture_atlas_entry__(path)
    expected.each { |key, value| assert.equal! entry[key], value, "#{path} #{key}" }
  end
  [[nil, "sprites"], ["", "sprites"], ["./", "sprites"], ["../x", "sprites"], ["/art/", "art"], ["art", "art"]].each do |given, dir|
    assert.equal! runtime.__texture_atlas_directory__(given), dir, given.inspect
  end
end

def test_draw_texture_atlas_scan(args, assert)
  runtime = args.runtime
  file = runtime.ffi_file
  ["hero.png", "hero@200.png", "hero@125.png", "solo.png", "sub/coin.png", "sub/coin@400.png",
   ".hidden/ghost.png", ".hidden/ghost@200.png"].each do |name|
    file.write("atlas_scan_test/#{name}", "not really an image")
  end
  atlas = runtime.get_texture_atlas("/atlas_scan_test/")
  assert.equal! atlas.keys.sort, ["atlas_scan_test/hero.png", "atlas_scan_test/sub/coin.png"]
  hero = atlas["atlas_scan_test/hero.png"]
  # [scale, variant used, its scale]: missing variants fall back to a smaller one.
  [[100, "hero.png", 100], [125, "hero@125.png", 125], [150, "hero.png", 100],
   [200, "hero@200.png", 200], [250, "hero@125.png", 125], [300, "hero.png", 100],
   [400, "hero@200.png", 200]].each do |scale, variant, variant_scale|
    assert.equal! hero[:"texture_#{scale}"], "atlas_scan_test/#{variant}", "texture_#{scale}"
    assert.equal! hero[:"texture_#{scale}_scale_enum"], variant_scale, "texture_#{scale}_scale_enum"
  end
  coin = atlas["atlas_scan_test/sub/coin.png"]
  assert.equal! [coin[:texture_400], coin[:texture_200]], ["atlas_scan_test/sub/coin@400.png", "atlas_scan_test/sub/coin.png"]
end
