# Rect, point, line and circle queries. Each function takes its shapes first; the same
# module mixed into a rect or point (a Hash, an entity, a mouse point) answers the
# receiver-first forms below. The bulk collision tests (intersect_rect?,
# find_intersect_rect, find_intersect_rect?, find_intersect_rect_quad_tree and
# find_collisions) are native and join this module at start-up.
#
# Shapes are duck-typed: a rect answers x, y, w and h, a point x and y, a line x, y, x2
# and y2. The origin is the bottom left and y grows upward.
module Orvik
  module Geometry
    # How deep create_quad_tree lets a rect descend. A rect of zero size fits a child at
    # every level, and with Float boxes the halving takes over a thousand levels to reach
    # zero; thirty-two levels split a box four billion times on each axis.
    QUAD_TREE_MAX_DEPTH = 32

    # Stands for a keyword left out of the receiver-first scale_rect_extended.
    UNSET = Object.new.freeze

    REPLACE_INFINITY_HINT = "Consider passing in ~replace_infinity: VALUE~ to handle for vertical lines.\n"

    def self.__intersects_rect_message__
      "intersects_rect? (with an \"s\") has been deprecated.\n" \
      "Use intersect_rect? instead (remove the \"s\").\n" \
      "\n" \
      "* NOTE:\n" \
      "Ruby's naming convention is to *never* include the \"s\" for\n" \
      "interrogative method names (methods that end with a ?). It\n" \
      "doesn't sound grammatically correct, but that has been the\n" \
      "rule for a long time (and why intersects_rect? has been deprecated).\n" \
      "\n"
    end

    # ---- containment, distance, angles --------------------------------------------------

    def self.inside_rect?(inner_rect, outer_rect, tolerance = 0.0)
      return nil if !inner_rect || !outer_rect
      inner_rect.x + tolerance >= outer_rect.x - tolerance &&
        inner_rect.x + inner_rect.w - tolerance <= outer_rect.x + outer_rect.w + tolerance &&
        inner_rect.y + tolerance >= outer_rect.y - tolerance &&
        inner_rect.y + inner_rect.h - tolerance <= outer_rect.y + outer_rect.h + tolerance
    rescue Exception => e
      raise e.class, ":inside_rect? failed for inner_rect: #{inner_rect} outer_rect: #{outer_rect}.\n#{e}"
    end

    def self.point_inside_circle?(point, circle_center_point, radius)
      dx = point.x - circle_center_point.x
      dy = point.y - circle_center_point.y
      dx * dx + dy * dy < radius * radius
    rescue Exception => e
      raise e.class, ":point_inside_circle? failed for point: #{point} circle_center_point: " \
                     "#{circle_center_point} radius: #{radius}.\n#{e}"
    end

    def self.distance(point_one, point_two)
      dx = point_two.x - point_one.x
      dy = point_two.y - point_one.y
      Math.sqrt(dx * dx + dy * dy)
    rescue Exception => e
      raise e.class, ":distance failed for point_one: #{point_one} point_two #{point_two}.\n#{e}"
    end

    def self.angle_from(start_point, end_point)
      __angle_from__(start_point, end_point)
    rescue Exception => e
      raise e.class, ":angle_from failed for start_point: #{start_point} end_point: #{end_point}.\n#{e}"
    end

    # Up is 90, left 180, down 270 and right 360.
    def self.angle_to(start_point, end_point)
      __angle_from__(end_point, start_point)
    rescue Exception => e
      raise e.class, ":angle_to failed for start_point: #{start_point} end_point: #{end_point}.\n#{e}"
    end

    # In (0, 360]: the direction from end_point back toward start_point.
    def self.__angle_from__(start_point, end_point)
      (Math::PI + Math.atan2(end_point.y - start_point.y, end_point.x - start_point.x)).to_degrees
    end

    # Counter-clockwise by angle degrees around `around` (the origin when nil). The point
    # must be a Hash: the answer is the point merged with its new x and y.
    def self.rotate_point(point, angle, around = nil)
      radians = angle.to_radians
      s = Math.sin(radians)
      c = Math.cos(radians)
      cx = around ? around.x : 0
      cy = around ? around.y : 0
      dx = point.x - cx
      dy = point.y - cy
      point.merge(x: dx * c - dy * s + cx, y: dx * s + dy * c + cy)
    end

    def self.cubic_bezier(t, a, b, c, d)
      u = 1 - t
      u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d
    end

    # ---- placing rects ------------------------------------------------------------------

    def self.center_inside_rect(rect, other_rect)
      __center__(:center_inside_rect, rect, other_rect, true, true)
    end

    def self.center_inside_rect_x(rect, other_rect)
      __center__(:center_inside_rect_x, rect, other_rect, true, false)
    end

    def self.center_inside_rect_y(rect, other_rect)
      __center__(:center_inside_rect_y, rect, other_rect, false, true)
    end

    def self.__center__(name, rect, other_rect, on_x, on_y)
      dx = (other_rect.w - rect.w).half
      dy = (other_rect.h - rect.h).half
      result = rect.shift_rect(0, 0)
      result.x = on_x ? other_rect.x + dx : other_rect.x
      result.y = on_y ? other_rect.y + dy : other_rect.y
      result
    rescue Exception => e
      raise e.class, "* ERROR:\n#{name} for self #{self} and other_rect #{other_rect}.\n#{e}.\n"
    end

    def self.scale_rect_extended(rect, percentage_x: nil, percentage_y: nil, anchor_x: nil, anchor_y: nil)
      __scale__(rect, percentage_x, percentage_y, anchor_x, anchor_y)
    rescue Exception => e
      raise e.class, ":scale_rect_extended failed for rect: #{rect} percentage_x: #{percentage_x} " \
                     "percentage_y: #{percentage_y} anchors_x: #{anchor_x} anchor_y: #{anchor_y}.\n#{e}"
    end

    # scale_rect(r, 0.5, 0.5) halves r about its centre; scale_rect(r, 2) doubles it
    # keeping its bottom-left corner.
    def self.scale_rect(rect, percentage, *anchors)
      anchors = anchors.flatten
      anchor_x = anchors[0] || 0
      anchor_y = anchors[1] || anchor_x
      __scale__(rect, percentage, percentage, anchor_x, anchor_y)
    rescue Exception => e
      raise e.class, ":scale_rect failed for rect: #{rect} percentage: #{percentage} " \
                     "anchors [#{anchor_x} (x), #{anchor_y} (y)].\n#{e}"
    end

    # A nil percentage is 1.0 and a nil anchor 0.0. An Array rect gives a new Array (its
    # elements from index 4 on kept), a Hash a merged copy; any other rect is changed in
    # place through its writers.
    def self.__scale__(rect, percentage_x, percentage_y, anchor_x, anchor_y)
      percentage_x ||= 1.0
      percentage_y ||= 1.0
      anchor_x ||= 0.0
      anchor_y ||= 0.0
      new_w = rect.w * percentage_x
      new_h = rect.h * percentage_y
      new_x = rect.x + (rect.w - new_w) * anchor_x
      new_y = rect.y + (rect.h - new_h) * anchor_y
      if rect.is_a?(Array)
        [new_x, new_y, new_w, new_h] + (rect[4..-1] || [])
      elsif rect.is_a?(Hash)
        rect.merge(x: new_x, y: new_y, w: new_w, h: new_h)
      else
        rect.x = new_x
        rect.y = new_y
        rect.w = new_w
        rect.h = new_h
        rect
      end
    end

    def self.rect_center_point(rect)
      { x: rect.x + rect.w.half, y: rect.y + rect.h.half }
    end

    # The rect's outline as a line: the x end is one less than the right edge, the y end
    # the top edge itself.
    def self.rect_to_line(rect)
      rect.to_hash.to_line.merge(x2: rect.x + rect.w - 1, y2: rect.y + rect.h)
    end

    def self.to_square(size, x, y, anchor_x = 0.5, anchor_y = nil)
      anchor_y ||= anchor_x
      [x - size * anchor_x, y - size * anchor_y, size, size]
    rescue Exception => e
      raise e.class, ":to_square failed for size: #{size} x: #{x} y: #{y} anchor_x: #{anchor_x} " \
                     "anchor_y: #{anchor_y}.\n#{e}"
    end

    # ---- lines --------------------------------------------------------------------------

    def self.shift_line(line, x, y)
      if line.is_a?(Array)
        result = line.dup
        result[0] += x
        result[1] += y
        result[2] += x
        result[3] += y
        result
      elsif line.is_a?(Hash)
        line.merge(x: line.x + x, y: line.y + y, x2: line.x2 + x, y2: line.y2 + y)
      else
        raise "shift_line for #{line} is not supported."
      end
    end

    # A vertical line has no slope: nil, or +/- replace_infinity when one is given (the
    # keyword, else a Hash line's own :replace_infinity).
    def self.line_slope(line, replace_infinity: nil)
      replace_infinity = line[:replace_infinity] if replace_infinity.nil? && line.is_a?(Hash)
      if line.x == line.x2 && line.y == line.y2
        raise "* ERROR: ~Geometry::line_slope~\n" \
              "  I was given a line with zero length and can't compute its slope:\n" \
              "  #{line}\n"
      end
      return 0 if line.y2 == line.y
      if line.x2 == line.x
        return nil unless replace_infinity
        return line.y2 < line.y ? -replace_infinity : replace_infinity
      end
      (line.y2 - line.y).fdiv(line.x2 - line.x).replace_infinity(replace_infinity)
    end

    def self.line_y_intercept(line, replace_infinity: nil)
      line.y - line_slope(line, replace_infinity: replace_infinity) * line.x
    rescue Exception => e
      raise "* ERROR: ~Geometry::line_y_intercept~\n" \
            "The following exception was thrown for line: #{line}\n#{e}\n\n#{REPLACE_INFINITY_HINT}"
    end

    def self.angle_between_lines(line_one, line_two, replace_infinity: nil)
      m1 = line_slope(line_one, replace_infinity: replace_infinity)
      m2 = line_slope(line_two, replace_infinity: replace_infinity)
      Math.atan((m1 - m2) / (1 + m2 * m1)).to_degrees
    end

    # Run and rise scaled so that the larger magnitude is 1.
    def self.line_rise_run(line)
      rise = (line.y2 - line.y).to_f
      run = (line.x2 - line.x).to_f
      if rise.abs > run.abs
        d = rise.abs
        { x: run / d, y: rise / d }
      elsif run.abs > rise.abs
        d = run.abs
        { x: run / d, y: rise / d }
      else
        { x: run == 0 ? 0.0 : run / run.abs, y: rise == 0 ? 0.0 : rise / rise.abs }
      end
    end

    # Which side of the line the point lies on, looking from its left end: :on, :left,
    # :right, or nil when that cannot be told (NaN).
    def self.ray_test(point, line)
      slope = (line.y2 - line.y).fdiv(line.x2 - line.x)
      x, y, x2, y2 = line.x, line.y, line.x2, line.y2
      x, y, x2, y2 = x2, y2, x, y if x2 < x
      r = (x2 - x) * (point.y - y) - (point.x - x) * (y2 - y)
      return nil if r.is_a?(Float) && r.nan?
      return :on if r == 0
      if r < 0
        slope >= 0 ? :right : :left
      else
        slope >= 0 ? :left : :right
      end
    end

    def self.line_rect(line, min_w: 0, min_h: 0)
      if min_w < 0 || min_h < 0
        raise "* ERROR: ~Geometry::line_rect~\n" \
              "  ~min_w~ and ~min_h~ must be greater than min\n" \
              "  line:  #{line}\n" \
              "  min_w: #{min_w}\n" \
              "  min_h: #{min_h}\n"
      end
      x, x2 = [line.x, line.x2].sort
      y, y2 = [line.y, line.y2].sort
      w = x2 - x
      h = y2 - y
      if w < min_w
        w = min_w
        x -= min_w / 2
      end
      if h < min_h
        h = min_h
        y -= min_h / 2
      end
      { x: x, y: y, w: w, h: h }
    end

    # Where the two lines, extended without end, cross; nil when they are parallel.
    def self.line_intersect(line_one, line_two, replace_infinity: nil)
      x1, y1, x2, y2 = line_one.x, line_one.y, line_one.x2, line_one.y2
      x3, y3, x4, y4 = line_two.x, line_two.y, line_two.x2, line_two.y2
      d = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4)
      return nil if d == 0
      t = ((x1 - x3) * (y3 - y4) - (y1 - y3) * (x3 - x4)).fdiv(d)
      { x: x1 + t * (x2 - x1), y: y1 + t * (y2 - y1) }
    rescue Exception => e
      raise "* ERROR: ~Geometry::line_intersect~\n" \
            "The following exception was thrown for line_one: #{line_one}, line_two: #{line_two}\n" \
            "#{e}\n\n#{REPLACE_INFINITY_HINT}"
    end

    def self.contract_intersect_rect?
      [:x, :y, :w, :h]
    end

    def self.intersects_rect?(*_args)
      raise Geometry.__intersects_rect_message__
    end

    # ---- the quad tree find_intersect_rect_quad_tree searches ---------------------------

    # Built once for many static rects and searched every tick. Each node is a Hash:
    # :bounding_box, :rects (those that straddle its children), and once a rect reaches it
    # :top_left, :top_right, :bottom_left and :bottom_right.
    def self.create_quad_tree(rects)
      root = { bounding_box: quad_tree_bounding_box(rects), rects: [] }
      (rects || []).each { |rect| quad_tree_insert_rect(root, rect) }
      root
    end

    def self.quad_tree_create(rects)
      create_quad_tree(rects)
    end

    def self.quad_tree_bounding_box(rects)
      return { x: 0, y: 0, w: 0, h: 0 } if rects.nil? || rects.empty?
      first = rects[0]
      min_x = first.x
      min_y = first.y
      max_x = first.x + first.w
      max_y = first.y + first.h
      rects.each do |r|
        min_x = r.x if r.x < min_x
        min_y = r.y if r.y < min_y
        max_x = r.x + r.w if r.x + r.w > max_x
        max_y = r.y + r.h if r.y + r.h > max_y
      end
      { x: min_x, y: min_y, w: max_x - min_x, h: max_y - min_y }
    end

    # A rect outside the node's box is not stored. Inside, it goes down into the first
    # child (top_left, top_right, bottom_left, bottom_right) that holds it whole, and
    # stays at the deepest node where none does. Children whose halved box has reached
    # zero (or is not a finite size) are not entered, and the descent stops at
    # QUAD_TREE_MAX_DEPTH.
    def self.quad_tree_insert_rect(node, rect)
      return node unless inside_rect?(rect, node[:bounding_box], 0)
      depth = 0
      loop do
        __quad_tree_add_children__(node) unless node[:top_left]
        child = nil
        if depth < QUAD_TREE_MAX_DEPTH
          [:top_left, :top_right, :bottom_left, :bottom_right].each do |key|
            box = node[key][:bounding_box]
            next unless inside_rect?(rect, box, 0)
            child = node[key] if __quad_tree_enterable__(box)
            break
          end
        end
        unless child
          node[:rects] << rect
          return node
        end
        node = child
        depth += 1
      end
    end

    def self.__quad_tree_add_children__(node)
      box = node[:bounding_box]
      w = box[:w] / 2
      h = box[:h] / 2
      x = box[:x]
      y = box[:y]
      node[:top_left] = { bounding_box: { x: x, y: y + h, w: w, h: h }, rects: [] }
      node[:top_right] = { bounding_box: { x: x + w, y: y + h, w: w, h: h }, rects: [] }
      node[:bottom_left] = { bounding_box: { x: x, y: y, w: w, h: h }, rects: [] }
      node[:bottom_right] = { bounding_box: { x: x + w, y: y, w: w, h: h }, rects: [] }
    end

    def self.__quad_tree_enterable__(box)
      w = box[:w]
      h = box[:h]
      w > 0 && h > 0 && w - w == 0 && h - h == 0
    end

    # ---- the receiver-first forms -------------------------------------------------------

    def inside_rect?(outer_rect, tolerance = 0.0)
      Geometry.inside_rect?(self, outer_rect, tolerance)
    end

    def point_inside_circle?(circle_center_point, radius)
      Geometry.point_inside_circle?(self, circle_center_point, radius)
    end

    def angle_to(other_point)
      Geometry.angle_to(self, other_point)
    end

    def angle_from(other_point)
      Geometry.angle_from(self, other_point)
    end

    def center_inside_rect(other_rect)
      Geometry.center_inside_rect(self, other_rect)
    end

    def center_inside_rect_x(other_rect)
      Geometry.center_inside_rect_x(self, other_rect)
    end

    def center_inside_rect_y(other_rect)
      Geometry.center_inside_rect_y(self, other_rect)
    end

    def scale_rect(percentage, *anchors)
      Geometry.scale_rect(self, percentage, *anchors)
    end

    # A keyword left out takes the receiver's own value of that name, when it has one.
    def scale_rect_extended(percentage_x: UNSET, percentage_y: UNSET, anchor_x: UNSET, anchor_y: UNSET)
      Geometry.scale_rect_extended(self,
                                   percentage_x: __geometry_own__(:percentage_x, percentage_x),
                                   percentage_y: __geometry_own__(:percentage_y, percentage_y),
                                   anchor_x: __geometry_own__(:anchor_x, anchor_x),
                                   anchor_y: __geometry_own__(:anchor_y, anchor_y))
    end

    def rect_center_point
      Geometry.rect_center_point(self)
    end

    def intersects_rect?(*_args)
      raise Geometry.__intersects_rect_message__
    end

    def anchor_rect(anchor_x, anchor_y)
      shift_rect(-anchor_x * w, -anchor_y * h)
    end

    def angle_given_point(_other_point)
      raise ":angle_given_point has been deprecated use :angle_from instead."
    end

    def __geometry_own__(name, given)
      return given unless given.equal?(UNSET)
      return self[name] if is_a?(Hash)
      respond_to?(name) ? send(name) : nil
    end
  end
end
