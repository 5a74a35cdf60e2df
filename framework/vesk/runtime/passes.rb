module Orvik
  class Runtime
    # The render passes and the inputs between ticks: cleared before the tick, read by
    # the host when it packs the frame, and the key sets moved on after it.
    module Passes
      def clear_draw_passes
        clear_draw_primitives args.outputs
        args.passes.each { |pass| clear_draw_primitives pass }
        args.passes.clear
        args.clear_render_targets
        args.clear_pixel_arrays
      end

      def clear_draw_primitives(pass)
        pass.target = nil
        pass.width = nil
        pass.height = nil
        pass.clear_non_static unless @slowmo_factor_debounce
        pass.clear_non_static_reserved
      end

      def next_keyboard_inputs_before_tick
        return if @slowmo_factor_debounce
        keyboard = args.inputs.keyboard
        keyboard.key_up.truthy_keys.each do |key|
          keyboard.key_down.set(key, false)
          keyboard.key_held.set(key, false)
        end
      end

      def next_keyboard_inputs_after_tick
        return if @slowmo_factor_debounce
        keyboard = args.inputs.keyboard
        keyboard.key_down.truthy_keys.each do |key|
          keyboard.key_down.set(key, false)
          # Through set, so a held key records the tick it was held from, like every key set.
          keyboard.key_held.set(key, true)
        end
        keyboard.key_up.clear
      end

      def clear_inputs
        @files_reloaded.clear
        @reloaded_files.clear
        return if @slowmo_factor_debounce
        inputs = args.inputs
        [inputs.controller_one, inputs.controller_two, inputs.controller_three,
         inputs.controller_four].each do |controller|
          controller.key_down.clear
          controller.key_up.clear
        end
        inputs.mouse.clear
        inputs.text.clear
        inputs.http_requests.clear
      end

      def queue_key_up(key)
        @key_up_queue << key.to_sym
      end

      def passes
        args.passes
      end

      def target(pass)
        pass ? pass.target : nil
      end

      def render_width(pass)
        pass ? pass.width : 0
      end

      def render_height(pass)
        pass ? pass.height : 0
      end

      def render_transient(pass)
        pass ? pass.transient : false
      end

      def take_screenshot
        !args.outputs.screenshots.empty?
      end
    end
  end
end
