module Orvik
  class Controller
    # A full-screen wizard that teaches the engine a joystick it has no game-controller
    # mapping for: the player presses each control in turn, the answers become a line in
    # the game-controller mapping format, and the engine then opens the device as a game
    # controller. The game's tick does not run while the screen is up.
    class Config
      attr_accessor :runtime, :raw_joysticks, :target, :animation_duration, :toggled_at, :fading,
                    :current_part, :part_alpha, :part_alpha_increment, :joystick_state,
                    :playing_around, :bindings, :used_bindings

      # x and y of each control's highlight box on the controller picture, what the player
      # is asked to press, and the control's name in a mapping line; in the order asked.
      PARTS = [
        [919, 282, "A button", "a"],
        [960, 323, "B button", "b"],
        [878, 323, "X button", "x"],
        [919, 365, "Y button", "y"],
        [433, 246, "left stick left", "-leftx"],
        [497, 246, "left stick right", "+leftx"],
        [466, 283, "left stick up", "-lefty"],
        [466, 218, "left stick down", "+lefty"],
        [466, 246, "left stick button", "leftstick"],
        [741, 246, "right stick left", "-rightx"],
        [802, 246, "right stick right", "+rightx"],
        [773, 283, "right stick up", "-righty"],
        [773, 218, "right stick down", "+righty"],
        [772, 246, "right stick button", "rightstick"],
        [263, 465, "left shoulder button", "leftshoulder"],
        [263, 503, "left trigger", "lefttrigger"],
        [977, 465, "right shoulder button", "rightshoulder"],
        [977, 503, "right trigger", "righttrigger"],
        [318, 365, "D-pad up", "dpup"],
        [360, 322, "D-pad right", "dpright"],
        [318, 280, "D-pad down", "dpdown"],
        [275, 322, "D-pad left", "dpleft"],
        [570, 402, "select/back button", "back"],
        [619, 448, "guide/home button", "guide"],
        [669, 402, "start button", "start"]
      ].freeze

      STICK_AXES = ["leftx", "lefty", "rightx", "righty"].freeze

      PART_INDEX = PARTS.each_with_index.map { |part, index| [part[3], index] }.to_h.freeze

      # How far from its start an axis must travel, and how close it must come back, for a
      # push to count; how far from 0 it must stand to count as active while testing.
      AXIS_TRAVEL = 16000
      AXIS_RETURN = 10000

      UNKNOWN_MESSAGE = "We don't recognize this controller, so tell us about it!".freeze
      ASKING_HELP = "[ESCAPE]: Ignore controller, [BACKSPACE]: Go back one button, [SPACE]: Skip this button".freeze
      TESTING_MESSAGE = "Now play around with the controller, and make sure it feels right!".freeze
      TESTING_HELP = "[ESCAPE]: Reconfigure, [SPACE]: Save this configuration".freeze

      def initialize(runtime)
        @runtime = runtime
        @raw_joysticks = {}
        @target = nil
        @animation_duration = 90
        @toggled_at = 0
        @fading = 0
        @current_part = 0
        @part_alpha = 0
        @part_alpha_increment = 10
        @joystick_state = {}
        @playing_around = false
        @bindings = []
        @used_bindings = {}
      end

      # ---- raw joystick callbacks ---------------------------------------------------------

      def rawjoystick_connected(jid, joystickname, guid)
        return nil unless __valid_id__?(jid)
        @raw_joysticks[jid] = { name: joystickname.to_s, guid: guid }
        nil
      end

      # The joystick being configured has already left raw_joysticks, so it is looked for
      # as the target too: unplugging it fades the screen out and the game goes on.
      def rawjoystick_disconnected(jid)
        return nil unless __valid_id__?(jid)
        waiting = @raw_joysticks.key?(jid)
        configuring = @target && @target[0] == jid
        return nil unless waiting || configuring
        @raw_joysticks.delete(jid)
        __ffi_misc__.close_raw_joystick(jid)
        if configuring
          @target[0] = nil
          __start_fade_out__
        end
        nil
      end

      def rawjoystick_axis(jid, axis, value)
        return nil unless __listening_to__?(jid, axis)
        axes = (@joystick_state[:axes] ||= [])
        entry = axes[axis]
        if entry.nil? || !entry[:moving]
          entry = { moving: true, startingval: value, currentval: value, farthestval: value }
          axes[axis] = entry
          return nil
        end
        entry[:currentval] = value
        if (value - entry[:startingval]).abs > (entry[:farthestval] - entry[:startingval]).abs
          entry[:farthestval] = value
        end
        travelled = (entry[:farthestval] - entry[:startingval]).abs
        returned = (value - entry[:startingval]).abs
        if travelled >= AXIS_TRAVEL && returned <= AXIS_RETURN
          entry[:moving] = false
          __detected__((entry[:farthestval] < 0 ? "-a" : "+a") + axis.to_s)
        end
        nil
      end

      def rawjoystick_hat(jid, hat, value)
        return nil unless __listening_to__?(jid, hat)
        (@joystick_state[:hats] ||= [])[hat] = value
        __detected__("h#{hat}.#{value}") if value != 0
        nil
      end

      def rawjoystick_button(jid, button, pressed)
        return nil unless __listening_to__?(jid, button)
        (@joystick_state[:buttons] ||= [])[button] = pressed
        __detected__("b#{button}") if pressed
        nil
      end

      # ---- the frame ----------------------------------------------------------------------

      def should_tick?
        !@target.nil?
      end

      def tick(args)
        @insert_index = 0
        if @playing_around
          play_around args
          return true
        end
        return false unless choose_target
        if @fading == 0
          keyboard = args.inputs.keyboard.key_down
          if keyboard.escape
            __start_fade_out__
          elsif keyboard.backspace
            previous_part
          elsif keyboard.space
            next_part
          end
        end
        alpha = calc_fading
        if alpha <= 0 && @fading == -1
          id = @target[0]
          __ffi_misc__.close_raw_joystick(id) if id.is_a?(Integer) && id >= 0
          @target = nil
          @fading = 0
          return false
        end
        return true if @playing_around
        render_basics args, UNKNOWN_MESSAGE, alpha
        return true if alpha < 255
        part = PARTS[@current_part]
        __draw__ args, __label__(args, 575, "Please press the #{part[2]}.", 0)
        render_part_highlight args, @current_part, @part_alpha
        __draw__ args, __label__(args, 90, ASKING_HELP, 0)
        __pulse__
        true
      end

      def choose_target
        return true if @target
        until @raw_joysticks.empty?
          jid = @raw_joysticks.keys.first
          info = @raw_joysticks.delete(jid)
          next if jid.nil? || jid < 0 || info.nil? || info[:guid].nil? || info[:guid].to_s.empty?
          @target = [jid, info]
          @toggled_at = Kernel.global_tick_count
          @fading = 1
          @current_part = 0
          @part_alpha = 0
          @part_alpha_increment = 10
          @joystick_state = {}
          @bindings = []
          @used_bindings = {}
          @playing_around = false
          return true
        end
        false
      end

      def calc_fading
        case @fading
        when 1
          progress = Console.slide(@toggled_at, @animation_duration, true)
          if progress >= 1.0
            @fading = 0
            return 255
          end
          (255 * progress).to_i
        when -1
          progress = Console.slide(@toggled_at, @animation_duration, false)
          return 0 if progress <= 0.0
          (255 * progress).to_i
        else
          255
        end
      end

      def play_around(args)
        keyboard = args.inputs.keyboard.key_down
        if keyboard.escape
          @playing_around = false
          @bindings = []
          @used_bindings = {}
          move_to_different_part 0
          return
        end
        if keyboard.space
          __save__
          return
        end
        render_basics args, TESTING_MESSAGE
        __draw__ args, __label__(args, 90, TESTING_HELP, 0)
        __active_tokens__.each { |token| render_part_highlight_from_bindstr args, token }
      end

      # ---- navigation ---------------------------------------------------------------------

      def next_part
        if @current_part >= PARTS.length - 1
          @playing_around = true
        else
          move_to_different_part @current_part + 1
        end
      end

      def previous_part
        return if @current_part <= 0
        part = @current_part - 1
        token = @bindings[part]
        @used_bindings.delete(token) if token && @used_bindings[token] == part
        @bindings[part] = nil
        move_to_different_part part
      end

      def move_to_different_part(part)
        (@joystick_state[:axes] || []).each do |entry|
          entry[:farthestval] = entry[:startingval] if entry
        end
        @current_part = part
      end

      def set_binding(bindstr)
        owner = @used_bindings[bindstr]
        return false if owner && owner != @current_part
        previous = @bindings[@current_part]
        @used_bindings.delete(previous) if previous && previous != bindstr
        @bindings[@current_part] = bindstr
        @used_bindings[bindstr] = @current_part
        true
      end

      # ---- the mapping line ---------------------------------------------------------------

      def build_binding_string
        _jid, info = @target
        entries = []
        merged = {}
        PARTS.each_with_index do |part, index|
          token = @bindings[index]
          next unless token
          name = part[3]
          axis = name[1..-1]
          if (name.start_with?("-") || name.start_with?("+")) && STICK_AXES.include?(axis)
            next if merged[axis]
            whole = __whole_axis__(axis)
            if whole
              merged[axis] = true
              entries << "#{axis}:#{whole}"
              next
            end
          end
          entries << "#{name}:#{token}"
        end
        [__field__(info[:guid]), __field__(info[:name]), "platform:#{__field__(@runtime.platform)}",
         *entries].join(",")
      end

      # ---- drawing ------------------------------------------------------------------------

      def render_basics(args, msg, fade = 255)
        grid = args.grid
        w = @runtime.logical_width
        h = @runtime.logical_height
        __draw__ args, { x: grid.left, y: grid.bottom, w: w, h: h, r: 255, g: 255, b: 255,
                         a: fade, primitive_marker: :solid }
        __draw__ args, { x: grid.left, y: grid.bottom, w: w, h: h, path: "velmora-controller.png",
                         r: 255, g: 255, b: 255, a: fade, primitive_marker: :sprite }
        name = @target ? @target[1][:name].to_s : ""
        __draw__ args, __label__(args, 700, name, 2).merge(a: fade)
        __draw__ args, __label__(args, 650, msg, 0) unless @fading == -1
      end

      def render_part_highlight(args, part, alpha = 255)
        x0 = args.grid.left
        y0 = args.grid.bottom
        x = PARTS[part][0]
        y = PARTS[part][1]
        [[0, 41], [1, 43], [2, 45]].each do |out, size|
          __draw__ args, { x: x0 + x - out, y: y0 + y - out, w: size, h: size, r: 255, g: 0, b: 0,
                           a: alpha, primitive_marker: :border }
        end
      end

      def render_part_highlight_from_bindstr(args, bindstr, alpha = 255)
        @bindings.each_with_index do |token, part|
          render_part_highlight args, part, alpha if token == bindstr
        end
      end

      def serialize
        { target: @target, fading: @fading, current_part: @current_part,
          playing_around: @playing_around, bindings: @bindings }
      end

      def inspect
        "#<Orvik::Controller::Config #{serialize}>"
      end

      def to_s
        inspect
      end

      private

      def __ffi_misc__
        @runtime.ffi_misc
      end

      def __valid_id__?(jid)
        jid.is_a?(Integer) && jid >= 0
      end

      # Numbers of axes, hats and buttons are bytes in the platform's events.
      def __listening_to__?(jid, number)
        number.is_a?(Integer) && number >= 0 && number < 256 &&
          @target && !@target[0].nil? && @target[0] == jid && @fading == 0
      end

      # A token for the control being asked for. While testing, presses only light up the
      # controls they are bound to: the finished mapping is not changed behind the
      # player's back.
      def __detected__(token)
        return if @playing_around
        next_part if set_binding(token)
      end

      def __start_fade_out__
        @fading = -1
        @toggled_at = Kernel.global_tick_count
        @playing_around = false
      end

      def __save__
        jid, info = @target
        line = build_binding_string
        misc = __ffi_misc__
        misc.add_controller_config line
        misc.convert_rawjoystick_to_controller jid if jid.is_a?(Integer) && jid >= 0
        @target[0] = -1
        @raw_joysticks.each do |other, other_info|
          next unless other_info[:guid] == info[:guid]
          misc.convert_rawjoystick_to_controller other
          other_info[:guid] = nil
        end
        @runtime.log_info "* INFO: Controller mapping saved: #{line}"
        __start_fade_out__
      end

      # "a" n when the two halves of a stick are the two halves of one axis, "a" n "~"
      # when they are swapped; nil otherwise.
      def __whole_axis__(axis)
        minus = @bindings[PART_INDEX["-#{axis}"]]
        plus = @bindings[PART_INDEX["+#{axis}"]]
        return nil unless minus && plus
        return "a#{minus[2..-1]}" if minus.start_with?("-a") && plus == "+a#{minus[2..-1]}"
        return "a#{minus[2..-1]}~" if minus.start_with?("+a") && plus == "-a#{minus[2..-1]}"
        nil
      end

      # One field of a mapping line: a comma would start the next field and a control
      # character (a line break above all) would start a new line in the mapping file.
      def __field__(text)
        text.to_s.each_char.map { |c| c == "," || c.ord < 32 || c.ord == 127 ? " " : c }.join
      end

      def __active_tokens__
        tokens = []
        (@joystick_state[:axes] || []).each_with_index do |entry, axis|
          next unless entry
          value = entry[:currentval].to_i
          tokens << (value < 0 ? "-a#{axis}" : "+a#{axis}") if value.abs >= AXIS_TRAVEL
        end
        (@joystick_state[:hats] || []).each_with_index do |value, hat|
          tokens << "h#{hat}.#{value}" if value && value != 0
        end
        (@joystick_state[:buttons] || []).each_with_index do |pressed, button|
          tokens << "b#{button}" if pressed
        end
        tokens
      end

      def __label__(args, y, text, size_enum)
        { x: args.grid.left + @runtime.logical_width / 2, y: args.grid.bottom + y, text: text,
          size_enum: size_enum, alignment_enum: 1, r: 0, g: 0, b: 0, a: 255,
          primitive_marker: :label }
      end

      # Below whatever the console drew this frame, so the console stays usable on top.
      def __draw__(args, primitive)
        reserved = args.outputs.reserved
        index = @insert_index.to_i
        index = reserved.length if index > reserved.length
        reserved.insert(index, primitive)
        @insert_index = index + 1
      end

      def __pulse__
        @part_alpha += @part_alpha_increment
        if @part_alpha >= 255
          @part_alpha = 255
          @part_alpha_increment = -@part_alpha_increment.abs
        elsif @part_alpha <= 0
          @part_alpha = 0
          @part_alpha_increment = @part_alpha_increment.abs
        end
      end
    end
  end
end
