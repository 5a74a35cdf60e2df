module Orvik
  class Runtime
    # Completion candidates for an editor: given a source text and a cursor offset, the
    # names that may follow what is typed there, read from the running game.
    module Autocomplete
      DOT_OBJECTS = {
        "args" => ->(a) { a },
        "inputs" => ->(a) { a.inputs },
        "geometry" => ->(a) { a.geometry },
        "outputs" => ->(a) { a.outputs },
        "layout" => ->(a) { a.layout },
        "keyboard" => ->(a) { a.inputs.keyboard },
        "key_down" => ->(a) { a.inputs.keyboard.key_down },
        "key_up" => ->(a) { a.inputs.keyboard.key_up },
        "state" => ->(a) { a.state },
        "fn" => ->(a) { a.fn },
        "$orvik" => ->(_a) { $orvik },
        "orvik" => ->(_a) { $orvik },
        "mouse" => ->(a) { a.inputs.mouse }
      }.freeze

      ENTITY_BOOKKEEPING = %w[
        def end entity_keys_by_ref entity_name as_hash clear! created_at_elapsed entity_id
        entity_id= tick_count= global_created_at_elapsed load_entity_data! meta meta! new? old?
        __original_eq_eq__ set! update_entity_keys_by_ref with_meta
      ].freeze

      WORD_IGNORES = [:orvik, :false, :true, :args, :suppress_mailbox, :end].freeze

      def suggest_autocompletion(opts)
        parsed = autocomplete_parse(opts)
        return [] unless parsed[:line]
        word = parsed[:word]
        return [] if word.start_with?("#")
        token = parsed[:token]
        if word.end_with?(".") && token && !token.empty?
          found = __complete_after_dot__(parsed[:dots])
          return found if found
        end
        __words_of__(parsed[:text])
      end

      # The text, the cursor's line, the word up to the cursor, its last blank-separated
      # token and that token's parts between dots, brackets and parentheses.
      def autocomplete_parse(opts)
        text = opts[:text]
        text = (@ffi_file.read(opts[:file].to_s) || "") if text.nil? && opts[:file]
        text = text.to_s
        index = opts[:index].to_i
        sum = 0
        line = nil
        line_start = 0
        text.split("\n", -1).each do |candidate|
          if sum + candidate.length >= index
            line = candidate
            line_start = sum
            break
          end
          sum += candidate.length + 1
        end
        return { text: text, line: nil, word: "", token: nil, dots: [], dot: nil } unless line
        word = (line[0, index - line_start] || "").strip
        token = word.split(" ").last
        dots = __split_token__(token.to_s)
        { text: text, line: line, word: word, token: token, dots: dots, dot: dots.last }
      end

      def autocomplete_filter_methods(keys, *ignores)
        ignored = ignores.map(&:to_s)
        keys.map(&:to_s).reject do |key|
          key.include?("\"") || key.include?(",") || key.start_with?("'") ||
            key.start_with?("#") || ENTITY_BOOKKEEPING.include?(key) ||
            ignored.include?(key) || __whole_number__?(key)
        end.uniq
      end

      private

      def __complete_after_dot__(dots)
        dot = dots.last.to_s
        if DOT_OBJECTS.key?(dot)
          return autocomplete_filter_methods(DOT_OBJECTS[dot].call(args).autocomplete_methods)
        end
        return ["x", "y", "point"] if dot == "click"
        if !dot.empty? && ("A".."Z").include?(dot[0])
          constant = __constant__(dot)
          return autocomplete_filter_methods(constant.autocomplete_methods) if constant
        end
        start = dots.index("state")
        return nil unless start
        target = args.state
        dots[(start + 1)..-1].each do |name|
          break if target.nil?
          hash = target.respond_to?(:as_hash) ? target.as_hash : target
          target = hash.is_a?(Hash) ? (hash[name.to_sym] || hash[name]) : nil
        end
        return [] if target.nil?
        hash = target.respond_to?(:as_hash) ? target.as_hash : target
        keys = hash.is_a?(Hash) ? hash.keys : target.autocomplete_methods
        autocomplete_filter_methods(keys)
      rescue Exception
        nil
      end

      def __constant__(path)
        path.split("::").inject(Object) do |scope, name|
          return nil unless scope.respond_to?(:const_defined?) && scope.const_defined?(name.to_sym)
          scope.const_get(name.to_sym)
        end
      rescue NameError
        nil
      end

      def __words_of__(text)
        lines = text.split("\n").reject { |l| l.strip.start_with?("#") }
        lines = lines.map { |l| l.include?("#") ? l[0, l.index("#")] : l }
        cleaned = lines.join(" ")
        ["[", "]", "(", ")", ".", "="].each { |c| cleaned = cleaned.gsub(c, " ") }
        cleaned = cleaned.delete(":")
        autocomplete_filter_methods(cleaned.split(" ").reject(&:empty?), *WORD_IGNORES)
      end

      def __split_token__(token)
        parts = [token]
        [".", "[", "]", "(", ")"].each do |sep|
          parts = parts.flat_map { |p| p.split(sep) }
        end
        parts.reject(&:empty?)
      end

      def __whole_number__?(key)
        body = key.start_with?("-") ? key[1..-1] : key
        !body.empty? && body.each_char.all? { |c| c >= "0" && c <= "9" }
      end
    end
  end
end
