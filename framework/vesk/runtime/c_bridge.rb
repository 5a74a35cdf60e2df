module Orvik
  class Runtime
    # The methods the host's frame loop calls around each tick (frame rates, display
    # sizes, resize flag, log entries). The input callbacks of the event translation join
    # this module when that translation is built.
    module CBridge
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
    end
  end
end
