# Object, Class, Kernel and Exception extensions, and the missing-method errors.

def error_text
  yield
  nil
rescue Exception => e
  e.message
end

class ObjectTestShip
  attr_accessor :x, :y
  attr :hull
  attr_accessor :x
end

class ObjectTestEmpty
end

def test_object_attribute_list(args, assert)
  assert.equal! ObjectTestShip.attributes, [:x, :y, :hull]
  assert.equal! ObjectTestEmpty.attributes, []
  ship = ObjectTestShip.new
  ship.hull = 3
  assert.equal! ship.hull, 3
  assert.equal! ship.ivar(:hull), 3
  ship.ivar!(:hull, 4)
  assert.equal! ship.hull, 4
end

def test_object_small_helpers(args, assert)
  [
    [-> { nil.or(2) }, 2],
    [-> { 1.and(2) }, 2],
    [-> { false.and(2) }, false],
    [-> { "3".numeric_or_default(7) }, 7],
    [-> { 2.5.i_or_default }, 2],
    [-> { 2.f_or_default }, 2.0],
    [-> { nil.s_or_default("none") }, "none"],
    [-> { :a.s_or_default }, "a"],
    [-> { 4.let { |v| v * v } }, 16],
    [-> { 1.into([0]) }, [0, 1]],
    [-> { 1.hmap(a: 1) }, { a: 1 }],
    [-> { Object.new.primitive_marker }, nil],
    [-> { Object.new.id }, nil],
    [-> { xrepl { 1 } }, nil],
    [-> { comment { 1 } }, nil],
    [-> { Hash.serialize }, "Hash"],
    [-> { 2.5.serialize }, 2.5]
  ].each_with_index do |(call, expected), i|
    assert.equal! call.call, expected, "case #{i}"
  end
  table = (0..100).map { |i| i / 100.0 }
  20.times { assert.true! table.include?(1.fast_rand) }
  assert.true! nil.fast_rand.is_a?(Float)
end

def test_object_errors(args, assert)
  assert.true! error_text { 1.let }.start_with?("* ERROR: Object#let needs a block. Here's an example of how to use let:\n")
  assert.equal! error_text { purge_class(3) }, "* ERROR:\nPurge class requires a symbol.\n\n"
  text = error_text { ObjectTestEmpty.new * [1, 2] }
  assert.true! text.start_with?("* ERROR:\nYou attempted to do multiplication on ObjectTestEmpty. This construct\n"), text
  o = Object.new
  ObjectMetadata.with_meta(o, :tag)
  assert.equal! ObjectMetadata.meta(o), :tag
  assert.equal! ObjectMetadata.meta!(o), :tag
  assert.nil! ObjectMetadata.meta(Object.new)
  plain = Object.new
  text = error_text { ObjectMetadata.meta!(plain) }
  assert.true! text.start_with?("* ERROR:\nNo metadata found for #{plain} of type Object. Did the reference change?\n** BACKTRACE:\n"), text
end

def test_object_purge_class(args, assert)
  Object.const_set(:ObjectTestDoomed, Class.new)
  purge_class(:ObjectTestDoomed)
  assert.false! Object.const_defined?(:ObjectTestDoomed)
  purge_class("ObjectTestNeverDefined")
  assert.ok!
end

def test_object_missing_method_message(args, assert)
  ship = ObjectTestEmpty.new
  expected = "* ERROR - :warp method missing on ~ObjectTestEmpty~.\n" \
             "The method named\n" \
             "  :warp\n" \
             "with args\n" \
             "  [9]\n" \
             "doesn't exist on\n" \
             "  [ObjectTestEmpty].\n" \
             "#+begin_src ~ObjectTestEmpty#inspect~\n" \
             "#{ship.inspect}\n" \
             "#+end_src ~ObjectTestEmpty#inspect~ for :warp method missing on ~ObjectTestEmpty~"
  assert.equal! error_text { ship.warp(9) }, expected
  # Without arguments the "with args" lines are left out.
  assert.false! error_text { ship.warp }.include?("with args")
  # A module included by the class shows in the hierarchy; interpreter names do not.
  assert.true! error_text { [].warp }.include?("doesn't exist on\n  [Array, Enumerable].\n")
  # The top-level object gets the short form.
  top = eval("self")
  assert.equal! error_text { top.send(:method_missing, :nowhere) }, "* ERROR:\nUndefined method nowhere for main.\n\n"
  assert.equal! error_text { top.send(:method_missing, :args) },
                "* ERROR:\nUndefined method args for main. Did you forget to pass in args as a parameter?\n\n"
