module Orvik
  # Where the game's origin lies on the logical canvas, and the conversions between
  # top-down window coordinates and the game's y-up coordinates.
  class Grid
    include Orvik::Serialize if Orvik.const_defined?(:Serialize)

    SCREEN_Y_DIRECTION = -1.0

    attr_accessor :name, :origin_x, :origin_y, :left, :right, :top, :bottom, :center_x, :center_y,
                  :rect, :center, :left_margin, :bottom_margin, :ffi_draw

    attr_reader :allscreen_left, :allscreen_right, :allscreen_top, :allscreen_bottom,
                :allscreen_width, :allscreen_height, :allscreen_offset_x, :allscreen_offset_y,
                :native_width, :native_height, :native_scale, :native_scale_enum

    def initialize(runtime)
      @runtime = runtime
      @ffi_draw = runtime.respond_to?(:ffi_draw) ? runtime.ffi_draw : nil
      w = self.w
      h = self.h
      @allscreen_left = 0
      @allscreen_right = w
      @allscreen_top = h
      @allscreen_bottom = 0
      @allscreen_width = w
      @allscreen_height = h
      @allscreen_offset_x = 0
      @allscreen_offset_y = 0
      @native_width = w
      @native_height = h
      @native_scale = 1.0
      @native_scale_enum = 100
      origin_bottom_left!
    end

    def w
      @runtime.respond_to?(:logical_width) && @runtime.logical_width || 1280
    end

    def h
      @runtime.respond_to?(:logical_height) && @runtime.logical_height || 720
    end

    def w_half
      (w / 2.0)
    end

    def h_half
      (h / 2.0)
    end

    def x
      0
    end

    def y
      0
    end

    def orientation
      @runtime.respond_to?(:orientation) ? @runtime.orientation : :landscape
    end

    def bottom_right
      [@right, @bottom]
    end

    def origin_bottom_left!
      return if @name == :bottom_left
      @name = :bottom_left
      @origin_x = 0.0
      @origin_y = h.to_f
      @left = 0.0
      @right = w.to_f
      @top = h.to_f
      @bottom = 0.0
      @left_margin = 0.0
      @bottom_margin = 0.0
      @center_x = (w / 2.0)
      @center_y = (h / 2.0)
      __update_rect_and_center__
      __tell_renderer__
    end

    def origin_center!
      return if @name == :center
      @name = :center
      @origin_x = (w / 2.0)
      @origin_y = (h / 2.0)
      @left = -(w / 2.0)
      @right = (w / 2.0)
      @top = (h / 2.0)
      @bottom = -(h / 2.0)
      @left_margin = 0.0
      @bottom_margin = 0.0
      @center_x = 0.0
      @center_y = 0.0
      __update_rect_and_center__
      __tell_renderer__
    end

    def transform_x(x)
      @origin_x + x
    end

    def untransform_x(x)
      x - @origin_x
    end

    def transform_y(y)
      @origin_y - y
    end

    def untransform_y(y)
      @origin_y - y
    end

    # Written by the host whenever the window's display metrics change.
    def __set_allscreen__(left, right, top, bottom, width, height, offset_x, offset_y,
                          native_width, native_height, native_scale, native_scale_enum)
      @allscreen_left = left
      @allscreen_right = right
      @allscreen_top = top
      @allscreen_bottom = bottom
      @allscreen_width = width
      @allscreen_height = height
      @allscreen_offset_x = offset_x
      @allscreen_offset_y = offset_y
      @native_width = native_width
      @native_height = native_height
      @native_scale = native_scale
      @native_scale_enum = native_scale_enum
    end

    private

    def __update_rect_and_center__
      @rect = [@left, @bottom, w, h]
      # The primitive machinery marks an Array as a rect when it is asked for `rect`.
      @rect.rect if @rect.respond_to?(:rect)
      @center = [@center_x, @center_y]
    end

    def __tell_renderer__
      return unless @ffi_draw
      if @ffi_draw.respond_to?(:set_grid)
        @ffi_draw.set_grid(@origin_x, @origin_y, SCREEN_Y_DIRECTION)
      else
        # A build without the native grid command still runs; the renderer then keeps
        # its bottom-left origin, and the log says why drawing may look shifted.
        Kernel.__framework_log__(:puts_once, :grid_set_grid_missing,
                                 "* WARNING:\nThe native drawing object has no ~set_grid~: the renderer cannot follow the grid's origin (#{@name}).\n")
      end
    end
  end
end
