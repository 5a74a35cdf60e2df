module Orvik
  # The draw collections of one render pass (the screen or a render target).
  #
  # This is the interface the runtime's tick and the host's pass walk call: the
  # collections, the pass attributes, and clearing between ticks. Primitive conversion,
  # ids, render-target sugar and the deprecation errors complete it later.
  # Arrays cannot carry instance variables in this interpreter, so the collection's name,
  # mark method and id table are not kept on it.
  class OutputsArray < Array
    def initialize(_reference_name = nil, _mark_method = nil, _outputs_with_ids = nil)
      super()
    end
  end

  class GenericOutputsArray < OutputsArray
  end

  class PixelArray
    attr_accessor :width, :height, :pixels

    def initialize
      @width = 0
      @height = 0
      @pixels = []
    end

    def w
      @width
    end

    def h
      @height
    end
  end

  class Outputs
    COLLECTIONS = [:solids, :sprites, :labels, :lines, :borders, :primitives, :debug,
                   :reserved].freeze

    attr_accessor :target, :width, :height, :transient, :background_color,
                  :clear_before_render, :sounds
    attr_reader :screenshots, :args

    COLLECTIONS.each do |name|
      attr_reader name, :"static_#{name}"
    end

    def initialize(opts = {})
      @args = opts[:args]
      runtime = @args ? @args.runtime : nil
      @target = opts[:target] ? opts[:target].to_s : nil
      @width = opts[:width] || (runtime ? runtime.logical_width : 1280)
      @height = opts[:height] || (runtime ? runtime.logical_height : 720)
      @transient = false
      @background_color = opts[:background_color_override] || [230, 230, 230, 255]
      @clear_before_render = true
      @sounds = []
      @screenshots = OutputsArray.new(:screenshots, :mark_as_sprite!)
      COLLECTIONS.each do |name|
        klass = [:primitives, :debug, :reserved].include?(name) ? GenericOutputsArray : OutputsArray
        instance_variable_set("@#{name}", klass.new(name))
        instance_variable_set("@static_#{name}", klass.new(:"static_#{name}"))
      end
    end

    def w
      @width
    end

    def h
      @height
    end

    def w=(value)
      @width = value
    end

    def h=(value)
      @height = value
    end

    # A render target of this tick, created on first use.
    def [](name)
      @args.render_target(name)
    end

    # Called by the runtime on every pass after the game's tick.
    def tick
      nil
    end

    def clear_non_static
      COLLECTIONS.each { |name| send(name).clear unless name == :reserved }
      @screenshots.clear
      @sounds.clear
    end

    def clear_non_static_reserved
      @reserved.clear
    end

    def clear
      COLLECTIONS.each do |name|
        send(name).clear
        send(:"static_#{name}").clear
      end
      @screenshots.clear
      @sounds.clear
    end

    def serialize
      result = { target: @target, width: @width, height: @height }
      COLLECTIONS.each do |name|
        result[name] = send(name).length
        result[:"static_#{name}"] = send(:"static_#{name}").length
      end
      result
    end

    def inspect
      "#<Orvik::Outputs #{@target || 'screen'}>"
    end

    def to_s
      inspect
    end
  end
end
