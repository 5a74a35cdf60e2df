module Orvik
  class Runtime
    DEFAULT_FONT = "font.ttf".freeze

    # The window, the cursor and the measurement of text and sprites.
    module Window
      def set_window_title(newtitle)
        @ffi_misc.set_window_title(newtitle)
      end

      def calcspritebox(str)
        @ffi_misc.calcspritebox(str)
      end

      # Measured once at size 40 and scaled, so that every size shares one glyph atlas.
      def calcstringbox(str, size_enum = 0, font = DEFAULT_FONT)
        w, h = @ffi_misc.calcstringbox(str, 40, font || DEFAULT_FONT)
        real_points = 22 + 40 * 2
        target_points = 22 + size_enum.to_i * 2
        scale = target_points.to_f / real_points
        [(w * scale + str.length * 0.2).ceil, (h * scale).ceil]
      end

      def text_font
        nil
      end

      def reset_sprite(path)
        @ffi_draw.unload_sprite(path)
      end

      def show_cursor
        return if @cursor_shown
        @cursor_shown = true
        @ffi_draw.toggle_cursor(true)
      end

      def hide_cursor
        return unless @cursor_shown
        @cursor_shown = false
        @ffi_draw.toggle_cursor(false)
      end

      def cursor_shown?
        @cursor_shown
      end

      def set_system_cursor(type)
        @ffi_draw.set_system_cursor(type.to_s)
      end

      def set_cursor(fname, hot_x = 0, hot_y = 0)
        @ffi_draw.set_cursor(fname, hot_x, hot_y)
      end

      def set_mouse_grab(value)
        return if @mouse_grab == value
        @mouse_grab = value
        @ffi_draw.set_mouse_grab(value.to_i)
      end

      def set_window_fullscreen(enable = true)
        return if @window_is_fullscreen == enable
        @window_is_fullscreen = enable
        @ffi_draw.toggle_fullscreen(enable)
      end

      def openurl(url)
        @ffi_draw.openurl(url)
      end
    end
  end
end
