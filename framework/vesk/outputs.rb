module Orvik
  # One draw collection of a pass (args.outputs.sprites and its siblings). Appending with
  # << turns what the game means into primitives (add_dwim, native): Hashes, entities and
  # objects are kept as they are, Arrays of primitives are concatenated, and an Array that
  # is itself one primitive is marked with the collection's kind.
  #
  # Arrays hold no instance variables in this interpreter, so the collection's settings
  # live on its singleton class.
  class OutputsArray < Array
    def initialize(reference_name = nil, mark_method = nil, outputs_with_ids = nil)
      super()
      settings = singleton_class
      settings.instance_variable_set(:@reference_name, reference_name)
      settings.instance_variable_set(:@mark_method, mark_method)
      settings.instance_variable_set(:@outputs_with_ids, outputs_with_ids)
    end

    def reference_name
      singleton_class.instance_variable_get(:@reference_name)
    end

    def mark_method
      singleton_class.instance_variable_get(:@mark_method)
    end

    def outputs_with_ids
      singleton_class.instance_variable_get(:@outputs_with_ids)
    end

    def <<(other)
      $perf_counter_outputs_push_count = ($perf_counter_outputs_push_count || 0) + 1
      return self if other.nil? || other.equal?(false)
      if other.is_a?(Hash) || other.is_a?(Array) || !other.is_a?(Enumerable)
        add_dwim other
        __register_id__ other if other.is_a?(Hash)
      else
        add_dwim other.to_a
      end
      self
    end

    # With a Symbol: the primitive registered under that id in this tick.
    def [](*args)
      if args.length == 1 && args[0].is_a?(Symbol)
        ids = outputs_with_ids
        return ids ? ids[args[0]] : nil
      end
      super
    end

    def mark_and_id!(o)
      $perf_counter_primitive_is_array = ($perf_counter_primitive_is_array || 0) + 1
      o.send(mark_method) if mark_method && !resolved?(o)
      __register_id__ o
      o
    end

    # An Array is one primitive (rather than a list of them) when it holds a scalar, or
    # looks like [[x, y, w, h], [r, g, b]] or [[x, y], ...].
    def array_primitive?(os)
      return true if os.last.is_a?(ValueType)
      return true if os.any? { |o| o.is_a?(ValueType) }
      second = os[1]
      return true if second.is_a?(Array) && second.length == 3 && second.all? { |v| v.is_a?(Numeric) }
      first = os[0]
      return true if first.is_a?(Array) && first.length == 2 && first.all? { |v| v.is_a?(Numeric) }
      false
    end

    def __register_id__(o)
      ids = outputs_with_ids
      return unless ids
      key = o.is_a?(Hash) ? o[:id] : (o.respond_to?(:id) ? o.id : nil)
      ids[key] = o if key
    end
  end

  # The mixed collections (primitives, debug, reserved): every element must say what it is.
  class GenericOutputsArray < OutputsArray
    def resolved?(o)
      if !o.is_a?(Array) && !o.primitive_marker
        raise "* ERROR:\n#{o}\n\n" \
              "I don't know how to use the above #{o.class} with SDL's FFI. Please\n" \
              "add a method on the object called ~primitive_marker~ that\n" \
              "returns :solid, :sprite, :label, :line, or :border. If the object\n" \
              "is a Hash, please add { primitive_marker: :PRIMITIVE_SYMBOL } to the Hash.\n\n"
      end
      super
    end
  end

  class PixelArray
    attr_accessor :width, :height, :pixels

    def initialize
      @width = 0
      @height = 0
      @pixels = []
    end

    alias_method :w, :width
    alias_method :h, :height
    alias_method :w=, :width=
    alias_method :h=, :height=
  end

  class Sound
    include Orvik::Serialize if Orvik.const_defined?(:Serialize)

    attr_accessor :path

    def initialize(opts = {})
      @path = opts[:path]
    end

    def self.parse(v)
      return nil if v.nil?
      return v if v.is_a?(Sound)
      return Sound.new(path: v) if v.is_a?(String)
      raise "* ERROR: I don't know how to parse #{v} into a #{self}."
    end

    def to_s
      @path.to_s
    end
  end

  # The draw collections of one render pass (the screen, or a render target).
  class Outputs
    DEFAULT_BACKGROUND = [230, 230, 230, 255].freeze

    KINDS = [[:solids, :mark_as_solid!], [:sprites, :mark_as_sprite!],
             [:labels, :mark_as_label!], [:lines, :mark_as_line!],
             [:borders, :mark_as_border!]].freeze
    GENERIC = [:primitives, :debug, :reserved].freeze
    PER_TICK = [:labels, :sprites, :lines, :solids, :borders, :primitives, :debug].freeze
    SERIALIZED = [:solids, :sprites, :lines, :labels, :sounds, :borders, :primitives,
                  :static_solids, :static_borders, :static_sprites, :static_lines,
                  :static_labels, :static_primitives].freeze

    attr_accessor :target, :width, :height, :transient, :clear_before_render, :sounds, :args
    attr_reader :screenshots, :outputs_with_ids, :static_outputs_with_ids

    (KINDS.map(&:first) + GENERIC).each do |name|
      attr_reader name, :"static_#{name}"
    end

    def initialize(opts = {})
      @args = opts[:args]
      runtime = @args ? @args.runtime : nil
      @target = opts[:target] ? opts[:target].to_s : nil
      @width = opts[:width] || (runtime ? runtime.logical_width : 1280)
      @height = opts[:height] || (runtime ? runtime.logical_height : 720)
      @transient = false
      @background_color = opts[:background_color_override] || DEFAULT_BACKGROUND.dup
      @clear_before_render = true
      @sounds = []
      @outputs_with_ids = {}
      @static_outputs_with_ids = {}
      KINDS.each do |name, mark|
        instance_variable_set("@#{name}", OutputsArray.new(name, mark, @outputs_with_ids))
        instance_variable_set("@static_#{name}",
                              OutputsArray.new(:"static_#{name}", mark, @static_outputs_with_ids))
      end
      GENERIC.each do |name|
        instance_variable_set("@#{name}", GenericOutputsArray.new(name, :mark_assert!, @outputs_with_ids))
        instance_variable_set("@static_#{name}",
                              GenericOutputsArray.new(:"static_#{name}", :mark_assert!,
                                                      @static_outputs_with_ids))
      end
      @screenshots = OutputsArray.new(:screenshots, :mark_as_sprite!, @outputs_with_ids)
    end

    # Assigning a whole collection is the retired interface.
    (KINDS.map(&:first) + GENERIC).each do |name|
      [name, :"static_#{name}"].each do |collection|
        define_method("#{collection}=") do |_value|
          raise "* ERROR: ~args.outputs.#{collection}=~ has been deprecated.\n" \
                "Append to the collection instead: ~args.outputs.#{collection} << primitive~.\n"
        end
      end
    end

    alias_method :w, :width
    alias_method :h, :height
    alias_method :w=, :width=
    alias_method :h=, :height=

    # A render target of this tick, created on first use.
    def [](name)
      @args.render_target(name)
    end

    def background_color
      runtime = @args ? @args.runtime : nil
      status = runtime ? runtime.instance_variable_get(:@load_status) : :ready
      return [0, 0, 0] if status != :ready || Kernel.global_tick_count < 0
      color = @background_color || DEFAULT_BACKGROUND
      [(color[0] || 230).to_i, (color[1] || 230).to_i, (color[2] || 230).to_i,
       (color[3] || 255).to_i]
    end

    def background_color=(value)
      return if value == @background_color
      begin
        value[0..3].each { |c| c.to_i unless c.nil? }
      rescue Exception => e
        target = @target ? "args.outputs[:#{@target}].background_color" : "args.outputs.background_color"
        raise e.class, "* ERROR: Failed to set background_color for Output.\n" \
                       "The ~value~ sent to\n\n  #{target}=\n\nlooks invalid\n\n" \
                       "  #{value} (#{value.class})\n\n" \
                       "~Outputs#background_color must be an ~Array~ with three or four values " \
                       "representing the background color's rgba. For example:\n\n" \
                       "#+begin_src\n  #{target} = [255, 0, 0] # red background\n#+end_src\n\n" \
                       "#{e.message}\n\n"
      end
      @background_color = value
    end

    # End of every step: sizes fall back to the logical canvas, sounds become Sound objects.
    def tick
      runtime = @args ? @args.runtime : nil
      @width ||= runtime ? runtime.logical_width : 1280
      @height ||= runtime ? runtime.logical_height : 720
      @sounds ||= []
      @sounds = @sounds.map { |s| Sound.parse(s) }
      nil
    end

    def can_screenshot?
      Kernel.tick_count > 0
    end

    def clear_non_static
      @background_color = DEFAULT_BACKGROUND.dup
      @clear_before_render = true
      @screenshots.clear if can_screenshot?
      @outputs_with_ids.clear
      PER_TICK.each { |name| send(name).clear }
    end

    def clear_non_static_reserved
      @reserved.clear
    end

    def clear
      clear_non_static
      (KINDS.map(&:first) + GENERIC).each do |name|
        send(:"static_#{name}").clear unless name == :reserved
      end
      @static_outputs_with_ids.clear
    end

    def serialize
      result = {}
      SERIALIZED.each do |name|
        collection = send(name) || []
        result[name] = collection.map { |e| e.respond_to?(:serialize) ? e.serialize : e }
      end
      result
    end

    def inspect
      serialize.to_s
    end

    def to_s
      inspect
    end
  end
end
