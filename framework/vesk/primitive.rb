module Orvik
  # Array primitives. An Array has no kind until it is marked: marking flattens it in
  # place and extends that one object with modules that name its positions and give it a
  # primitive_marker. Marking is never undone.
  module Primitive
    ATTRIBUTES = {
      point: [:x, :y],
      rect: [:x, :y, :w, :h],
      solid: [:x, :y, :w, :h, :r, :g, :b, :a, :blendmode_enum],
      border: [:x, :y, :w, :h, :r, :g, :b, :a, :blendmode_enum],
      line: [:x, :y, :x2, :y2, :r, :g, :b, :a, :blendmode_enum],
      label: [:x, :y, :text, :size_enum, :alignment_enum, :r, :g, :b, :a, :font,
              :vertical_alignment_enum, :blendmode_enum],
      sprite: [:x, :y, :w, :h, :path, :angle, :a, :r, :g, :b, :tile_x, :tile_y, :tile_w,
               :tile_h, :flip_horizontally, :flip_vertically, :angle_anchor_x, :angle_anchor_y,
               :source_x, :source_y, :source_w, :source_h, :blendmode_enum]
    }.freeze

    CONTRACTS = {
      solid: "- x\n- y\n- w\n- h\n- r (optional, default 0)\n- g (optional, default 0)\n" \
             "- b (optional, default 0)\n- a (optional, default 255)\n- blendmode_enum (optional, default 1)\n",
      border: "- x\n- y\n- w\n- h\n- r (optional, default 0)\n- g (optional, default 0)\n" \
              "- b (optional, default 0)\n- a (optional, default 255)\n- blendmode_enum (optional, default 1)\n",
      sprite: "- x\n- y\n- w\n- h\n- path (optional, default \"pixel\")\n- angle (optional, default 0)\n" \
              "- angle_anchor_x, angle_anchor_y (optional, default 0.5)\n- r, g, b, a (optional, default 255)\n" \
              "- tile_x, tile_y (optional, default 0)\n- tile_w, tile_h (optional, default -1)\n" \
              "- flip_horizontally, flip_vertically (optional, default false)\n" \
              "- source_x, source_y (optional, default 0)\n- source_w, source_h (optional, default -1)\n" \
              "- blendmode_enum (optional, default 1)\n",
      label: "- x\n- y\n- text (optional, default \"\")\n- size_enum (optional, default 0)\n" \
             "- alignment_enum (optional, default 0)\n- r, g, b (optional, default 0)\n" \
             "- a (optional, default 255)\n- font (optional)\n" \
             "- vertical_alignment_enum (optional, default 2)\n- blendmode_enum (optional, default 1)\n",
      line: "- x\n- y\n- x2\n- y2\n- r, g, b (optional, default 0)\n- a (optional, default 255)\n" \
            "- blendmode_enum (optional, default 1)\n"
    }.freeze

    def self.contract(kind)
      CONTRACTS[kind] ||
        "No contract found for primitive #{kind}. The supported primitives are :label, :solid, :border, :sprite."
    end

    # Defines a reader and a writer for a position.
    def self.position(mod, name, index)
      mod.send(:define_method, name) { self[index] }
      mod.send(:define_method, "#{name}=") { |value| self[index] = value }
    end

    module Common
      def primitive_marker
        :pending
      end

      def to_hash
        kind = primitive_marker
        names = ATTRIBUTES[kind] || ATTRIBUTES[:rect]
        result = {}
        names.each { |name| result[name] = send(name) }
        result[:primitive_marker] = kind
        result
      end

      def merge(*args)
        kind = primitive_marker
        result = to_hash.merge(*args)
        result[:primitive_marker] = kind
        result
      end
    end

    module Point
      include Orvik::Geometry if Orvik.const_defined?(:Geometry)

      def x
        self[0]
      end

      def y
        self[1]
      end

      def w
        self[2] || 0
      end

      def h
        self[3] || 0
      end

      def x=(value)
        self[0] = value
      end

      def y=(value)
        self[1] = value
      end
    end

    module Rect
      [[:x, 0], [:y, 1], [:w, 2], [:h, 3]].each { |name, index| Primitive.position(self, name, index) }

      def rect
        self
      end
    end

    module Color
      [[:r, 4], [:g, 5], [:b, 6], [:a, 7]].each do |name, index|
        define_method(name) do
          # A String at 4 is a sprite's path: the Array carries no colour.
          return(name == :a ? 255 : 0) if self[4].is_a?(String)
          self[index]
        end
        define_method("#{name}=") { |value| self[index] = value }
      end
      Primitive.position(self, :blendmode_enum, 8)
    end

    module Solid
      def primitive_marker
        :solid
      end
    end

    module Border
      def primitive_marker
        :border
      end
    end

    module Line
      [[:x2, 2], [:y2, 3]].each { |name, index| Primitive.position(self, name, index) }

      def primitive_marker
        :line
      end

      def w
        nil
      end

      def h
        nil
      end
    end

    module Label
      LONG = [:x, :y, :text, :size_enum, :alignment_enum, :r, :g, :b, :a, :font,
              :vertical_alignment_enum, :blendmode_enum].freeze
      SHORT = { x: 0, y: 1, text: 2, r: 3, g: 4, b: 5, a: 6 }.freeze

      def primitive_marker
        :label
      end

      # Length 3, 6 or 7 is the short form [x, y, text, r, g, b, a].
      def __long_label__?
        length == 4 || length == 5 || length >= 8
      end

      LONG.each_with_index do |name, index|
        define_method(name) do
          return self[index] if __long_label__?
          short = SHORT[name]
          return self[short] if short
          [:size_enum, :alignment_enum].include?(name) ? 0 : nil
        end
        define_method("#{name}=") do |value|
          if __long_label__? || !SHORT[name]
            self[index] = value
          else
            self[SHORT[name]] = value
          end
        end
      end
    end

    module Sprite
      ATTRIBUTES[:sprite].each_with_index do |name, index|
        next if index < 4
        Primitive.position(self, name, index)
      end

      def primitive_marker
        :sprite
      end
    end

    module Triangle
      (ATTRIBUTES.values.flatten.uniq + [:x3, :y3, :to_hash]).each do |name|
        define_method(name) do |*_args|
          raise "* ERROR: ~Array##{name}~ is not supported, use a ~Hash~.\n" \
                "Triangles are drawn from Hashes only, for example:\n\n" \
                "#+begin_src\n  args.outputs.solids << { x: 0, y: 0, x2: 100, y2: 0, x3: 50, y3: 80 }\n#+end_src\n"
        end
      end

      def primitive_marker
        :solid
      end
    end

    # Mark methods: the kind's modules in order (a module the Array already has is kept
    # where it is, so a kind applied later wins).
    MARKS = {
      mark_as_point!: [Point],
      mark_as_rect!: [Point, Rect],
      mark_as_solid!: [Solid, Color, Point, Rect],
      mark_as_border!: [Border, Color, Point, Rect],
      mark_as_line!: [Point, Line, Color],
      mark_as_label!: [Label, Point],
      mark_as_sprite!: [Sprite, Point, Rect],
      mark_as_triangle!: [Triangle]
    }.freeze

    # The accessors that mark an unmarked Array with the kind they belong to.
    TRIGGERS = {
      mark_as_point!: [:x, :y, :x=, :y=],
      mark_as_rect!: [:w, :h, :w=, :h=, :rect],
      mark_as_solid!: [:r, :g, :b, :a, :blendmode_enum, :r=, :g=, :b=, :a=, :blendmode_enum=],
      mark_as_line!: [:x2, :y2, :x2=, :y2=],
      mark_as_label!: [:text, :size_enum, :alignment_enum, :font, :vertical_alignment_enum,
                       :text=, :size_enum=, :alignment_enum=, :font=, :vertical_alignment_enum=],
      mark_as_sprite!: [:path, :angle, :tile_x, :tile_y, :tile_w, :tile_h, :flip_horizontally,
                        :flip_vertically, :angle_anchor_x, :angle_anchor_y, :source_x, :source_y,
                        :source_w, :source_h, :path=, :angle=, :tile_x=, :tile_y=, :tile_w=,
                        :tile_h=, :flip_horizontally=, :flip_vertically=, :angle_anchor_x=,
                        :angle_anchor_y=, :source_x=, :source_y=, :source_w=, :source_h=]
    }.freeze

    KIND_MARKS = { solid: :mark_as_solid!, sprite: :mark_as_sprite!, label: :mark_as_label!,
                   line: :mark_as_line!, border: :mark_as_border! }.freeze

    def self.frozen_error(array, name, mark)
      "* ERROR:\nThe primitive function ~#{name}~ was invoked on array #{array}, which\n" \
      "required the invocation of ~#{mark}~ (this function dynamically\n" \
      "adds the ~#{name}~ helper function). This invocation failed because\n" \
      "the array is frozen (at some point before this exception, ~Array#freeze~\n" \
      "was invoked on this ~Array~ instance).\n\n" \
      "Here's how you can resolve this issue:\n\n" \
      "- Call ~#{mark}~ before freezing the array.\n\nOR\n\n" \
      "- Convert the array to a ~Hash~ (primitive functions are not dynamically\n" \
      "  added to ~Hash~ and can safely be frozen).\n"
    end

    def self.suggestions(array)
      [:solid, :label, :sprite, :line, :border].map { |kind| "  #{array}.#{kind}\n" }.join
    end
  end
