module Orvik
  class Console
    # The console's input line: editing at a cursor, word moves, and tab completion of the
    # methods of the expression before the last dot.
    class Prompt
      attr_accessor :font_style, :console_text_width, :last_input_str, :last_input_str_changed
      attr_reader :current_input_str, :cursor_position, :cursor_position_px

      PROMPT_TEXT = "-> ".freeze

      WORD_LIMITER_CHARS = [96, 126, 33, 64, 35, 36, 37, 94, 38, 42, 45, 61, 43, 40, 41, 91, 93,
                            123, 125, 124, 59, 58, 39, 34, 44, 46, 60, 62, 47, 63, 95, 32, 9, 10,
                            0].map(&:chr).join.freeze

      def initialize(font_style:, text_color:, cursor_color:, console_text_width:)
        @font_style = font_style
        @text_color = text_color
        @cursor_color = cursor_color
        @console_text_width = console_text_width
        @current_input_str = ""
        @cursor_position = 0
        @cursor_position_px = nil
        @last_autocomplete_prefix = nil
        @next_candidate_index = 0
        @last_input_str = ""
        @last_input_str_changed = false
        @last_edit_at = nil
      end

      # ---- editing ------------------------------------------------------------------------

      def <<(str)
        str = str.to_s
        return self if str.empty?
        @current_input_str = @current_input_str[0, @cursor_position] + str +
                             (@current_input_str[@cursor_position..-1] || "")
        @cursor_position += str.length
        __edited__
        self
      end

      def backspace
        return if @cursor_position <= 0 || @current_input_str.empty?
        @current_input_str = @current_input_str[0, @cursor_position - 1] +
                             (@current_input_str[@cursor_position..-1] || "")
        @cursor_position -= 1
        __edited__
      end

      def delete
        return if @cursor_position >= @current_input_str.length
        move_cursor_right
        backspace
      end

      def clear
        @current_input_str = ""
        @cursor_position = 0
        __edited__
      end

      def current_input_str=(str)
        __replace_input__ str
        __forget_completion__
      end

      # ---- cursor -------------------------------------------------------------------------

      def move_cursor_left
        __cursor_to__ @cursor_position - 1
      end

      def move_cursor_right
        __cursor_to__ @cursor_position + 1
      end

      def move_cursor_home
        __cursor_to__ 0
      end

      def move_cursor_end
        __cursor_to__ @current_input_str.length
      end

      def move_cursor_left_word
        text = @current_input_str
        position = @cursor_position - 1
        if position > 0 && __limiter__?(text[position])
          position -= 1 while position > 0 && __limiter__?(text[position - 1])
        else
          position -= 1 while position > 0 && !__limiter__?(text[position - 1])
        end
        __cursor_to__ position
      end

      def move_cursor_right_word
        text = @current_input_str
        position = @cursor_position + 1
        if position < text.length && __limiter__?(text[position])
          position += 1 while position < text.length && __limiter__?(text[position])
        else
          position += 1 while position < text.length && !__limiter__?(text[position])
        end
        __cursor_to__ position
      end

      # ---- completion ---------------------------------------------------------------------

      def autocomplete
        if @last_autocomplete_prefix.nil?
          head, prefix = __split_for_completion__(@current_input_str)
          @autocomplete_head = head
          @autocomplete_candidates = __candidates__(head, prefix)
          @last_autocomplete_prefix = prefix
          @next_candidate_index = 0
          puts "* AUTOCOMPLETE CANDIDATES: #{@current_input_str}.."
          pretty_print_strings_as_table @autocomplete_candidates
        else
          candidates = @autocomplete_candidates || []
          return if candidates.empty?
          @next_candidate_index = 0 if @next_candidate_index >= candidates.length
          candidate = candidates[@next_candidate_index]
          candidate = "#{candidate[0..-2]} = " if candidate.end_with?("=")
          @next_candidate_index += 1
          @next_candidate_index = 0 if @next_candidate_index >= candidates.length
          __replace_input__((@autocomplete_head ? "#{@autocomplete_head}." : "") + candidate)
        end
      rescue Exception => e
        puts "* BUG: Tab autocompletion failed. Let us know about this.\n#{e}"
      end

      def pretty_print_strings_as_table(items)
        if items.empty?
          puts "+--------+\n| (none) |\n+--------+"
          return
        end
        string_width = items.map(&:length).max
        cell_width = string_width + 2
        column_width = string_width + 4
        columns = @console_text_width.to_i.idiv(column_width)
        columns = items.length if columns > items.length
        columns = 1 if columns < 1
        separator = pretty_print_row_separator(string_width, cell_width, column_width, columns)
        lines = []
        items.each_slice(columns) do |cells|
          lines << separator
          lines << pretty_print_row(cells, string_width, cell_width, column_width, columns)
        end
        lines << separator
        puts lines.join("\n")
      end

      def pretty_print_row(cells, string_width, cell_width, column_width, columns)
        row = "|"
        columns.times do |i|
          row += "#{(cells[i] || '').to_s.rjust(string_width)}  |"
        end
        row.gsub("  |  ", "     ")
      end

      def pretty_print_row_separator(string_width, cell_width, column_width, columns)
        ("+" + "-" * cell_width) * columns + "+"
      end

      # ---- the frame ----------------------------------------------------------------------

      def tick
        if @last_edit_at && @last_edit_at < Kernel.global_tick_count &&
           @current_input_str != @last_input_str
          @last_input_str_changed = true
          @last_input_str = @current_input_str
        else
          @last_input_str_changed = false
        end
      end

      def render(args, x:, y:)
        __measure_cursor__ if @cursor_position_px.nil?
        reserved = args.outputs.reserved
        reserved << @font_style.label(x: x, y: y, text: PROMPT_TEXT + @current_input_str,
                                      color: @text_color)
        top = y + @font_style.letter_size[1] + 4
        [0.5, 1].each do |dx|
          reserved << { x: x + @cursor_position_px + dx, y: y + 5, x2: x + @cursor_position_px + dx,
                        y2: top, r: @cursor_color.r, g: @cursor_color.g, b: @cursor_color.b,
                        a: @cursor_color.a, primitive_marker: :line }
        end
      end

      def inspect
        "#<Orvik::Console::Prompt #{@current_input_str.inspect} cursor=#{@cursor_position}>"
      end

      def to_s
        inspect
      end

      private

      def __limiter__?(char)
        !char.nil? && WORD_LIMITER_CHARS.include?(char)
      end

      def __edited__
        __forget_completion__
        __measure_cursor__
        @last_edit_at = Kernel.global_tick_count
      end

      def __replace_input__(str)
        @current_input_str = str.to_s.dup
        @cursor_position = @current_input_str.length
        __measure_cursor__
        @last_edit_at = Kernel.global_tick_count
      end

      def __forget_completion__
        @last_autocomplete_prefix = nil
        @next_candidate_index = 0
        @autocomplete_candidates = nil
      end

      def __cursor_to__(position)
        position = 0 if position < 0
        position = @current_input_str.length if position > @current_input_str.length
        @cursor_position = position
        __measure_cursor__
      end

      def __measure_cursor__
        text = PROMPT_TEXT + (@current_input_str[0, @cursor_position] || "")
        @cursor_position_px = $orvik.calcstringbox(text, @font_style.size_enum, @font_style.font)[0]
      end

      # The text before the last dot (nil without one) and the part after it.
      def __split_for_completion__(input)
        dot = input.rindex(".")
        return [nil, input] unless dot
        [input[0, dot], input[dot + 1..-1] || ""]
      end

      # An expression before the dot that cannot be evaluated (an unknown name, or one that
      # raises) has nothing to offer; that is the typed code's failure, not completion's.
      def __candidates__(head, prefix)
        target = ConsoleEvaluator
        unless head.nil?
          begin
            target = ConsoleEvaluator.peek(head)
          rescue StandardError, ScriptError
            return []
          end
        end
        target.autocomplete_methods.map(&:to_s).select { |name| name.start_with?(prefix) }
      end
    end
  end
end
