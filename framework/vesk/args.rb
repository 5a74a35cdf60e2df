module Orvik
  # The one object handed to the game's tick: input snapshot, outputs, persistent and
  # per-step state, the grid and the framework's service modules.
  class Args
    include Orvik::Serialize if Orvik.const_defined?(:Serialize)

    attr_accessor :inputs, :outputs, :state, :temp_state, :grid, :passes, :audio, :cvars,
                  :events, :runtime, :recording, :geometry, :fn, :layout, :easing, :string,
                  :wizards, :render_targets, :pixel_arrays

    alias_method :orvik, :runtime
    alias_method :orvik=, :runtime=

    AUTOCOMPLETE_METHODS = [:inputs, :outputs, :orvik, :state, :geometry, :audio, :grid, :layout, :fn].freeze

    def initialize(runtime, recording)
      @runtime = runtime
      @recording = recording
      @inputs = Args.__construct__(:Inputs)
      @outputs = Args.__construct__(:Outputs, args: self)
      @state = OpenEntity.new
      @state.tick_count = -1
      @temp_state = OpenEntity.new
      @grid = Grid.new(runtime)
      @passes = []
      @audio = {}
      @cvars = {}
      @events = { resize_occurred: false }
      @geometry = Args.__module__(:Geometry)
      @fn = Args.__module__(:Fn)
      @easing = Args.__module__(:Easing)
      @string = String
      @wizards = Args.__construct__(:Wizards)
      if @grid.orientation == :portrait
        @layout = Args.__construct__(:Layout, @grid.w, @grid.h, 9, 16, @grid.orientation)
      else
        @layout = Args.__construct__(:Layout, @grid.w, @grid.h, 16, 9, @grid.orientation)
      end
      @render_targets = {}
      @pixel_arrays = {}
    end

    # Framework classes built by other files; an instance is made only when the class
    # is part of this build, so that a partial framework still starts.
    def self.__construct__(name, *args)
      return nil unless Orvik.const_defined?(name)
      Orvik.const_get(name).new(*args)
    end

    def self.__module__(name)
      Orvik.const_defined?(name) ? Orvik.const_get(name) : nil
    end

    def tick_count
      @state.tick_count
    end

    def tick_count=(value)
      @state.tick_count = value
    end

    [:solids, :static_solids, :sprites, :static_sprites, :labels, :static_labels, :lines,
     :static_lines, :borders, :static_borders, :primitives, :static_primitives].each do |name|
      define_method(name) { @outputs.send(name) }
    end

    [:keyboard, :mouse, :controller_one, :controller_two, :controller_three, :controller_four].each do |name|
      define_method(name) { @inputs.send(name) }
    end

    def click
      click = @inputs.mouse.click
      click ? click.point : nil
    end

    def click_at
      click = @inputs.mouse.click
      click ? click.created_at : nil
    end

    def render_target(name)
      key = name.to_s
      target = @render_targets[key]
      return target if target
      target = Orvik::Outputs.new(args: self, target: key,
                                  width: @grid.w, height: @grid.h,
                                  background_color_override: [255, 255, 255, 0])
      target.transient = false if target.respond_to?(:transient=)
      @passes << target
      @render_targets[key] = target
    end

    def clear_render_targets
      @render_targets = {}
    end
    alias_method :render_targets_clear, :clear_render_targets

    def pixel_array(name)
      key = name.to_s
      @pixel_arrays[key] ||= Orvik::PixelArray.new
    end

    def clear_pixel_arrays
      @pixel_arrays = {}
    end
    alias_method :pixel_arrays_clear, :clear_pixel_arrays

    def serialize
      {
        state: state.as_hash,
        temp_state: temp_state.as_hash,
        inputs: inputs.serialize,
        passes: passes.serialize,
        outputs: outputs.serialize,
        grid: grid.serialize
      }
    end

    def destructure
      [grid, inputs, state, outputs, runtime, passes]
    end

    def autocomplete_methods
      AUTOCOMPLETE_METHODS.dup
    end

    # Without the serialization mixin, keep the text short: the default would walk the
    # runtime and everything it holds.
    unless Orvik.const_defined?(:Serialize)
      def inspect
        "#<Orvik::Args>"
      end

      def to_s
        inspect
      end
    end

    def method_missing(name, *args, &block)
      if args.length <= 1 && @state.instance_variable_get(:@hash).key?(name)
        raise "* ERROR - :#{name} method missing on ~Orvik::Args~.\n" \
              "The method\n" \
              "  :#{name}\n" \
              "with args\n" \
              "  #{args}\n" \
              "doesn't exist on #{inspect}.\n" \
              "** POSSIBLE SOLUTION - ~args.state.#{name}~ exists.\n" \
              "Did you forget ~.state~ before ~.#{name}~?\n"
      end
      super
    end
  end
end

module Orvik
  class Args
    def self.docs_state
      "* ~args.state~\n" \
      "The game's own data, kept from tick to tick. A property exists from the first time it\n" \
      "is assigned, so ~args.state.score ||= 0~ needs no declaration, and a chain such as\n" \
      "~args.state.player.x = 10~ creates ~player~ as an entity on first use.\n" \
      "** Entities\n" \
      "~args.state.new_entity(:enemy, x: 1) { |e| e.y = 2 }~ makes an open entity with an id,\n" \
      "its type and its creation tick; ~new_entity_strict~ makes one whose properties are fixed.\n"
    end

    def self.docs_grid
      "* ~args.grid~\n" \
      "The canvas bounds in the game's coordinates. ~origin_bottom_left!~ (the default) puts\n" \
      "(0, 0) in the bottom-left corner, ~origin_center!~ in the centre; ~left~, ~right~,\n" \
      "~top~, ~bottom~ and ~rect~ follow the mode.\n"
    end
  end
end
