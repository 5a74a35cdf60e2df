module Orvik
  # Help texts the framework shows when a primitive cannot be drawn or a value cannot be
  # saved: what each primitive needs, and how a class makes itself serializable.
  module Help
    class << self
      def primitive_contract(primitive_name)
        case primitive_name
        when :label then label_contract
        when :solid, :border then solid_border_contract
        when :sprite then sprite_contract
        else
          "No contract found for primitive #{primitive_name}. The supported primitives are :label, :solid, :border, :sprite."
        end
      end

      def label_contract
        "* :label (if :primitive_marker returns :label)\n" \
        "** :x, :y (position of the text's top left corner; required)\n" \
        "** :text (default \"\")\n" \
        "** :size_enum (default 0), :font (default the engine's font)\n" \
        "** :alignment_enum (0 left, 1 centre, 2 right; default 0), :vertical_alignment_enum (0 bottom, 1 centre, 2 top; default 2)\n" \
        "** :r, :g, :b (default 0), :a (default 255)\n" \
        "** :blendmode_enum (default 1)\n"
      end

      def solid_border_contract
        "* :solid, :border (if :primitive_marker returns :solid or :border)\n" \
        "** :x, :y, :w, :h (required)\n" \
        "** :r, :g, :b (default 0), :a (default 255)\n" \
        "** :blendmode_enum (default 1)\n"
      end

      def sprite_contract
        "* :sprite (if :primitive_marker returns :sprite)\n" \
        "** :x, :y, :w, :h (required)\n" \
        "** :path (default \"pixel\")\n" \
        "** :angle (default 0), :angle_anchor_x, :angle_anchor_y (default 0.5)\n" \
        "** :r, :g, :b, :a (default 255)\n" \
        "** :tile_x, :tile_y (default 0), :tile_w, :tile_h (default -1)\n" \
        "** :source_x, :source_y (default 0), :source_w, :source_h (default -1)\n" \
        "** :flip_horizontally, :flip_vertically (default false)\n" \
        "** :blendmode_enum (default 1)\n"
      end

      # Not part of primitive_contract, kept for completeness of the list.
      def line_contract
        "* :line (if :primitive_marker returns :line)\n" \
        "** :x, :y, :x2, :y2, :r, :g, :b, :a\n"
      end

      def code_for_class_attributes_as_hash(klass)
        names = klass.respond_to?(:attributes) ? klass.attributes : []
        return "{ }" if names.nil? || names.empty?
        text = "{ " + names.map { |name| "#{name}: #{name}" }.join(", ") + " }"
        text = text.gsub("  ", " ") while text.include?("  ")
        text
      end

      def serialization_implementation_help(klass)
        "* WARNING: #{klass} does not support serialization. Returning nil.\n" \
        "Please override the :serialize method and return a hash so that\n" \
        "the class can be persisted to disk in the event of an exception.\n" \
        "Here is an example of what you need to do:\n" \
        "#+begin_src ruby\n" \
        "class #{klass}\n" \
        "  # 1. Create a serialize method that returns a hash with all of\n" \
        "  #    the values you care about.\n" \
        "  def serialize\n" \
        "    #{code_for_class_attributes_as_hash(klass)}\n" \
        "  end\n" \
        "\n" \
        "  # 2. Override the inspect method and return ~serialize.to_s~.\n" \
        "  def inspect\n" \
        "    serialize.to_s\n" \
        "  end\n" \
        "\n" \
        "  # 3. Override to_s and return ~serialize.to_s~.\n" \
        "  def to_s\n" \
        "    serialize.to_s\n" \
        "  end\n" \
        "end\n" \
        "#+end_src\n"
      end

      def serialization_too_large
        "* WARNING: The serialized state was larger than 20,000 characters.\n" \
        "Saving and loading a state this large is slow and error prone. Split the state into\n" \
        "several smaller parts and save each to its own file instead:\n" \
        "#+begin_src ruby\n" \
        "  $orvik.write_file \"data/player.txt\", args.state.player.to_s\n" \
        "  $orvik.write_file \"data/world.txt\", args.state.world.to_s\n" \
        "#+end_src\n"
      end
    end
  end
end
