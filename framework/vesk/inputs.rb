module Orvik
  # The game's view of the player.
  #
  # This is the interface the runtime's tick calls between ticks (key sets, mouse,
  # controllers, text, touches, inbound requests). The key tables, directional helpers
  # and the rest of the input API complete it later.
  class KeyboardKeys
    def initialize
      @keys = {}
    end

    def truthy_keys
      @keys.select { |_k, v| v }.keys
    end

    def clear
      @keys.clear
      nil
    end

    def get(key)
      @keys[key.to_sym]
    end

    def set(key, value = true)
      @keys[key.to_sym] = value
    end

    def method_missing(name, *args)
      text = name.to_s
      if text.end_with?("=") && args.length == 1
        @keys[text[0..-2].to_sym] = args[0]
      elsif args.empty?
        @keys[name]
      else
        super
      end
    end

    def respond_to_missing?(_name, _include_private = false)
      true
    end

    def serialize
      @keys.select { |_k, v| v }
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

    def serialize
      { key_down: @key_down.serialize, key_held: @key_held.serialize, key_up: @key_up.serialize }
    end
  end

  class Mouse
    attr_accessor :x, :y, :moved, :click, :up, :wheel, :button_bits, :has_focus

    def initialize
      @x = 0
      @y = 0
      @button_bits = 0
      @has_focus = false
    end

    # The one-tick fields; position and buttons persist.
    def clear
      @click = nil
      @up = nil
      @moved = nil
      @wheel = nil
    end

    def serialize
      { x: @x, y: @y }
    end
  end

  class Controller
    attr_accessor :key_down, :key_held, :key_up, :connected

    def initialize
      @key_down = KeyboardKeys.new
      @key_held = KeyboardKeys.new
      @key_up = KeyboardKeys.new
      @connected = false
    end

    def serialize
      { connected: @connected }
    end
  end

  class Inputs
    attr_reader :controllers, :keyboard, :mouse, :touch
    attr_accessor :text, :http_requests, :finger_one, :finger_two, :finger_left, :finger_right

    def initialize
      @controllers = [Controller.new, Controller.new, Controller.new, Controller.new]
      @keyboard = Keyboard.new
      @mouse = Mouse.new
      @touch = {}
      @text = []
      @http_requests = []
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

    def serialize
      { keyboard: @keyboard.serialize, mouse: @mouse.serialize }
    end
  end
end
