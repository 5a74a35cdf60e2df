# A grid of cells over the logical canvas: 12 rows by 24 columns in landscape, 24 by 12 in
# portrait, numbered from the top left. rect turns a row, a column and a span into a rect.
module Orvik
  class Layout
    attr_reader :ratio_w, :ratio_h, :orientation, :gutter_left, :gutter_right, :gutter_top,
                :gutter_bottom, :cell_size, :gutter, :row_count, :col_count

    def initialize(w, h, ratio_w, ratio_h, orientation)
      @w = w
      @h = h
      @ratio_w = ratio_w
      @ratio_h = ratio_h
      @orientation = orientation
      @cell_size = 48
      @gutter = 4
      if orientation == :portrait
        @gutter_left = 52
        @gutter_right = 52
        @gutter_top = 20
        @gutter_bottom = 20
        @row_count = 24
        @col_count = 12
      else
        @gutter_left = 20
        @gutter_right = 20
        @gutter_top = 52
        @gutter_bottom = 52
        @row_count = 12
        @col_count = 24
      end
    end

    # Without an argument the canvas width; with one, the width of n columns.
    def w(n = nil)
      return @w if n.nil?
      rect(row: 0, col: 0, w: n, h: 1)[:w]
    end

    # Without an argument the canvas height; with one, the height of n rows.
    def h(n = nil)
      return @h if n.nil?
      rect(row: 0, col: 0, w: 1, h: n)[:h]
    end

    def row_max_index
      row_count - 1
    end

    def col_max_index
      col_count - 1
    end

    def cell_width
      cell_size
    end

    def cell_height
      cell_size
    end

    def gutter_width
      gutter
    end

    def gutter_height
      gutter
    end

    def outer_gutter
      gutter_left
    end

    def logical_rect
      @logical_rect ||= { x: 0, y: 0, w: @w, h: @h }
    end

    def safe_rect
      @safe_rect ||= { x: 0, y: 0, w: @w, h: @h }
    end

    def control_rect
      @control_rect ||= { x: gutter_left, y: gutter_bottom, w: @w - gutter_left - gutter_right,
                          h: @h - gutter_top - gutter_bottom }
    end

    def rect_defaults
      { row: nil, col: nil, h: 1, w: 1, dx: 0, dx_ratio: 1, dy: 0, dy_ratio: 1, dh_ratio: 1,
        dw_ratio: 1, merge: nil, rect: :control_rect }
    end

    # One option Hash, or several merged left to right. Rows count from the top (or from
    # the bottom with row_from_bottom), columns from the left (or col_from_right); w and h
    # are spans in cells, fractions allowed.
    def rect(*all_opts)
      opts = all_opts.length == 1 ? all_opts[0] : all_opts.inject({}) { |merged, o| merged.merge(o) }
      row = opts[:row] || 0
      col = opts[:col] || 0
      row = row_max_index - opts[:row_from_bottom] if opts[:row_from_bottom]
      col = col_max_index - opts[:col_from_right] if opts[:col_from_right]
      span_w = opts[:w] || 1
      span_h = opts[:h] || 1
      max_height = opts[:max_height] || span_h
      max_width = opts[:max_width] || span_w
      span_h = max_height if span_h > max_height
      span_w = max_width if span_w > max_width

      x = gutter_left + col * (gutter + cell_size)
      # gutter * span_h - 1, not gutter * (span_h - 1): the rect's top edge sits 3 below
      # the row's top line. Layouts games have drawn depend on it.
      y = @h - gutter_top - row * (gutter + cell_size) - cell_size * span_h - (gutter * span_h - 1)
      rect_w = gutter * (span_w - 1) + cell_size * span_w
      rect_h = gutter * (span_h - 1) + cell_size * span_h
      x += opts[:dx] || 0
      y += opts[:dy] || 0
      if opts[:include_row_gutter]
        x -= gutter
        rect_w += 2 * gutter
      end
      if opts[:include_col_gutter]
        y -= gutter
        rect_h += 2 * gutter
      end
      rect_w = 0 if rect_w < 0
      rect_h = 0 if rect_h < 0
      center_x = x + rect_w / 2
      center_y = y + rect_h / 2
      result = { x: x, y: y, w: rect_w, h: rect_h, center_x: center_x, center_y: center_y,
                 center: { x: center_x, y: center_y } }
      opts[:merge] ? result.merge(opts[:merge]) : result
    end

    # A one-cell rect moved by the anchors (in parts of its size). Fills in w, h, row and
    # col of the caller's Hash when they are missing.
    def point(opts = {})
      opts[:w] ||= 1
      opts[:h] ||= 1
      opts[:row] ||= 0
      opts[:col] ||= 0
      result = rect(opts)
      result[:x] += result[:w] * opts[:col_anchor] if opts[:col_anchor]
      result[:y] += result[:h] * opts[:row_anchor] if opts[:row_anchor]
      result
    end

    # Rects for a list of items laid out one step (drow, dcol) apart. Each item's own
    # :layout Hash adds options, and the item's keys win over the rect's.
    def rect_group(opts)
      group = opts[:group] || []
      row = opts[:row] || 0
      col = opts[:col] || 0
      row = row_max_index - opts[:row_from_bottom] if opts[:row_from_bottom]
      col = col_max_index - opts[:col_from_right] if opts[:col_from_right]
      row = calc_row_offset(opts[:row_offset]) if opts[:row_offset]
      col = calc_col_offset(opts[:col_offset]) if opts[:col_offset]
      drow = opts[:drow] || 0
      dcol = opts[:dcol] || 0
      span_w = opts[:w] || 0
      span_h = opts[:h] || 0
      merge = opts[:merge]
      group.map do |item|
        own = (item.is_a?(Hash) && item[:layout]) || {}
        cell = rect(own.merge(row: row, col: col, merge: merge, w: span_w, h: span_h))
        result = cell.merge(item)
        if item.is_a?(Hash) && item.primitive_marker == :label
          result[:x] += cell[:w] / 2 if item[:alignment_enum] == 1
          result[:x] += cell[:w] if item[:alignment_enum] == 2
        end
        row += drow
        col += dcol
        result
      end
    end

    # A rect of the reference's size centred on the target's position.
    def rect_center(reference, target)
      { x: target.x - (reference.w - target.w).fdiv(2), y: target.y - (reference.h - target.h).fdiv(2),
        w: reference.w, h: reference.h }
    end

    # The row that centres `count` items of `h` rows each.
    def calc_row_offset(opts = {})
      count = opts[:count] || opts[:length] || 0
      (row_count - count * (opts[:h] || 1)) / 2.0
    end

    def calc_col_offset(opts = {})
      count = opts[:count] || opts[:length] || 0
      (col_count - count * (opts[:w] || 1)) / 2.0
    end

    def row(n)
      rect(row: n, col: 0, w: 0, h: 0)[:y]
    end

    def row_from_bottom(n)
      row(row_max_index - n)
    end

    def col(n)
      rect(row: 0, col: n, w: 0, h: 0)[:x]
    end

    def col_from_right(n)
      col(col_max_index - n)
    end

    def font_size_cell
      cell_height / 1.33333
    end

    def font_size_xl
      font_size_cell
    end

    def font_size_lg
      font_size_cell * 0.8
    end

    def font_size_med
      font_size_cell * 0.7
    end

    def font_size_sm
      font_size_cell * 0.6
    end

    def font_size_xs
      font_size_cell * 0.5
    end

    def font_size
      font_size_cell * 0.7
    end

    def font_px_to_pt(px)
      (px / 1.33333).floor
    end

    def font_pt_to_px(pt)
      pt * 1.333333
    end

    def font_relative_size_enum(size_enum)
      size_enum = 1 if size_enum <= 0
      (font_size_med / 22) * size_enum
    end

    # A border round every cell and its "row,col" at the centre, per column then per row.
    def debug_primitives(opts = {})
      @debug_primitives ||= (0...col_count).map do |col|
        (0...row_count).map do |row|
          cell = rect(row: row, col: col)
          [cell.merge(opts).to_border,
           { x: cell[:center_x], y: cell[:center_y], text: "#{row},#{col}", size_enum: -3,
             alignment_enum: 1, vertical_alignment_enum: 1 }.to_label]
        end
      end
    end

    def reset
      @debug_primitives = nil
    end

    def serialize
      { w: @w, h: @h, ratio_w: ratio_w, ratio_h: ratio_h, orientation: orientation,
        gutter_left: gutter_left, gutter_right: gutter_right, gutter_top: gutter_top,
        gutter_bottom: gutter_bottom, cell_size: cell_size, gutter: gutter }
    end

    def inspect
      serialize.to_s
    end

    def to_s
      serialize.to_s
    end
  end
end
