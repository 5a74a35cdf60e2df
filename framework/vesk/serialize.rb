module Orvik
  # Framework objects as plain values (for the exception export and for showing them), and
  # the literal text that saves game state.
  module Serialize
    VALUE_TYPES = [String, Symbol, Numeric, Integer, Float, TrueClass, FalseClass].freeze

    # One entry per instance variable holding a truthy value.
    def serialize
      result = {}
      instance_variables.each do |ivar|
        value = instance_variable_get(ivar)
        next unless value
        key = ivar.to_s.delete("@").delete("=").to_sym
        result[key] = if VALUE_TYPES.any? { |type| value.is_a?(type) }
                        value
                      elsif value.is_a?(Enumerable)
                        value.to_a
                      else
                        value.serialize
                      end
      end
      result
    end

    def inspect
      serialize.to_s
    end

    # The deepest nesting of arrays, hashes and entities the writer accepts: rebuilding
    # entities takes several interpreter calls per level, and a state that could be written
    # but not loaded back would be lost. (The reader refuses text deeper than 1000.)
    MAX_DEPTH = 100

    class << self
      # The value in Ruby's literal notation, read back by FFI::Literal.parse: floats to
      # the bit (NaN and the infinities as Float::NAN and Float::INFINITY), strings with
      # every byte, entities as the Hash of their properties. An object of another class
      # is written as its inspect text, and a value that contains itself as nil where it
      # recurs. The interpreter's own inspect is not used: it rounds floats and writes a
      # value met a second time as "[...]".
      def literal(value)
        out = ""
        __write__(value, out, [], false)
        out
      end

      # Text for telling two states apart: like `literal`, but objects of other classes are
      # written as their class and instance variables (their inspect may hold an address).
      def digest_text(value)
        out = ""
        __write__(value, out, [], true)
        out
      end

      def digest(value)
        FFI::Literal.digest(digest_text(value))
      end

      # Written as index loops: deep recursion through blocks run by the interpreter's
      # native iterators has been seen to corrupt its stack.
      def __write__(value, out, stack, for_digest)
        if value.nil?
          out << "nil"
        elsif value.equal?(true)
          out << "true"
        elsif value.equal?(false)
          out << "false"
        elsif value.is_a?(Integer)
          out << value.to_s
        elsif value.is_a?(Float)
          out << FFI::Literal.float(value)
        elsif value.is_a?(String)
          out << FFI::Literal.string(value)
        elsif value.is_a?(Symbol)
          out << FFI::Literal.symbol(value)
        elsif __on_stack__(stack, value)
          out << "nil"
        elsif value.is_a?(OpenEntity)
          __write_container__(value, value.instance_variable_get(:@hash), out, stack, for_digest)
        elsif value.is_a?(StrictEntity)
          __write_container__(value, value.to_hash, out, stack, for_digest)
        elsif value.is_a?(Hash) || value.is_a?(Array)
          __write_container__(value, value, out, stack, for_digest)
        elsif for_digest
          __write_object__(value, out, stack)
        else
          out << value.inspect.to_s
        end
      end

      def __on_stack__(stack, value)
        i = 0
        while i < stack.length
          return true if stack[i].equal?(value)
          i += 1
        end
        false
      end

      def __write_container__(owner, value, out, stack, for_digest)
        if stack.length >= MAX_DEPTH
          raise "* ERROR:\nThe value is nested more than #{MAX_DEPTH} levels deep and cannot be written as a saved state.\n"
        end
        stack.push(owner)
        if value.is_a?(Hash)
          out << "{"
          keys = value.keys
          i = 0
          while i < keys.length
            out << ", " if i > 0
            __write__(keys[i], out, stack, for_digest)
            out << "=>"
            __write__(value[keys[i]], out, stack, for_digest)
            i += 1
          end
          out << "}"
        else
          out << "["
          i = 0
          while i < value.length
            out << ", " if i > 0
            __write__(value[i], out, stack, for_digest)
            i += 1
          end
          out << "]"
        end
        stack.pop
      end

      def __write_object__(value, out, stack)
        klass = value.is_a?(Module) ? value : value.class
        out << "#<" << klass.name.to_s
        return out << ">" if value.is_a?(Module)
        fields = {}
        value.instance_variables.each { |ivar| fields[ivar] = value.instance_variable_get(ivar) }
        out << " "
        __write_container__(value, fields, out, stack, true)
        out << ">"
      end
    end
  end

  class Runtime
    # Saving args.state as text and loading it back. Loading reads the text with a parser
    # of literals only, so a save file (shared, edited or damaged) can never run code, and
    # a file that cannot be loaded leaves the running game's state as it was.
    module SaveStateLoadState
      TOO_LARGE = 20_000

      def serialize_state(*opts)
        if opts[0].is_a?(String)
          file = opts[0]
          state = opts[1]
        else
          file = nil
          state = opts[0]
        end
        state.__delete_thrash_count__! if state.respond_to?(:__delete_thrash_count__!)
        result = if state.is_a?(OpenEntity) || state.is_a?(StrictEntity)
                   state.to_s
                 else
                   Serialize.literal(state)
                 end
        if file
          if write_file(file, result)
            log_info "State with length of #{result.length} saved to file #{file}."
          else
            log_error "* ERROR:\nThe state could not be saved to =#{file}=; the file keeps what it held before.\n"
          end
        end
        if result.length > TOO_LARGE
          $serialize_state_serialization_too_large = true
          log_important __too_large_warning__
        end
        result
      end

      # The state in `file_or_text` (a file name, or the text itself when it begins with
      # "{" or "["), or nil when there is nothing to read. Text that is not a literal
      # raises, naming the place.
      def deserialize_state(file_or_text)
        text = __state_text__(file_or_text)
        return nil if text.nil?
        begin
          load_data = FFI::Literal.parse(text)
          state = Entity.parse_serialization_data(load_data)
          if load_data.is_a?(Hash) && load_data[:tick_count].is_a?(Integer)
            Kernel.tick_count = load_data[:tick_count]
          end
          state
        rescue Exception => e
          shown = text.length > 1000 ? text[0, 1000] + "..." : text
          raise e.class, "Failed to eval: #{shown}. #{e.message}.\nSerialization data may be corrupt."
        end
      end

      def save_state
        serialize_state("game_state_#{Time.now.to_i}.txt", args.state)
        serialize_state("game_state.txt", args.state)
      end

      # Replaces args.state with the saved one. A missing, damaged or foreign file leaves
      # the state (and the tick count) as they were, says why in the log and answers nil.
      def load_state(file = "game_state.txt")
        tick_count = Kernel.tick_count
        state = begin
                  deserialize_state(file)
                rescue Exception => e
                  Kernel.tick_count = tick_count
                  log_error "* ERROR:\n~load_state~ could not load =#{file}=, so the game keeps its current state.\n#{e.message}\n"
                  return nil
                end
        if state.nil?
          log_warn "* WARNING:\n~load_state~ found no saved state in =#{file}=, so the game keeps its current state.\n"
          return nil
        end
        unless state.is_a?(OpenEntity) || state.is_a?(StrictEntity)
          Kernel.tick_count = tick_count
          log_error "* ERROR:\n~load_state~ found a #{state.class} in =#{file}=, not a saved state, so the game keeps its current state.\n"
          return nil
        end
        $state = state if $state.equal?(args.state)
        args.state = state
      end

      def parse_serialization_data(value)
        Entity.parse_serialization_data(value)
      end

      def __state_text__(file_or_text)
        return nil if file_or_text.nil?
        argument = file_or_text.to_s
        leading = argument.lstrip
        return argument if leading.start_with?("{") || leading.start_with?("[")
        # A text no file can be named by (a NUL byte, a line break, a name too long) is
        # no file name: it is read as the state's text below.
        text = begin
                 read_file(argument)
               rescue Exception
                 nil
               end
        if text.nil?
          stripped = argument.strip
          return nil if stripped.end_with?(".txt") || stripped.end_with?(".dat") || stripped.end_with?(".rb")
          text = argument
        end
        text.strip.empty? ? nil : text
      end

      def __too_large_warning__
        "* WARNING:\n" \
        "The serialization result of orvik.serialize_state was larger than 20,000 characters. It's\n" \
        "unlikely a string this large will deserialize correctly. You'll need to manually partition the object.\n" \
        "Save the large parts of the state separately, for example:\n" \
        "#+begin_src ruby\n" \
        "  enemies = args.state.enemies\n" \
        "  args.state.enemies = nil\n" \
        "  $orvik.serialize_state \"state.txt\", args.state\n" \
        "  $orvik.serialize_state \"enemies.txt\", enemies\n" \
        "  args.state.enemies = enemies\n" \
        "\n" \
        "  # and to load them back:\n" \
        "  args.state = $orvik.deserialize_state \"state.txt\"\n" \
        "  args.state.enemies = $orvik.deserialize_state \"enemies.txt\"\n" \
        "#+end_src\n"
      end
    end
  end
end
