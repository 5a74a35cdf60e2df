module Orvik
  # left_right (-1, 0, 1) and up_down (1, 0, -1) for any object that answers left, right,
  # up and down: the key sets, the keyboard, a controller and the inputs as a whole.
  module DirectionalAxes
    def left_right
      return -1 if left
      return 1 if right
      0
    end

    def up_down
      return 1 if up
      return -1 if down
      0
    end
  end

  # Left/right, up/down and the vector and angle between them, for any object that answers
  # up, down, left, right, key_down and key_held. Unknown names read the key sets: the
  # value in key_down, else in key_held.
  module DirectionalInputHelperMethods
    REQUIRED_METHODS = [:up, :down, :left, :right, :key_held, :key_down].freeze

    include DirectionalAxes

    def self.included(klass)
      diagnostics = REQUIRED_METHODS.map { |m| [m, klass.method_defined?(m)] }
      return if diagnostics.all? { |_m, ok| ok }
      raise "* ERROR\n" \
            "The Orvik::DirectionalKeys module should only be included in objects that respond to the following api hierarchy:\n" \
            "\n" \
            "- (up|down|left|right)\n" \
            "- key_held.(up|down|left|right)\n" \
            "- key_down.(up|down|left|right)\n" \
            "\n" \
            "#{klass.name} does not respond to all of these methods (here is the diagnostics):\n" \
            "#{diagnostics.map { |m, ok| "- #{m}: #{ok}" }.join("\n")}\n" \
            "\n" \
            "Please implement the methods that returned false inthe list above.\n"
    end

    def directional_vector
      lr = left_right
      ud = up_down
      return nil if lr == 0 && ud == 0
      if lr.abs == ud.abs
        { x: 45.vector_x * lr, y: 45.vector_y * ud }
      else
        { x: lr, y: ud }
      end
    end

    def directional_angle
      return nil unless directional_vector
      Math.atan2(up_down, left_right).to_degrees
    end

    # The first read of a name defines it on this object, so later reads are plain calls.
    def method_missing(m, *args)
      define_singleton_method(m, &__directional_reader__(m))
      send(m, *args)
    end

    private

    # Built in a method of its own that always returns normally: the reader's closure
    # then never refers to the frame of a call that a raising read unwinds.
    def __directional_reader__(m)
      name = m.to_s
      if name.start_with?("ctrl_")
        rest = name[5..-1].to_sym
        lambda do |*_ignored|
          value = key_down.send(rest)
          value ? control : value
        end
      else
        lambda { |*_ignored| key_down.send(m) || key_held.send(m) }
      end
    end
  end

  # One set of keyboard keys (down, held or up). A key holds the tick number at which it
  # was set, or false/nil.
  class KeyboardKeys
    include Serialize if Orvik.const_defined?(:Serialize)
    include DirectionalAxes

    KEY_NAMES = [
      :exclamation_point, :zero, :one, :two, :three, :four, :five, :six, :seven, :eight,
      :nine, :backspace, :delete, :escape, :enter, :tab, :open_round_brace,
      :close_round_brace, :open_curly_brace, :close_curly_brace, :open_square_brace,
      :close_square_brace, :colon, :semicolon, :equal_sign, :hyphen, :space, :dollar_sign,
      :double_quotation_mark, :single_quotation_mark, :backtick, :tilde, :period, :comma,
      :pipe, :underscore,
      :a, :b, :c, :d, :e, :f, :g, :h, :i, :j, :k, :l, :m, :n, :o, :p, :q, :r, :s, :t, :u,
      :v, :w, :x, :y, :z,
      :shift, :control, :alt, :meta, :shift_left, :shift_right, :control_left,
      :control_right, :alt_left, :alt_right, :meta_left, :meta_right, :home, :end, :left,
      :right, :up, :down, :pageup, :pagedown, :char, :plus, :at, :forward_slash, :back_slash,
      :asterisk, :less_than, :greater_than, :carat, :ampersand, :superscript_two,
      :circumflex, :question_mark, :section_sign, :ordinal_indicator, :raw_key
    ].freeze

    attr_reader(*KEY_NAMES)

    # Every write drops the cached list of stored names, writers included.
    KEY_NAMES.each do |name|
      ivar = :"@#{name}"
      text = name.to_s
      define_method(:"#{name}=") do |value|
        __store_key__(text, ivar, value)
      end
    end

    NAVIGATION_CODES = [1073741898, 1073741901, 1073741903, 1073741904, 1073741905,
                        1073741906, 1073741899, 1073741902].freeze
    MODIFIER_CODES = (0x400000E0..0x400000E7).freeze
    SPECIAL_CHARACTERS = { 178 => "²", 167 => "§", 186 => "º" }.freeze

    class << self
      def shift_table
        @shift_table ||= begin
          table = {
            "`" => "~", "-" => "_", "'" => "\"", "1" => "!", "2" => "@", "3" => "#",
            "4" => "$", "5" => "%", "6" => "^", "7" => "&", "8" => "*", "9" => "(",
            "0" => ")", ";" => ":", "=" => "+", "[" => "{", "]" => "}", "\\" => "|",
            "/" => "?", "." => ">", "," => "<"
          }
          ("a".."z").each { |c| table[c] = c.upcase }
          table
        end
      end

      def char_to_method_hash
        @char_to_method_hash ||= begin
          h = {}
          ("A".."Z").each { |c| h[c] = [c.downcase.to_sym] }
          [:zero, :one, :two, :three, :four, :five, :six, :seven, :eight, :nine]
            .each_with_index { |name, i| h[i.to_s] = [name] }
          { 8 => :backspace, 27 => :escape, 13 => :enter, 9 => :tab,
            33 => :exclamation_point, 34 => :double_quotation_mark, 35 => :hash,
            36 => :dollar_sign, 37 => :percent_sign, 38 => :ampersand,
            39 => :single_quotation_mark, 40 => :open_round_brace, 41 => :close_round_brace,
            42 => :asterisk, 43 => :plus, 44 => :comma, 45 => :hyphen, 46 => :period,
            47 => :forward_slash, 32 => :space, 58 => :colon, 59 => :semicolon,
            60 => :less_than, 61 => :equal_sign, 62 => :greater_than, 63 => :question_mark,
            64 => :at, 91 => :open_square_brace, 92 => :back_slash, 93 => :close_square_brace,
            94 => :circumflex, 95 => :underscore, 96 => :backtick, 123 => :open_curly_brace,
            124 => :pipe, 125 => :close_curly_brace, 126 => :tilde }.each do |code, name|
            h[code.chr] = [name]
          end
          h["²"] = [:superscript_two]
          h["§"] = [:section_sign]
          h["º"] = [:ordinal_indicator]
          { 127 => :delete, 1073741898 => :home, 1073741901 => :end, 1073741903 => :right,
            1073741904 => :left, 1073741905 => :down, 1073741906 => :up,
            1073741899 => :pageup, 1073741902 => :pagedown }.each do |code, name|
            h[code] = [name]
          end
          h[1073742049] = [:shift_left, :shift]
          h[1073742053] = [:shift_right, :shift]
          h[1073742048] = [:control_left, :control]
          h[1073742052] = [:control_right, :control]
          h[1073742050] = [:alt_left, :alt]
          h[1073742054] = [:alt_right, :alt]
          h[1073742051] = [:meta_left, :meta]
          h[1073742055] = [:meta_right, :meta]
          h
        end
      end

      def method_to_key_hash
        @method_to_key_hash ||= begin
          h = {}
          char_to_method_hash.each do |key, names|
            info = if key.is_a?(String)
                     { char_or_raw_key: key, char: key,
                       string_representation: "\"#{key.strip}\"" }
                   else
                     { char_or_raw_key: key, raw_key: key,
                       string_representation: "raw_key == #{key}" }
                   end
            names.each { |name| h[name] = info }
          end
          h
        end
      end

      def utf_8_char(raw_key)
        SPECIAL_CHARACTERS[raw_key] || raw_key.chr
      end

      def char_with_shift(raw_key, modifier)
        return nil unless raw_key.is_a?(Integer) && raw_key >= 0 && raw_key <= 255
        if modifier == 1 || modifier == 2 || modifier == 3
          char = raw_key.chr
          shift_table[char] || char
        else
          utf_8_char(raw_key)
        end
      end

      def char_to_method(char, int = nil)
        table = char_to_method_hash
        row = table[char] || table[int]
        return row.dup if row
        [char ? char.to_sym : int]
      end

      def sdl_to_key(raw_key, modifier)
        raw_key = raw_key.to_i
        modifier = modifier.to_i
        return nil unless named_code?(raw_key)
        names = char_to_method(char_with_shift(raw_key, modifier), raw_key)
        names << :alt if modifier & 0x300 != 0
        names << :meta if modifier & 0xC00 != 0
        names << :control if modifier & 0xC0 != 0
        names << :shift if modifier & 0x3 != 0
        names
      end

      def named_code?(raw_key)
        (raw_key >= 0 && raw_key <= 255) || NAVIGATION_CODES.include?(raw_key) ||
          MODIFIER_CODES.include?(raw_key)
      end
    end

    def set(keys, value = true)
      keys = [keys] unless keys.is_a?(Array)
      return nil if keys.empty?
      @scrubbed_ivars = nil
      value = Kernel.tick_count if value
      keys.each do |key|
        name = key.to_s
        next if name.strip.empty?
        begin
          __store_key__(name, "@#{name}", value)
        rescue Exception => e
          raise e.class, "* ERROR:\n" \
                         "Attempted to set the a key on the Velmora Orvik's Keyboard data\n" \
                         "structure, but the property isn't available for raw_key #{@raw_key} #{name}.\n" \
                         "\n" \
                         "You should contact Velmora and tell them to associate the raw_key #{@raw_key}\n" \
                         "with a friendly property name (we are open to suggestions if you have any).\n" \
                         "[Orvik::KeyboardKeys#set, Orvik::KeyboardKeys#char_to_method]\n" \
                         "\n"
        end
      end
      nil
    end

    def get(keys)
      keys = [keys] unless keys.is_a?(Array)
      keys.map do |key|
        name = key.to_s
        bang = name.end_with?("!")
        name = name[0..-2] if bang
        ivar = "@#{name}"
        value = instance_variable_get(ivar)
        instance_variable_set(ivar, false) if bang
        [name.to_sym, value]
      end
    end

    # In the order the names were first stored (the interpreter's own list of instance
    # variables has no reliable order).
    def all
      @scrubbed_ivars ||= (@key_order || []).dup
    end

    def truthy_keys
      get(all).select { |_name, value| value }.map { |name, _value| name.to_sym }
    end

    def all?(keys)
      result = key_values(keys).all? { |value| value }
      clear_bang_keys(keys) if result
      result
    end

    def any?(keys)
      result = key_values(keys).any? { |value| value }
      clear_bang_keys(keys) if result
      result
    end

    def clear_key(key)
      name = key.to_s.chomp("!")
      __store_key__(name, "@#{name}", false)
    end

    def clear
      truthy_keys.each { |name| instance_variable_set("@#{name}", false) }
      nil
    end

    def serialize
      result = {}
      instance_variables.each do |iv|
        next if iv == :@scrubbed_ivars || iv == :@key_order
        value = instance_variable_get(iv)
        result[iv.to_s[1..-1].to_sym] = value if value
      end
      result[:truthy_keys] = truthy_keys
      result
    end

    def inspect
      serialize.to_s
    end

    def to_s
      serialize.to_s
    end

    def method_missing(m, *args)
      name = m.to_s
      # Writers for names that are recorded without being declared (hash, percent_sign).
      if name.end_with?("=") && args.length == 1 && name.length > 1
        key = name[0..-2]
        return __store_key__(key, "@#{key}", args[0])
      end
      bang = name.end_with?("!")
      base = bang ? name[0..-2] : name
      if self.class.method_to_key_hash.key?(base.to_sym)
        begin
          define_singleton_method(m, &__key_reader__("@#{base}", bang))
          return send(m)
        rescue Exception => e
          message = "* ERROR:\nReading the key #{m} failed: #{e}\n"
          respond_to?(:log_important, true) ? log_important(message) : puts(message)
        end
      end
      raise unknown_key_message(m)
    end

    def respond_to_missing?(m, include_private = false)
      self.class.method_to_key_hash.key?(m.to_s.chomp("!").to_sym) || super
    end

    private

    def __key_reader__(ivar, bang)
      lambda do |*_ignored|
        value = instance_variable_get(ivar)
        instance_variable_set(ivar, false) if bang
        value
      end
    end

    def __store_key__(name, ivar, value)
      result = instance_variable_set(ivar, value)
      @scrubbed_ivars = nil
      @key_order ||= []
      @key_order << name unless @key_order.include?(name)
      result
    end

    def key_values(keys)
      keys = [keys] unless keys.is_a?(Array)
      keys.map { |key| instance_variable_get("@#{key.to_s.chomp('!')}") }
    end

    def clear_bang_keys(keys)
      keys = [keys] unless keys.is_a?(Array)
      keys.each do |key|
        name = key.to_s
        instance_variable_set("@#{name[0..-2]}", false) if name.end_with?("!")
      end
    end

    def unknown_key_message(m)
      table = self.class.method_to_key_hash
      lines = table.map { |name, info| "** :#{name} #{info[:string_representation]}" }
      prefix = m.to_s[0, 2]
      suggestions = table.select { |name, _info| name.to_s[0, 2] == prefix }
                         .map { |name, info| ":#{name} (#{info[:string_representation]})" }
      sentence = "There is no key on the keyboard called :#{m}"
      sentence += ". Did you mean #{suggestions.join(', ')}?" unless suggestions.empty?
      # The list of every key runs to about a hundred lines, so the answer comes first as
      # well: a reader of the log sees it without scrolling back over the list.
      summary = "* ERROR: #{sentence}.\n"
      text = "* ERROR:\n" + lines.join("\n") + "\n\n" + sentence
      summary + text + ".\n" + "Full list of available keys =:points_up:=.\n"
    end
  end

  class Keyboard
    attr_accessor :key_down, :key_held, :key_up, :has_focus

    def initialize
      @key_down = KeyboardKeys.new
      @key_held = KeyboardKeys.new
      @key_up = KeyboardKeys.new
      @has_focus = false
    end

    # The arrows count from the tick after their press through the tick of their release;
    # W, A, S and D from the press tick through the tick before the release.
    def left
      @key_up.left || @key_held.left || @key_down.a || @key_held.a
    end

    def right
      @key_up.right || @key_held.right || @key_down.d || @key_held.d
    end

    def up
      @key_up.up || @key_held.up || @key_down.w || @key_held.w
    end

    def down
      @key_up.down || @key_held.down || @key_down.s || @key_held.s
    end

    def left_arrow
      @key_up.left || @key_held.left
    end

    def right_arrow
      @key_up.right || @key_held.right
    end

    def up_arrow
      @key_up.up || @key_held.up
    end

    def down_arrow
      @key_up.down || @key_held.down
    end

    def p
      @key_down.p || @key_held.p
    end

    def key
      down = @key_down.truthy_keys
      held = @key_held.truthy_keys
      { down: down, held: held, down_or_held: (down + held).uniq, up: @key_up.truthy_keys }
    end
    alias keys key

    def clear
      @key_up.clear
      @key_held.clear
      @key_down.clear
    end

    def serialize
      { key_up: @key_up.serialize, key_held: @key_held.serialize,
        key_down: @key_down.serialize, has_focus: @has_focus }
    end
    alias inspect serialize

    def to_s
      serialize.to_s
    end

    include DirectionalInputHelperMethods
  end

  # Where a mouse button went down or up.
  class MousePoint
    include Geometry if Orvik.const_defined?(:Geometry)

    attr_accessor :x, :y, :point, :created_at, :global_created_at

    def initialize(x, y)
      @x = x
      @y = y
      @point = { x: x, y: y, w: 0, h: 0 }
      @created_at = Kernel.tick_count
      @global_created_at = Kernel.global_tick_count
    end

    def w
      0
    end

    def h
      0
    end

    def left
      @x
    end

    def right
      @x
    end

    def top
      @y
    end

    def bottom
      @y
    end

    def created_at_elapsed
      @created_at.elapsed_time
    end

    def to_hash
      { x: @x, y: @y, created_at: @created_at, global_created_at: @global_created_at }
    end
    alias serialize to_hash

    def inspect
      serialize.to_s
    end

    def to_s
      serialize.to_s
    end
  end

  class Mouse
    attr_accessor :x, :y, :previous_x, :previous_y, :moved, :moved_at, :global_moved_at,
                  :relative_x, :relative_y, :click, :previous_click, :up, :wheel,
                  :button_bits, :button_left, :button_middle, :button_right, :button_x1,
                  :button_x2, :has_focus

    def initialize
      @x = 0
      @y = 0
      @relative_x = 0
      @relative_y = 0
      @button_bits = 0
      @button_left = false
      @button_middle = false
      @button_right = false
      @button_x1 = false
      @button_x2 = false
      @has_focus = false
    end

    def point
      { x: @x, y: @y, w: 0, h: 0 }
    end
    alias position point

    def rect
      point.merge({})
    end

    def inside_rect?(rect)
      point.inside_rect?(rect)
    end

    def inside_circle?(center, radius)
      point.point_inside_circle?(center, radius)
    end

    def intersect_rect?(other_rect)
      rect.intersect_rect?(other_rect)
    end

    def down
      @click
    end

    # The end-of-tick reset: position, buttons, previous_click and focus persist.
    def clear
      if @click
        previous = MousePoint.new(@click.point[:x], @click.point[:y])
        previous.created_at = @click.created_at
        previous.global_created_at = @click.global_created_at
        @previous_click = previous
      end
      @click = nil
      @up = nil
      @moved = nil
      @wheel = nil
      @relative_x = 0
      @relative_y = 0
    end

    def serialize
      result = {}
      if @click
        result[:click] = @click.to_hash
        result[:down] = @click.to_hash
      end
      result[:up] = @up.to_hash if @up
      result.merge!(x: @x, y: @y, moved: @moved, moved_at: @moved_at, has_focus: @has_focus)
      result
    end

    def to_s
      serialize.to_s
    end
    alias inspect to_s
  end

  class FingerTouch
    attr_accessor :moved, :moved_at, :global_moved_at, :down_at, :global_down_at,
                  :touch_order, :first_tick_down, :x, :y

    def initialize
      @moved = false
      @moved_at = 0
      @global_moved_at = 0
      @down_at = 0
      @global_down_at = 0
      @touch_order = 0
      @first_tick_down = true
      @x = 0
      @y = 0
    end

    def point
      pair = [@x, @y]
      pair.respond_to?(:point) ? pair.point : pair
    end
    alias position point

    def inside_rect?(rect)
      point.inside_rect?(rect)
    end

    def inside_circle?(center, radius)
      point.point_inside_circle?(center, radius)
    end

    def serialize
      { x: @x, y: @y, touch_order: @touch_order, moved: @moved, moved_at: @moved_at,
        global_moved_at: @global_moved_at, down_at: @down_at, global_down_at: @global_down_at }
    end

    def to_s
      serialize.to_s
    end
    alias inspect to_s
  end

  class Controller
    # One set of controller buttons. A label holds nil or the number of the tick that
    # sees it.
    class Keys
      include Serialize if Orvik.const_defined?(:Serialize)

      LABELS = [:up, :down, :left, :right, :a, :b, :x, :y, :l1, :r1, :l2, :r2, :l3, :r3,
                :start, :select, :home, :directional_up, :directional_down,
                :directional_left, :directional_right].freeze

      attr_accessor(*LABELS)

      # The labels' instance-variable names, made once: clearing every controller's keys
      # each frame would otherwise build and look up a name for each label every time.
      LABEL_IVARS = LABELS.map { |label| :"@#{label}" }.freeze

      def back
        @select
      end

      def back=(value)
        @select = value
      end

      def guide
        @home
      end

      def guide=(value)
        @home = value
      end

      def activate(label)
        instance_variable_set("@#{label}", Kernel.tick_count + 1)
      end

      def deactivate(label)
        instance_variable_set("@#{label}", nil)
      end

      def clear
        LABEL_IVARS.each { |ivar| instance_variable_set(ivar, nil) }
        nil
      end

      def truthy_keys
        LABELS.select { |label| instance_variable_get("@#{label}") }
      end

      def serialize
        result = {}
        LABELS.each do |label|
          value = instance_variable_get("@#{label}")
          result[label] = value if value
        end
        result
      end

      def to_s
        serialize.to_s
      end
      alias inspect to_s
    end

    attr_accessor :key_down, :key_held, :key_up, :left_analog_x_raw, :left_analog_y_raw,
                  :right_analog_x_raw, :right_analog_y_raw, :left_analog_x_perc,
                  :left_analog_y_perc, :right_analog_x_perc, :right_analog_y_perc, :connected
    attr_writer :left_hand, :right_hand

    def initialize
      @key_down = Keys.new
      @key_held = Keys.new
      @key_up = Keys.new
      @left_analog_x_raw = 0
      @left_analog_y_raw = 0
      @right_analog_x_raw = 0
      @right_analog_y_raw = 0
      @left_analog_x_perc = 0
      @left_analog_y_perc = 0
      @right_analog_x_perc = 0
      @right_analog_y_perc = 0
      @connected = false
    end

    def self.new_pose
      { position: { x: 0, y: 0, z: 0 }, orientation: { x: 0, y: 0, z: 0 } }
    end

    def left_hand
      @left_hand ||= Controller.new_pose
    end

    def right_hand
      @right_hand ||= Controller.new_pose
    end

    # Buttons count from the tick after their press through the tick of their release.
    def up
      @key_up.up || @key_held.up
    end

    def down
      @key_up.down || @key_held.down
    end

    def left
      @key_up.left || @key_held.left
    end

    def right
      @key_up.right || @key_held.right
    end

    def activate_down(label)
      @key_down.activate(label)
      @key_held.deactivate(label)
      @key_up.deactivate(label)
    end

    # key_held keeps the tick of the first held delivery. A press that no tick has seen yet
    # stays in key_down: when the runtime skips a tick (frames catching up), the held
    # delivery of the next frame would otherwise erase a press before the game saw it.
    def activate_held(label)
      @key_down.deactivate(label) unless @key_down.send(label) == Kernel.tick_count + 1
      @key_held.activate(label) unless @key_held.send(label)
      @key_up.deactivate(label)
    end

    def activate_up(label)
      @key_down.deactivate(label)
      @key_held.deactivate(label)
      @key_up.activate(label)
    end

    def clear
      @key_down.clear
      @key_up.clear
      @key_held.clear
    end

    def serialize
      { key_down: @key_down.serialize, key_held: @key_held.serialize, key_up: @key_up.serialize }
    end

    def to_s
      serialize.to_s
    end
    alias inspect to_s

    include DirectionalInputHelperMethods
  end

  # The game's view of the player: one per runtime, made once and reused.
  class Inputs
    include DirectionalAxes

    attr_reader :controllers, :keyboard, :mouse, :touch
    attr_accessor :finger_one, :finger_two, :finger_left, :finger_right, :text,
                  :http_requests, :headset, :history

    def initialize
      @controllers = [Controller.new, Controller.new, Controller.new, Controller.new]
      @keyboard = Keyboard.new
      @mouse = Mouse.new
      @touch = {}
      @finger_one = nil
      @finger_two = nil
      @text = []
      @http_requests = []
      @headset = Controller.new_pose
    end

    def controller_one
      @controllers[0]
    end

    def controller_two
      @controllers[1]
    end

    def controller_three
      @controllers[2]
    end

    def controller_four
      @controllers[3]
    end

    # The keyboard's answer, else the first controller's.
    [:up, :down, :left, :right, :directional_vector, :directional_angle].each do |name|
      define_method(name) { @keyboard.send(name) || controller_one.send(name) }
    end

    def click
      @mouse.click ? @mouse.click.point : nil
    end

    def clear
      @mouse.clear
      @keyboard.clear
      @controllers.each(&:clear)
      @touch.clear
      @http_requests.clear
      @finger_one = nil
      @finger_two = nil
    end

    def serialize
      { controller_one: controller_one.serialize, controller_two: controller_two.serialize,
        controller_three: controller_three.serialize,
        controller_four: controller_four.serialize, keyboard: @keyboard.serialize,
        mouse: @mouse.serialize, text: @text.serialize }
    end
  end
end
