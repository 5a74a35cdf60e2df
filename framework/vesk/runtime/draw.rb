module Orvik
  class Runtime
    # The Ruby drawing methods: the host calls them for the primitives it does not pack
    # itself (solids, labels, borders, Array sprites and lines, the mixed collections).
    # Each reads the primitive's attributes and hands them to FFI::Draw.
    module Draw
      # Distinct draw errors already reported; a primitive that stays broken is reported
      # once, not once per frame.
      DRAW_ERRORS_REMEMBERED = 256

      def draw_solid(s)
        __draw__(s, :solid) do |p|
          if __attr__(p, :w).nil? && __attr__(p, :h).nil?
            ffi_draw.draw_triangle(__attr__(p, :x), __attr__(p, :y), __attr__(p, :x2), __attr__(p, :y2),
                                   __attr__(p, :x3), __attr__(p, :y3), __attr__(p, :r), __attr__(p, :g),
                                   __attr__(p, :b), __attr__(p, :a), nil, nil, nil, nil, nil, nil, nil,
                                   __attr__(p, :blendmode_enum) || 1)
          else
            ffi_draw.draw_solid_2(p.x, p.y, p.w, p.h, p.r, p.g, p.b, p.a, p.blendmode_enum || 1)
          end
        end
      end

      def draw_border(s)
        __draw__(s, :border) do |p|
          ffi_draw.draw_border_2(p.x, p.y, p.w, p.h, p.r, p.g, p.b, p.a, p.blendmode_enum || 1)
        end
      end

      def draw_sprite(s)
        __draw__(s, :sprite) do |p|
          if __attr__(p, :w).nil? && __attr__(p, :h).nil?
            ffi_draw.draw_triangle(__attr__(p, :x), __attr__(p, :y), __attr__(p, :x2), __attr__(p, :y2),
                                   __attr__(p, :x3), __attr__(p, :y3), __attr__(p, :r) || 255,
                                   __attr__(p, :g) || 255, __attr__(p, :b) || 255, __attr__(p, :a) || 255,
                                   __attr__(p, :path) || "pixel", __attr__(p, :source_x),
                                   __attr__(p, :source_y), __attr__(p, :source_x2), __attr__(p, :source_y2),
                                   __attr__(p, :source_x3), __attr__(p, :source_y3),
                                   __attr__(p, :blendmode_enum) || 1)
          elsif p.is_a?(Hash)
            ffi_draw.draw_sprite_hash(p)
          else
            ffi_draw.draw_sprite_4(p.x, p.y, p.w, p.h, (p.path || "pixel").to_s, p.angle, p.a, p.r,
                                   p.g, p.b, p.tile_x, p.tile_y, p.tile_w, p.tile_h,
                                   p.flip_horizontally ? true : false,
                                   p.flip_vertically ? true : false, p.angle_anchor_x,
                                   p.angle_anchor_y, p.source_x, p.source_y, p.source_w, p.source_h,
                                   p.blendmode_enum || 1)
          end
        end
      end

      def draw_label(l)
        __draw__(l, :label) do |p|
          ffi_draw.draw_label_3(p.x, p.y, (p.text || "").to_s, p.size_enum, p.alignment_enum, p.r,
                                p.g, p.b, p.a, p.font, p.vertical_alignment_enum || 2,
                                p.blendmode_enum || 1)
        end
      end

      def draw_line(l)
        __draw__(l, :line) do |p|
          x2 = __attr__(p, :x2)
          if x2
            y2 = __attr__(p, :y2)
          else
            w = __attr__(p, :w)
            h = __attr__(p, :h)
            w = 1 if w.nil? || w == 0
            h = 1 if h.nil? || h == 0
            x2 = p.x + w - 1
            y2 = p.y + h - 1
          end
          ffi_draw.draw_line_2(p.x, p.y, x2, y2, p.r, p.g, p.b, p.a, __attr__(p, :blendmode_enum) || 1)
        end
      end

      def draw_screenshot(s)
        __draw__(s, :screenshot) do |p|
          ffi_draw.draw_screenshot((p.path || "").to_s, p.x, p.y, p.w, p.h, p.angle, p.a, p.r, p.g,
                                   p.b, p.tile_x, p.tile_y, p.tile_w, p.tile_h,
                                   p.flip_horizontally, p.flip_vertically, p.angle_anchor_x,
                                   p.angle_anchor_y, p.source_x, p.source_y, p.source_w, p.source_h)
        end
      end

      def draw_screenshots
        args.outputs.screenshots.each { |s| draw_screenshot s }
        nil
      end

      # The mixed collections: dispatch by kind. A failure here pauses the game and is
      # reported like an exception in tick.
      def draw_primitive(p)
        return nil if p.nil?
        return p.draw_override(ffi_draw) if p.respond_to?(:draw_override)
        p = __entity_hash__(p)
        marker = p.primitive_marker
        case marker
        when :solid then draw_solid p
        when :sprite then draw_sprite p
        when :label then draw_label p
        when :line then draw_line p
        when :border then draw_border p
        else
          raise "* ERROR:\n#{p}\n\n" \
                "I don't know how to use the above #{p.class} with SDL's FFI. Please\n" \
                "add a method on the object called ~primitive_marker~ that\n" \
                "returns :solid, :sprite, :label, :line, or :border. If the object\n" \
                "is a Hash, please add { primitive_marker: :PRIMITIVE_SYMBOL } to the Hash.\n\n"
        end
        nil
      rescue Exception => e
        __pause_and_report_draw_error__ e
        nil
      end

      def pixel_arrays
        args.pixel_arrays.each do |name, pixel_array|
          width = pixel_array.width
          height = pixel_array.height
          pixels = pixel_array.pixels
          next unless pixels.length == width * height
          ffi_draw.upload_pixel_array(name.to_s, width.to_i, height.to_i, pixels)
        end
        nil
      rescue Exception => e
        __pause_and_report_draw_error__ e
        nil
      end

      # An attribute of a Hash (its reader when Hash has one, else its key) or an object.
      def __attr__(p, name)
        if p.is_a?(Hash)
          p.respond_to?(name) ? p.send(name) : p[name]
        else
          p.send(name)
        end
      end

      def __draw__(primitive, kind)
        return nil if primitive.nil?
        return primitive.draw_override(ffi_draw) if primitive.respond_to?(:draw_override)
        primitive = __entity_hash__(primitive)
        begin
          yield primitive
        rescue Exception => e
          text = "* ERROR:\nFailed to convert #{primitive} for rendering (#{kind}).\n\n" \
                 "A primitive must respond to :primitive_marker, and then subsequently\n" \
                 "respond to ALL the methods required for that specific marker:\n\n" \
                 "#{Orvik::Primitive.contract(kind)}\n#{e.message}\n"
          return nil unless __first_draw_error__?(text)
          error = begin
                    e.class.new(text)
                  rescue Exception
                    RuntimeError.new(text)
                  end
          raise error
        end
        nil
      end

      # Entities draw as the Hash of their properties, so a property they do not have
      # reads nil and takes its default, as in a Hash.
      def __entity_hash__(primitive)
        if primitive.is_a?(Orvik::OpenEntity)
          primitive.as_hash
        elsif primitive.is_a?(Orvik::StrictEntity)
          primitive.to_hash
        else
          primitive
        end
      end

      def __first_draw_error__?(text)
        @__draw_errors__ ||= {}
        return false if @__draw_errors__[text]
        @__draw_errors__.clear if @__draw_errors__.length >= DRAW_ERRORS_REMEMBERED
        @__draw_errors__[text] = true
        true
      end

      def __pause_and_report_draw_error__(e)
        return unless __first_draw_error__?(e.message.to_s)
        pretty_print_exception_and_export! e
        pause!
      end
    end
  end
end