end

def test_object_docs_names_are_redirected(args, assert)
  text = error_text { ObjectTestEmpty.new.doc_flying }
  assert.true! text.start_with?("* ERROR:\nUnable to find documentation named doc_flying on either the instance "), text
  assert.true! text.end_with?(" or the class ObjectTestEmpty.\n\n"), text
end

def test_class_helpers(args, assert)
  klass = Class.new do
    def speak
      :original
    end
  end
  klass.alias_method_once(new_method_name: :old_speak, target_method_name: :speak)
  klass.send(:define_method, :speak) { :wrapped }
  klass.alias_method_once(new_method_name: :old_speak, target_method_name: :speak)
  assert.equal! klass.new.old_speak, :original
  assert.equal! Hash.to_s, "Hash (includes Orvik::Geometry, Enumerable)"
  assert.equal! ObjectTestEmpty.to_s, "ObjectTestEmpty"
end

def test_exception_backtrace_outline(args, assert)
  e = RuntimeError.new("x")
  assert.equal! e.__backtrace_to_org__, ""
  begin
    raise "boom"
  rescue => raised
    text = raised.__backtrace_to_org__
    assert.true! text.start_with?("** Backtrace:\n*** "), text
  end
end

def test_kernel_tick_counters(args, assert)
  saved = [Kernel.tick_count, Kernel.global_tick_count]
  Kernel.tick_count = 5
  Kernel.global_tick_count = 9
  assert.equal! [Kernel.tick_count, Kernel.global_tick_count], [5, 9]
  Kernel.tick_count += 1
  assert.equal! Kernel.tick_count, 6
  assert.true! Kernel.const_defined?(:Hash)
  assert.false! Kernel.const_defined?(:NoSuchConstantHere)
  Kernel.tick_count = 13
  assert.nil! puts6("not on a multiple of six")
ensure
  Kernel.tick_count, Kernel.global_tick_count = saved
end

def test_object_pretty_exception_text(args, assert)
  e = RuntimeError.new("first\nsecond")
  text = ObjectTestEmpty.new.__pretty_print_exception__(e)
  assert.true! text.start_with?("* EXCEPTION:\nfirst\nsecond\nObjectTestEmpty\n"), text
  inner = ArgumentError.new("inner")
  text = ObjectTestEmpty.new.__pretty_print_exception__(e, inner)
  assert.true! text.start_with?("* EXCEPTION:\nfirst\nsecond\n* INNER EXCEPTION: inner\n"), text
end

def test_docs_are_listed_searched_and_redirected(args, assert)
  assert.true! docs_classes.include?("Orvik::Args")
  assert.true! docs.include?("- ~Orvik::Args.docs_state~")
  assert.true! docs_search("entity").include?("** ~Orvik::Args.docs_state~")
  assert.true! docs_search("no-such-word-anywhere").include?("nothing found")
  # doc_ names are read as docs_ and reach the class when the instance has no such text.
  assert.equal! args.doc_state, Orvik::Args.docs_state
end

def test_object_help_and_completion(args, assert)
  ship = ObjectTestShip.new
  assert.equal! ship.autocomplete_methods, [:hull, :hull=, :x, :x=, :y, :y=]
  assert.equal! ship.help,
                "\nCustomized help is not available for type [ObjectTestShip]. But, here are a list of methods that are available to invoke:\n\n" \
                "hull\nhull=\nx\nx=\ny\ny=" \
                "\n\nIf the methods above don't provide you what you need, you should contact Velmora about fleshing this out a bit more.\n"
  assert.equal! Object.new.help, "\nType $orvik.help into the console.\n"
end
