module Orvik
  class Runtime
    # The game's own measurement of its tick rate, in whole-second timestamps, with a
    # warning when it stays below 60 for two seconds.
    module Framerate
      def framerate_init
        @tick_time = Time.new.to_i
      end

      def reset_framerate_calculation
        @tick_speed_sum = 0
        @tick_speed_count = 0
        @previous_framerate = 0
      end

      def framerate_diagnostics
        @framerate_diagnostics_requested = true
        nil
      end

      def check_framerate
        if @framerate_diagnostics_requested
          log "================================"
          @framerate_diagnostics_requested = false
          log framerate_get_diagnostics if args.inputs.keyboard.has_focus
        end
        now = Time.new.to_i
        if @paused
          reset_framerate_calculation
        else
          @tick_speed_count += 1
          @tick_speed_sum += now - @tick_time
          if @tick_speed_count > 120
            if framerate_below_threshold?
              @last_framerate = current_framerate
              replaying = @recording.is_replaying?
              log framerate_warning_message unless @console.visible? || replaying
            end
            @previous_framerate = current_framerate.floor
          end
        end
        @tick_time = now
      rescue Exception
        reset_framerate_calculation
        @tick_time = Time.new.to_i
      end

      def current_framerate
        return 60 if @tick_speed_count.nil? || @tick_speed_count == 0 || @tick_speed_sum == 0
        rate = 100.0 / (@tick_speed_sum.to_f / @tick_speed_count * 100)
        return 60 if rate.nan? || rate.infinite? || rate > 58
        rate
      rescue Exception
        60
      end

      def framerate_below_threshold?
        @last_framerate ||= 60
        rate = current_framerate
        rate < @last_framerate && rate < 50 && rate < @previous_framerate && Kernel.tick_count > 600
      end

      def delta_framerate
        current_framerate - @previous_framerate
      end

      # Six primitives a game can push into args.outputs.debug to see these numbers.
      def framerate_diagnostics_primitives
        lines = [
          "More Info via Velmora Console: $orvik.framerate_diagnostics",
          format("FPS: %.2f", current_framerate),
          "Draw Calls: #{$perf_counter_outputs_push_count}",
          "Array Primitives: #{$perf_counter_primitive_is_array}",
          "Mouse: #{args.inputs.mouse.point}"
        ]
        [{ x: 0, y: 93.from_top, w: 500, h: 93, a: 128, primitive_marker: :solid }] +
          lines.each_with_index.map do |text, i|
            { x: 5, y: (5 + 15 * i).from_top, text: text, r: 255, g: 255, b: 255, size_enum: -2 }
          end
      end

      def current_framerate_primitives
        framerate_diagnostics_primitives
      end

      def framerate_warning_message
        "* WARNING:\nYour average framerate dropped below 60 fps for two seconds.\n\nThe average FPS was #{current_framerate}.\n\n** How To Disable Warning\nIf this warning is getting annoying put the following in your tick method:\n\n#+begin_src\n  args.orvik.log_level = :off\n#+end_src\n\n#{framerate_get_diagnostics}\n"
      end

      def framerate_get_diagnostics
        outputs = args.outputs
        counts = [:solids, :sprites, :primitives, :labels, :lines, :borders, :debug, :reserved].map do |name|
          "#{(name.to_s + ':').ljust(12)}#{outputs.send(name).length}, #{outputs.send("static_#{name}").length}"
        end
        "* INFO: Framerate Diagnostics\n" \
        "Push ~args.orvik.framerate_diagnostics_primitives~ into ~args.outputs.debug~ at the end of ~tick~ to see these numbers on screen.\n\n" \
        "** Draw Calls: ~<<~ Invocation Perf Counter\n#{$perf_counter_outputs_push_count} times invoked.\nPush whole arrays of primitives at once rather than one at a time.\n\n" \
        "** Array Primitives\n#{$perf_counter_primitive_is_array} Array Primitives.\nHashes are faster to draw than Arrays.\n\n" \
        "** Primitive Counts\nPRIMITIVE   COUNT, STATIC COUNT\n#{counts.join("\n")}\n\n" \
        "** Additional Help\nAsk in the Velmora community for help with performance."
      end
    end
  end
end
