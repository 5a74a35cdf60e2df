module Orvik
  class Runtime
    # Every method the host calls on the runtime between ticks: frame rates, display
    # sizes, the resize flag, log entries and all input. Input methods take a last
    # `sender`; while a replay runs, only calls whose sender is :replay get through.
    module CBridge
      RAW_CONTROLLER_KEY_LOOKUP = {
        1 => :up, 2 => :down, 3 => :left, 4 => :right, 13 => :start, 14 => :b, 15 => :a,
        16 => :x, 17 => :y, 18 => :l1, 19 => :r1, 20 => :l3, 21 => :r3, 22 => :l2, 23 => :r2,
        24 => :directional_up, 25 => :directional_down, 26 => :directional_left,
        27 => :directional_right, 28 => :select, 29 => :home
      }.freeze

      PLAYER_WORDS = [:one, :two, :three, :four].freeze

      # The canvas halves for finger_left and finger_right, whatever the orientation.
      FINGER_SPLIT_X = 640

      def current_fps(simulation_fps, rendering_fps)
        @current_framerate_calc = simulation_fps
        @current_framerate_render = rendering_fps
      end

      def device_and_render_sizes(allscreen_left, allscreen_right, allscreen_top,
                                  allscreen_bottom, allscreen_width, allscreen_height,
                                  allscreen_offset_x, allscreen_offset_y, native_width,
                                  native_height, native_scale, native_scale_enum)
        grid = args.grid
        values = {
          allscreen_left: allscreen_left, allscreen_right: allscreen_right,
          allscreen_top: allscreen_top, allscreen_bottom: allscreen_bottom,
          allscreen_width: allscreen_width, allscreen_height: allscreen_height,
          allscreen_offset_x: allscreen_offset_x, allscreen_offset_y: allscreen_offset_y,
          native_width: native_width, native_height: native_height,
          native_scale: native_scale, native_scale_enum: native_scale_enum
        }
        values.each do |name, value|
          setter = "#{name}="
          if grid.respond_to?(setter)
            grid.send(setter, value)
          else
            grid.instance_variable_set("@#{name}", value)
          end
        end
        nil
      end

      def set_resize_occurred(value)
        args.events[:resize_occurred] = value
      end

      def new_log_entry(level, ticks, subsystem, str)
        @console.add_text(str, level)
      end

      def background_color
        args.outputs.background_color
      end

      # ---- mouse ----------------------------------------------------------------------

      def untransform_mouse_x(mousex)
        args.grid.untransform_x(mousex)
      end

      def untransform_mouse_y(mousey)
        args.grid.untransform_y(mousey)
      end

      # The host's relative motion is not used: relative_x and relative_y describe the
      # latest move in the game's own coordinates.
      def mouse_move_relative(mousex, mousey, relative_x, relative_y, sender = false)
        return nil if __live_input_blocked__(sender)
        record_input_history(:mouse_move, mousex, mousey, 2)
        @raw_mouse_position = [mousex, mousey]
        x = untransform_mouse_x(mousex)
        y = untransform_mouse_y(mousey)
        mouse = args.inputs.mouse
        mouse.moved = true
        mouse.previous_x = x if mouse.previous_x.nil?
        mouse.previous_y = y if mouse.previous_y.nil?
        mouse.x = x
        mouse.y = y
        mouse.relative_x = x - mouse.previous_x
        mouse.relative_y = y - mouse.previous_y
        mouse.previous_x = x
        mouse.previous_y = y
        mouse.moved_at = Kernel.tick_count
        mouse.global_moved_at = Kernel.global_tick_count
        nil
      end

      def mouse_move(mousex, mousey, sender = false)
        mouse_move_relative(mousex, mousey, 0, 0, sender)
      end

      def mouse_button_pressed(button, sender = false)
        return nil if __live_input_blocked__(sender)
        record_input_history(:mouse_button_pressed, button, 0, 1)
        mouse = args.inputs.mouse
        update_mouse_buttons(mouse.button_bits | (1 << (button - 1)))
        mouse.click = MousePoint.new(mouse.x, mouse.y)
        nil
      end

      def mouse_button_up(button, sender = false)
        return nil if __live_input_blocked__(sender)
        record_input_history(:mouse_button_up, button, 0, 1)
        mouse = args.inputs.mouse
        update_mouse_buttons(mouse.button_bits & ~(1 << (button - 1)))
        mouse.up = MousePoint.new(mouse.x, mouse.y)
        nil
      end

      # Button 1 at the last known position; the coordinates given are not used.
      def mouse_pressed(mousex, mousey, sender = false)
        mouse_button_pressed(1, sender)
      end

      def mouse_up(mousex, mousey, sender = false)
        mouse_button_up(1, sender)
      end

      def update_mouse_buttons(newbuttons)
        mouse = args.inputs.mouse
        mouse.button_bits = newbuttons
        mouse.button_left = newbuttons & 1 != 0
        mouse.button_middle = newbuttons & 2 != 0
        mouse.button_right = newbuttons & 4 != 0
        mouse.button_x1 = newbuttons & 8 != 0
        mouse.button_x2 = newbuttons & 16 != 0
        newbuttons
      end

      # Several wheel events within one tick add up; the mouse is cleared after each tick.
      # The three values are recorded as x and [y, inverted]. A replay of an older file
      # hands two values and :replay, which lands in `inverted`.
      def mouse_wheel(x, y, inverted = false, sender = false)
        if inverted == :replay
          inverted = false
          sender = :replay
        end
        return nil if __live_input_blocked__(sender)
        record_input_history(:mouse_wheel, x, [y, inverted], 3)
        mouse = args.inputs.mouse
        if mouse.wheel.nil?
          mouse.wheel = { x: x, y: y, inverted: inverted, created_at: Kernel.tick_count,
                          global_created_at: Kernel.global_tick_count }
        else
          mouse.wheel[:x] += x
          mouse.wheel[:y] += y
          mouse.wheel[:created_at] = Kernel.tick_count
        end
        nil
      end

      # ---- keyboard and text ------------------------------------------------------------

      def textinput(str, sender = false)
        return nil if __live_input_blocked__(sender)
        record_input_history(:textinput, str, 0, 1)
        args.inputs.text << str
        nil
      end

      # During a replay the console's toggle key still works: it ends the replay and is
      # then handled as a normal key.
      def key_down_raw(raw_key, modifier, sender = false)
        if @recording.is_replaying? && sender != :replay
          return nil unless __console_toggle_key__?(raw_key, modifier)
          @recording.stop_replay
        end
        record_input_history(:key_down_raw, raw_key, modifier, 2)
        key_down_in_game(raw_key.to_i, modifier)
        nil
      end

      def key_up_raw(raw_key, modifier, sender = false)
        return nil if __live_input_blocked__(sender)
        record_input_history(:key_up_raw, raw_key, modifier, 2)
        key_up_in_game(raw_key.to_i, modifier)
        nil
      end

      # A key already held is not reported down again (the platform's key repeat).
      def key_down_in_game(raw_key, modifier)
        names = KeyboardKeys.sdl_to_key(raw_key, modifier)
        return nil unless names
        keyboard = args.inputs.keyboard
        to_set = (names - keyboard.key_held.truthy_keys).uniq
        keyboard.key_down.char = KeyboardKeys.char_with_shift(raw_key, modifier)
        keyboard.key_down.raw_key = raw_key
        keyboard.key_down.set(to_set, true)
        nil
      end

      def key_up_in_game(raw_key, modifier, sender = false)
        names = KeyboardKeys.sdl_to_key(raw_key, modifier)
        return nil unless names
        args.inputs.keyboard.key_up.set(names.uniq, true)
        nil
      end

      # ---- controllers ------------------------------------------------------------------

      def controller_key_down(player_num, raw_key, sender = false)
        controller_key_event(player_num, raw_key, :key_down, sender)
      end

      def controller_key_held(player_num, raw_key, sender = false)
        controller_key_event(player_num, raw_key, :key_held, sender)
      end

      def controller_key_up(player_num, raw_key, sender = false)
        controller_key_event(player_num, raw_key, :key_up, sender)
      end

      def controller_key_event(player_num, raw_key, event, sender = false)
        return nil if __live_input_blocked__(sender)
        record_input_history(:"#{event}_player_#{PLAYER_WORDS[player_num - 1]}", raw_key, 0, 1)
        label = RAW_CONTROLLER_KEY_LOOKUP.fetch(raw_key.to_i)
        controller = args.inputs.controllers[player_num - 1]
        case event
        when :key_down then controller.activate_down(label)
        when :key_held then controller.activate_held(label)
        when :key_up then controller.activate_up(label)
        else
          raise "  * ERROR:\n  Layout#set_key failed for player_num: #{player_num}, raw_key: #{raw_key}, event: #{event}.\n\n"
        end
        nil
      end

      PLAYER_WORDS.each_with_index do |word, index|
        [:key_down, :key_held, :key_up].each do |event|
          define_method(:"#{event}_player_#{word}") do |raw_key, sender = false|
            send(:"controller_#{event}", index + 1, raw_key, sender)
          end
        end

        [[:connected, true], [:disconnected, false]].each do |event, connected|
          name = :"controller_#{word}_#{event}"
          define_method(name) do |sender = false|
            unless __live_input_blocked__(sender)
              record_input_history(name, 0, 0, 0)
              args.inputs.controllers[index].connected = connected
            end
          end
        end

        # Positions are quantised to thousands; an unchanged position is neither recorded
        # nor applied. Up is positive in the game, so y axes are negated.
        [:left, :right].each do |side|
          [:x, :y].each do |axis|
            name = :"#{side}_analog_#{axis}_player_#{index + 1}"
            previous = :"@previous_#{name}"
            raw_writer = :"#{side}_analog_#{axis}_raw="
            perc_writer = :"#{side}_analog_#{axis}_perc="
            define_method(name) do |value, sender = false|
              __analog_changed__(name, previous, index, axis == :y, raw_writer, perc_writer,
                                 value, sender)
            end
          end
        end
      end

      def __analog_changed__(name, previous, index, negate, raw_writer, perc_writer, value,
                             sender)
        return nil if __live_input_blocked__(sender)
        value = value.idiv(1000) * 1000
        return nil if value == instance_variable_get(previous)
        instance_variable_set(previous, value)
        record_input_history(name, value, 0, 1)
        game_value = negate ? -value : value
        controller = args.inputs.controllers[index]
        controller.send(raw_writer, game_value)
        controller.send(perc_writer, analog_to_perc(game_value))
        nil
      end

      def analog_to_perc(value)
        (value / 8000.0).to_i / 4.0
      end

      # ---- touch ------------------------------------------------------------------------

      def increase_touch_count
        count = @current_touch_count || 0
        @current_touch_count = count + 1
        count
      end

      def finger_down(touchid, touchx, touchy, sender = false)
        return nil if __live_input_blocked__(sender)
        record_input_history(:finger_down, touchid, [touchx, touchy], 3)
        x = untransform_mouse_x(touchx)
        y = untransform_mouse_y(touchy)
        inputs = args.inputs
        touch = inputs.touch[touchid] ||= FingerTouch.new
        touch.moved = true
        touch.down_at = Kernel.tick_count
        touch.moved_at = Kernel.tick_count
        touch.x = x
        touch.y = y
        touch.touch_order = increase_touch_count
        touch.global_down_at = Kernel.global_tick_count
        touch.global_moved_at = Kernel.global_tick_count
        __refresh_fingers__(touch)
        nil
      end

      def finger_move(touchid, touchx, touchy, sender = false)
        return nil if __live_input_blocked__(sender)
        record_input_history(:finger_move, touchid, [touchx, touchy], 3)
        touch = args.inputs.touch[touchid]
        return nil unless touch
        touch.moved = true
        touch.moved_at = Kernel.tick_count
        touch.x = untransform_mouse_x(touchx)
        touch.y = untransform_mouse_y(touchy)
        touch.global_moved_at = Kernel.global_tick_count
        __refresh_fingers__(touch)
        nil
      end

      def finger_up(touchid, sender = false)
        return nil if __live_input_blocked__(sender)
        record_input_history(:finger_up, touchid, 0, 1)
        inputs = args.inputs
        touch = inputs.touch[touchid]
        if touch
          if touch.x < FINGER_SPLIT_X
            inputs.finger_left = nil
          elsif touch.x > FINGER_SPLIT_X
            inputs.finger_right = nil
          end
        end
        inputs.touch.delete(touchid)
        if touch
          inputs.finger_one = nil if touch.touch_order == 0
          inputs.finger_two = nil if touch.touch_order == 1
        end
        if inputs.touch.empty?
          @current_touch_count = 0
          inputs.finger_one = nil
          inputs.finger_two = nil
          inputs.finger_left = nil
          inputs.finger_right = nil
        end
        nil
      end

      # ---- window focus, raw joysticks, tracking ------------------------------------------

      def window_keyboard_focus_changed(gained, sender = false)
        return nil if __live_input_blocked__(sender)
        record_input_history(:window_keyboard_focus_changed, gained, 0, 1)
        args.inputs.keyboard.has_focus = gained
      end

      def window_mouse_focus_changed(gained, sender = false)
        return nil if __live_input_blocked__(sender)
        record_input_history(:window_mouse_focus_changed, gained, 0, 1)
        args.inputs.mouse.has_focus = gained
      end

      # ---- the inputs a recording or a replay starts from ------------------------------------

      # What earlier input has left that a game can see: the pointer's position, focus and
      # connected controllers.
      def __live_input_snapshot__
        inputs = args.inputs
        { mouse: @raw_mouse_position, keyboard_focus: inputs.keyboard.has_focus,
          mouse_focus: inputs.mouse.has_focus,
          connected: inputs.controllers.map(&:connected) }
      end

      # Both a recording and its replay start from inputs as the engine starts them.
      def __reset_live_inputs__
        inputs = args.inputs
        inputs.clear
        inputs.text.clear
        inputs.finger_left = nil
        inputs.finger_right = nil
        mouse = inputs.mouse
        mouse.x = 0
        mouse.y = 0
        mouse.previous_x = nil
        mouse.previous_y = nil
        mouse.previous_click = nil
        mouse.moved_at = nil
        mouse.global_moved_at = nil
        mouse.has_focus = false
        update_mouse_buttons(0)
        inputs.keyboard.has_focus = false
        inputs.controllers.each do |controller|
          controller.connected = false
          [:left_analog_x, :left_analog_y, :right_analog_x, :right_analog_y].each do |axis|
            controller.send(:"#{axis}_raw=", 0)
            controller.send(:"#{axis}_perc=", 0)
          end
        end
        @current_touch_count = 0
        @raw_mouse_position = nil
        (1..4).each do |player|
          [:left, :right].each do |side|
            [:x, :y].each { |axis| instance_variable_set(:"@previous_#{side}_analog_#{axis}_player_#{player}", nil) }
          end
        end
        nil
      end

      # Brings a snapshot back through the input methods, so that a recording records it.
      def __replay_live_input_snapshot__(snapshot)
        mouse_move_relative(snapshot[:mouse][0], snapshot[:mouse][1], 0, 0) if snapshot[:mouse]
        window_keyboard_focus_changed(true) if snapshot[:keyboard_focus]
        window_mouse_focus_changed(true) if snapshot[:mouse_focus]
        snapshot[:connected].each_with_index do |connected, index|
          send(:"controller_#{PLAYER_WORDS[index]}_connected") if connected
        end
        nil
      end

      def rawjoystick_connected(jid, joystickname, guid)
        @controller_config.rawjoystick_connected(jid, joystickname, guid)
      end

      def rawjoystick_disconnected(jid)
        @controller_config.rawjoystick_disconnected(jid)
      end

      def rawjoystick_axis(jid, axis, value)
        @controller_config.rawjoystick_axis(jid, axis, value)
      end

      def rawjoystick_hat(jid, hat, value)
        @controller_config.rawjoystick_hat(jid, hat, value)
      end

      def rawjoystick_button(jid, button, pressed)
        @controller_config.rawjoystick_button(jid, button, pressed)
      end

      def left_controller_position(x, y, z, orientation_x, orientation_y, orientation_z)
        __set_pose__(args.inputs.controller_one.left_hand, x, y, z,
                     orientation_x, orientation_y, orientation_z)
      end

      def right_controller_position(x, y, z, orientation_x, orientation_y, orientation_z)
        __set_pose__(args.inputs.controller_one.right_hand, x, y, z,
                     orientation_x, orientation_y, orientation_z)
      end

      def headset_position(x, y, z, orientation_x, orientation_y, orientation_z)
        __set_pose__(args.inputs.headset, x, y, z, orientation_x, orientation_y, orientation_z)
      end

      private

      def __live_input_blocked__(sender)
        @recording.is_replaying? && sender != :replay
      end

      def __console_toggle_key__?(raw_key, modifier)
        return false unless @console.respond_to?(:console_toggle_keys)
        char = KeyboardKeys.char_with_shift(raw_key.to_i, modifier.to_i)
        first = KeyboardKeys.char_to_method(char, raw_key.to_i).first
        @console.console_toggle_keys.include?(:"#{first}!")
      end

      def __refresh_fingers__(touch)
        inputs = args.inputs
        inputs.finger_one = touch if touch.touch_order == 0
        inputs.finger_two = touch if touch.touch_order == 1
        if touch.x < FINGER_SPLIT_X
          inputs.finger_left = { x: touch.x, y: touch.y, w: 1, h: 1 }
        elsif touch.x > FINGER_SPLIT_X
          inputs.finger_right = { x: touch.x, y: touch.y, w: 1, h: 1 }
        end
      end

      def __set_pose__(pose, x, y, z, orientation_x, orientation_y, orientation_z)
        pose[:position] = { x: x, y: y, z: z }
        pose[:orientation] = { x: orientation_x, y: orientation_y, z: orientation_z }
        nil
      end
    end
  end
end