end

class Array
  def mark_as_common!
    return self if is_a?(Orvik::Primitive::Common)
    if $warn_array_primitives
      stack = respond_to?(:caller, true) ? caller : []
      origin = stack.find { |frame| !frame.include?("primitive.rb") && !frame.include?("outputs.rb") }
      $warn_array_primitives_caller_lookup ||= {}
      if origin && !$warn_array_primitives_caller_lookup[origin]
        $warn_array_primitives_caller_lookup[origin] = true
        Kernel.puts "* ARRAY PRIMITIVE DETECTED AT:\n#{stack.join("\n")}"
      end
    end
    flatten!
    extend Orvik::Primitive::Common
    self
  end

  Orvik::Primitive::MARKS.each do |mark, modules|
    define_method(mark) do
      mark_as_common!
      modules.each { |mod| extend mod unless is_a?(mod) }
      self
    end
  end

  # The generic collections take only Arrays that already say what they are.
  def mark_assert!
    return self if is_a?(Orvik::Primitive::Common) && primitive_marker != :pending
    if first.is_a?(Symbol)
      rest = self[1..-1]
      __fill_console_with_source_search__(first.inspect) if respond_to?(:__fill_console_with_source_search__, true)
      raise "* ERROR:\nCannot add #{self} to outputs.(primitives|debug|reserved).\n\n" \
            "The symbol marker has been deprecated. You need to remove the symbol and instead do the following:\n\n" \
            "#{Orvik::Primitive.suggestions(rest)}"
    end
    __fill_console_with_source_search__(inspect) if respond_to?(:__fill_console_with_source_search__, true)
    raise "* ERROR:\nCannot add #{self} to outputs.(primitives|debug|reserved).\n\n" \
          "Auto-guessing the primitive has been deprecated. You need to mark #{self} explicitly as a primitive. " \
          "To do so, do one of the following:\n\n" \
          "#{Orvik::Primitive.suggestions(self)}"
  end

  # solid, sprite, label, line, border, point: mark this Array and return it.
  { solid: :mark_as_solid!, sprite: :mark_as_sprite!, label: :mark_as_label!,
    line: :mark_as_line!, border: :mark_as_border!, point: :mark_as_point! }.each do |kind, mark|
    define_method(kind) { send(mark) }
  end

  # solids, sprites, ...: convert every element in place into a primitive of that kind.
  Orvik::Primitive::KIND_MARKS.each do |kind, mark|
    define_method("#{kind}s") do
      copy = dup
      clear
      converted = Orvik::OutputsArray.new(:"#{kind}s", mark)
      copy.each do |element|
        begin
          converted.add_dwim(element)
          converted.each { |e| raise "#{e} is not a primitive" unless converted.resolved?(e) }
          converted.each { |e| push e }
          converted.clear
        rescue Exception => e
          raise e.class, "* ERROR:\nArray##{kind}s\nFailed to convert #{element} to a primitive.\n\n" \
                         "A primitive must respond to :primitive_marker, and then subsequently\n" \
                         "respond to  ALL the methods required for that specific marker:\n\n" \
                         "#{Orvik::Primitive.contract(kind)}\n#{e.message}\n"
        end
      end
      self
    end
  end

  # An accessor called on an Array that is not marked yet marks it with its kind first.
  Orvik::Primitive::TRIGGERS.each do |mark, names|
    names.each do |name|
      define_method(name) do |*args|
        begin
          send(mark)
        rescue FrozenError
          raise Orvik::Primitive.frozen_error(self, name, mark)
        end
        send(name, *args)
      end
    end
  end

  def inside_rect?(other, *args)
    begin
      mark_as_rect!
    rescue FrozenError
      raise Orvik::Primitive.frozen_error(self, :inside_rect?, :mark_as_rect!)
    end
    to_hash.inside_rect?(other, *args)
  end
end
