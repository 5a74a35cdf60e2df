# The grid: origin modes, the values they set, the conversions, and what the renderer
# is told. A recording stand-in takes the place of the native drawing object.

class GridTestDraw
  attr_reader :calls

  def initialize
    @calls = []
  end

  def set_grid(*values)
    @calls << values
  end
end

class GridTestRuntime
  attr_reader :ffi_draw, :logical_width, :logical_height, :orientation

  def initialize(w = 1280, h = 720, orientation = :landscape)
    @ffi_draw = GridTestDraw.new
    @logical_width = w
    @logical_height = h
    @orientation = orientation
  end
end

def grid_values(grid)
  [grid.name, grid.origin_x, grid.origin_y, grid.left, grid.right, grid.top, grid.bottom,
   grid.center_x, grid.center_y, grid.rect.to_a, grid.center]
end

def test_grid_origin_modes_set_bounds_and_tell_the_renderer(args, assert)
  runtime = GridTestRuntime.new
  grid = Orvik::Grid.new(runtime)
  bottom_left = [:bottom_left, 0.0, 720.0, 0.0, 1280.0, 720.0, 0.0, 640.0, 360.0,
                 [0.0, 0.0, 1280, 720], [640.0, 360.0]]
  centre = [:center, 640.0, 360.0, -640.0, 640.0, 360.0, -360.0, 0.0, 0.0,
            [-640.0, -360.0, 1280, 720], [0.0, 0.0]]
  assert.equal! grid_values(grid), bottom_left
  assert.equal! runtime.ffi_draw.calls, [[0.0, 720.0, -1.0]]

  grid.origin_center!
  grid.origin_center!
  assert.equal! grid_values(grid), centre
  assert.equal! runtime.ffi_draw.calls, [[0.0, 720.0, -1.0], [640.0, 360.0, -1.0]]

  grid.origin_bottom_left!
  grid.origin_bottom_left!
  assert.equal! grid_values(grid), bottom_left
  assert.equal! runtime.ffi_draw.calls.length, 3
  assert.equal! [grid.left_margin, grid.bottom_margin, grid.x, grid.y], [0.0, 0.0, 0, 0]
  assert.equal! Orvik::Grid::SCREEN_Y_DIRECTION, -1.0
end

def test_grid_converts_window_points(args, assert)
  grid = Orvik::Grid.new(GridTestRuntime.new)
  # Window coordinates are top-down; [window x, window y, game x, game y] per mode.
  [
    [:origin_bottom_left!, 0, 720, 0.0, 0.0],
    [:origin_bottom_left!, 0, 0, 0.0, 720.0],
    [:origin_bottom_left!, 1280, 360, 1280.0, 360.0],
    [:origin_center!, 640, 360, 0.0, 0.0],
    [:origin_center!, 0, 720, -640.0, -360.0],
    [:origin_center!, 1280, 0, 640.0, 360.0]
  ].each do |mode, window_x, window_y, game_x, game_y|
    grid.send(mode)
    assert.equal! [grid.untransform_x(window_x), grid.untransform_y(window_y)], [game_x, game_y], mode
    assert.equal! [grid.transform_x(game_x), grid.transform_y(game_y)], [window_x.to_f, window_y.to_f], mode
  end
end

def test_grid_sizes_follow_the_runtime(args, assert)
  portrait = Orvik::Grid.new(GridTestRuntime.new(720, 1280, :portrait))
  assert.equal! [portrait.w, portrait.h, portrait.w_half, portrait.h_half], [720, 1280, 360.0, 640.0]
  assert.equal! portrait.orientation, :portrait
  assert.equal! [portrait.top, portrait.right], [1280.0, 720.0]
  assert.equal! portrait.bottom_right, [720.0, 0.0]
  assert.equal! portrait.ffi_draw.calls, [[0.0, 1280.0, -1.0]]
end
