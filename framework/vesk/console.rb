module Orvik
  # The developer console: an overlay that slides down over the running game, shows the log,
  # evaluates Ruby typed at its prompt, shows toasts and the menu, and holds the details of
  # an exception that stopped the game. The runtime ticks it before the game's tick and it
  # draws into args.outputs.reserved, above the game.
  class Console
    # An RGBA colour; one given with three components is opaque.
    class Color
      def initialize(values)
        @values = values.to_a.dup
        @values << 255 if @values.length == 3
      end

      def r
        @values[0]
      end

      def g
        @values[1]
      end

      def b
        @values[2]
      end

      def a
        @values[3]
      end

      # Drawing asks for the same few scaled colours every frame: the last one is kept.
      def mult_alpha(alpha_modifier)
        return @scaled if @scaled_by == alpha_modifier
        @scaled_by = alpha_modifier
        @scaled = Color.new([r, g, b, (a.to_f * alpha_modifier).to_i])
      end

      def to_a
        @values
      end

      def to_h
        { r: r, g: g, b: b, a: a }
      end

      def to_s
        "Orvik::Console::Color #{to_h}"
      end

      alias inspect to_s
    end

    # The font, size and line height of the console's text. Measurements are taken once.
    class FontStyle
      attr_reader :font, :size_enum, :line_height

      def initialize(font, size_enum, line_height)
        @font = font
        @size_enum = size_enum
        @line_height = line_height
      end

      # A font that cannot be measured still gives a usable size, so that no width or line
      # count of the console ever divides by zero.
      def letter_size
        @letter_size ||= begin
          w, h = $orvik.calcstringbox("W", @size_enum, @font)
          [w.to_f > 0 ? w : 10, h.to_f > 0 ? h : 18]
        end
      end

      def line_height_px
        @line_height_px ||= letter_size[1] * @line_height
      end

      def label(x:, y:, text:, color:, alignment_enum: 0)
        { x: x, y: y + line_height_px, text: text, font: @font, size_enum: @size_enum,
          alignment_enum: alignment_enum, r: color.r, g: color.g, b: color.b, a: color.a,
          primitive_marker: :label }
      end
    end

    attr_accessor :show_reason, :log, :logo, :animation_duration, :max_log_lines, :max_history,
                  :last_command_errored, :last_command, :shown_at, :archived_log,
                  :last_log_lines, :last_log_lines_count, :suppress_left_arrow_behavior,
                  :command_set_at, :toast_ids, :bottom, :font_style, :menu,
                  :background_color, :text_color, :header_color, :code_color, :comment_color,
                  :spam_color, :debug_color, :warn_color, :error_color, :unfiltered_color,
                  :history_fname

    HISTORY_FILE = "logs/console_history.txt".freeze

    QUIT_COMMANDS = ["quit", ":wq", ":q!", ":q", ":wqa"].freeze

    PUBLISH_COMMANDS = ["./velmora-publish", ".\\velmora-publish", "velmora-publish"].freeze

    FATAL_TEXT = "* FATAL: The Orvik::Console console threw an unhandled exception and has been reset. You should report this exception (along with reproduction steps) to Velmora.".freeze

    ERROR_WORDS = ["exception:", "error:", "undefined method", "failed", "syntax error",
                   "deprecated"].freeze

    SUBDUED_WORDS = ["reloaded", "exported the", "~require~"].freeze

    # A history entry that spans several lines is written as one line: this prefix, then
    # the text with backslashes, line feeds and carriage returns escaped. The prefix makes
    # the line a Ruby comment, so a reader that does not know it loses nothing.
    MULTILINE_HISTORY_PREFIX = "#velmora-multiline ".freeze

    TOAST_SECONDS = 5

    def initialize
      @log = ["Console ready."]
      @archived_log = []
      @max_log_lines = 1000
      @max_history = 1000
      @command_history = []
      @command_history_index = -1
      @nonhistory_input = ""
      @logo = "console-logo.png"
      @history_fname = HISTORY_FILE
      @animation_duration = 60
      @visible = false
      @disabled = false
      @toggled_at = nil
      @shown_at = -1
      @show_reason = nil
      @log_offset = 0
      @toast_ids = []
      @toasted_at = nil
      @toast_duration = 0
      @scroll_inertia = 0
      @font_style = FontStyle.new("font.ttf", -2, 1.1)
      @background_color = Color.new([0, 0, 0, 255])
      @text_color = Color.new([255, 255, 255, 255])
      @header_color = Color.new([94, 170, 248, 255])
      @header_2_color = Color.new([216, 95, 135, 255])
      @code_color = Color.new([210, 168, 255, 255])
      @comment_color = Color.new([0, 200, 100, 255])
      @spam_color = Color.new([160, 160, 160, 255])
      @debug_color = Color.new([0, 255, 0, 255])
      @warn_color = Color.new([255, 255, 0, 255])
      @error_color = Color.new([255, 80, 80, 255])
      @unfiltered_color = Color.new([0, 255, 255, 255])
      @cursor_color = Color.new([187, 21, 6, 255])
      @menu = Menu.new(self)
      load_history
    end

    # ---- the frame ------------------------------------------------------------------------

    def tick(args)
      return if @disabled
      begin
        render args
        process_inputs args
        return unless should_tick?
        calc args
        prompt.tick
        menu.tick args
      rescue Exception => e
        __fail__ e
      end
    end

    def should_tick?
      return false unless @toggled_at
      return false if @disabled
      return false unless @visible
      slide_progress > 0
    end

    def calc(args)
      if @show_reason == :toast && @toasted_at && @toasted_at + @toast_duration < Kernel.global_tick_count
        hide
      end
      if [:exception, :exception_on_load].include?(@show_reason) && !$orvik.paused
        hide
      end
      unless $orvik.files_reloaded.empty?
        clear_toast
        @toast_ids.clear
      end
    end

    # ---- visibility -----------------------------------------------------------------------

    def show(reason = nil)
      @shown_at = Kernel.global_tick_count
      @show_reason = reason
      toggle if hidden?
    end

    def open(reason = nil)
      show reason
    end

    def hide
      return unless visible?
      toggle
      @archived_log += @log
      @archived_log = @archived_log.last(@max_log_lines) if @archived_log.length > @max_log_lines
      @log = []
      @show_reason = nil
      clear_toast
    end

    def close
      hide
    end

    def toggle
      @visible = !@visible
      @toggled_at = Kernel.global_tick_count
    end

    def visible?
      @visible
    end

    def hidden?
      !@visible
    end

    def ready?
      visible? && @toggled_at && @toggled_at + @animation_duration < Kernel.global_tick_count
    end

    def disable
      @disabled = true
    end

    def enable
      @disabled = false
    end

    def disabled?
      @disabled
    end

    # 0 before the first toggle; 1 when fully open. Opening follows 1 - (1 - t)^6 and
    # closing (1 - t)^6 of the elapsed share t of the slide time.
    def slide_progress
      return 0 unless @toggled_at
      now = Kernel.global_tick_count
      return 0 if !@visible && @toggled_at + @animation_duration < now
      return @slide_progress if @slide_progress_at == now && @slide_progress_visible == @visible
      @slide_progress_at = now
      @slide_progress_visible = @visible
      @slide_progress = Console.slide(@toggled_at, @animation_duration, @visible)
    end

    # The slide of an overlay that began at a global tick: with t the elapsed share of the
    # duration, 1 - (1 - t)^6 when opening and (1 - t)^6 when closing.
    def self.slide(started_at, duration, opening)
      t = duration > 0 ? (Kernel.global_tick_count - started_at).to_f / duration : 1.0
      t = 0.0 if t < 0
      t = 1.0 if t > 1
      rest = (1 - t)**6
      opening ? 1 - rest : rest
    end

    # ---- the log --------------------------------------------------------------------------

    def add_text(obj, loglevel = -1)
      loglevel = loglevel.to_i
      loglevel = -1 if loglevel < 0
      loglevel = 5 if loglevel > 5
      text = obj.to_s
      loglevel = 2 if loglevel == -1 && text.start_with?("!c!")
      prefix = loglevel == -1 ? "" : "!c!#{loglevel}"
      lines = text.wrapped_lines(console_text_width).map { |line| prefix + line.chomp("\n") }
      if !lines.empty? && lines == @last_log_lines && __previous_copy_at_end__?(lines)
        @last_log_lines_count += 1
        @log[-1] = "#{lines[-1]} (#{@last_log_lines_count})"
      else
        lines.each do |line|
          @log.shift while @log.length > @max_log_lines
          @log << line
        end
        @last_log_lines_count = 1
      end
      @last_log_lines = lines
      nil
    end

    def add_sprite(obj)
      obj[:id] ||= "id_#{obj[:path]}_#{Time.now.to_i}"
      @log.shift while @log.length > @max_log_lines
      @log << obj
      nil
    end

    def add_primitive(obj)
      obj.is_a?(Hash) ? add_sprite(obj) : add_text(obj)
    end

    def clear
      @archived_log.clear
      @log.clear
      prompt.clear
      :console_silent_eval
    end

    # ---- toasts ---------------------------------------------------------------------------

    def toast(id, *messages)
      toast_extended id, nil, *messages
    end

    def perma_toast(id, *messages)
      toast_extended id, 600, *messages
    end

    def toast_extended(id = nil, duration = nil, *messages)
      raise TOAST_SIGNATURE_ERROR unless id.is_a?(Symbol)
      return if currently_toasting?
      return if @toast_ids.include?(id)
      @toasted_at = Kernel.global_tick_count
      unless @perma_toast_tip_logged
        @perma_toast_tip_logged = true
        $orvik.log_info "Use console.perma_toast to show the toast for longer."
      end
      default = TOAST_SECONDS + messages.inject(0) { |sum, m| sum + m.to_s.wrapped_lines(console_text_width).length }
      add_text "* toast :#{id}"
      puts "* TOAST: :#{id}"
      messages.each do |message|
        add_text "** #{message}"
        puts "** #{message}"
      end
      show :toast
      @toast_duration += (duration || default) * 60
      @toast_ids << id
      set_command_silent "$orvik.console.hide", :toast
      nil
    end

    def clear_toast
      @toasted_at = nil
      @toast_duration = 0
    end

    def currently_toasting?
      return false unless visible? && @show_reason == :toast && @toasted_at
      Kernel.global_tick_count - @toasted_at < TOAST_SECONDS * 60
    end

    TOAST_SIGNATURE_ERROR = "* ERROR:\n" \
                            "args.orvik.console.toast has the following signature:\n" \
                            "\n" \
                            "  def toast id, *messages\n" \
                            "  end\n" \
                            "\n" \
                            "The id property uniquely defines the message and must be\n" \
                            "a symbol.\n" \
                            "\n" \
                            "After that, you can provide all the objects you want to\n" \
                            "look at.\n" \
                            "\n" \
                            "Example:\n" \
                            "\n" \
                            "  args.orvik.console.toast :say_hello,\n" \
                            "                            \"Hello world.\",\n" \
                            "                            args.state.tick_count\n" \
                            "\n" \
                            "Toast messages autohide after 5 seconds.\n" \
                            "\n" \
                            "If you need to look at something for longer, use\n" \
                            "args.orvik.console.perma_toast instead (which you can manually dismiss).\n" \
                            "\n".freeze

    # ---- the prompt and its commands ------------------------------------------------------

    def prompt
      @prompt ||= Prompt.new(font_style: @font_style, text_color: @text_color,
                             cursor_color: @cursor_color, console_text_width: console_text_width)
    end

    def current_input_str
      prompt.current_input_str
    end

    def current_input_str=(str)
      prompt.current_input_str = str
    end

    def defaults_set_command_extended
      { command: "puts 'Hello World'", histories: [], show_reason: nil, force: false }
    end

    def set_command_extended(opts)
      opts = defaults_set_command_extended.merge(opts)
      command = opts[:command].to_s
      before = @command_history.dup
      @command_history.concat(opts[:histories].to_a.map(&:to_s))
      @command_history << command unless @command_history.last == command
      # Bounded like the typed history, so a game that presets a new command every tick
      # neither grows it nor rewrites an ever longer file.
      @command_history = @command_history.first(@max_history) if @command_history.length > @max_history
      if opts[:force] || @command_set_at != Kernel.global_tick_count
        prompt.current_input_str = command
      end
      @command_set_at = Kernel.global_tick_count
      __leave_history__
      save_history unless before == @command_history
      nil
    end

    # Shows the console; one already open for a reason keeps it when none is given, so a
    # command preset for an exception does not stop the console closing with it.
    def set_command(command, show_reason = nil)
      set_command_extended command: command, show_reason: show_reason
      show __reason_for_show__(show_reason)
    end

    def set_command_silent(command, show_reason = nil)
      set_command_extended command: command, show_reason: show_reason
    end

    def set_command_with_history(command, histories, show_reason = nil)
      set_command_extended command: command, histories: histories, show_reason: show_reason
      show __reason_for_show__(show_reason)
    end

    def set_command_with_history_silent(command, histories, show_reason = nil)
      set_command_extended command: command, histories: histories, show_reason: show_reason
    end

    def system_command
      $orvik.platform == "Mac OS X" ? "open" : "start"
    end

    def set_system_command(command, show_reason = nil)
      set_command_silent "$orvik.system \"#{system_command} #{command}\"", show_reason
    end

    def eval_the_set_command
      cmd = current_input_str.strip
      return if cmd.empty?
      scroll_to_bottom
      prompt.clear
      @command_history.pop while @command_history.length >= @max_history && !@command_history.empty?
      @command_history.unshift cmd
      __leave_history__
      if QUIT_COMMANDS.include?(cmd)
        $orvik.request_quit
      elsif PUBLISH_COMMANDS.any? { |c| cmd.start_with?(c) }
        puts "-> #{cmd}"
        puts "* INFO:\n" \
             "It looks like you are trying to publish your game. The velmora-publish\n" \
             "command must be run from your terminal (not the Velmora Console).\n"
      elsif cmd.start_with?(":")
        __console_command__ cmd
      else
        __evaluate__ cmd
      end
      # Every command is kept at once, so a game that is killed keeps its history.
      save_history
      nil
    end

    TOGGLE_KEYS = [:backtick!, :tilde!, :superscript_two!, :section_sign!, :ordinal_indicator!,
                   :circumflex!].freeze

    TOGGLE_CHARACTERS = ["`", "~", "²", "§", "º", "^"].freeze

    def console_toggle_keys
      TOGGLE_KEYS
    end

    def console_toggle_key_down?(args)
      __toggle_key_in__?(args.inputs.keyboard.key_down)
    end

    # ---- history --------------------------------------------------------------------------

    def save_history
      lines = @command_history.reverse.map { |command| __history_line__(command) }
      $orvik.ffi_file.write_root(@history_fname, lines.join("\n") + "\n")
      nil
    end

    def load_history
      @command_history.clear
      text = $orvik && $orvik.ffi_file.read(@history_fname)
      return nil unless text
      text = text.chomp("\n").chomp("\r")
      lines = text.split("\n").map { |line| line.delete("\n").delete("\r") }.reject(&:empty?)
      # The newest commands are at the end of the file: keep those.
      lines.last(@max_history).each { |line| @command_history.unshift __history_entry__(line) }
      @command_history.uniq!
      nil
    end

    def command_history
      @command_history
    end

    # ---- scrolling ------------------------------------------------------------------------

    def scroll_up_full
      __scroll__ lines_on_one_page
    end

    def scroll_down_full
      __scroll__(-lines_on_one_page)
    end

    def scroll_up_half
      __scroll__ lines_on_one_page.idiv(2)
    end

    def scroll_down_half
      __scroll__(-lines_on_one_page.idiv(2))
    end

    def scroll_to_bottom
      @log_offset = 0
    end

    def log_offset
      @log_offset
    end

    # ---- sizes ----------------------------------------------------------------------------

    def console_text_width
      @console_text_width ||= ($orvik.logical_width - 20).idiv(@font_style.letter_size[0])
    end

    def line_height_px
      @font_style.line_height_px
    end

    def lines_on_one_page
      (h - 4).idiv(line_height_px)
    end

    def w
      $orvik.logical_width
    end

    def h
      $orvik.logical_height
    end

    def inspect
      "#<Orvik::Console visible=#{@visible} reason=#{@show_reason.inspect} log=#{@log.length}>"
    end

    def to_s
      inspect
    end

    def serialize
      { visible: @visible, show_reason: @show_reason, log_size: @log.length }
    end

    # ---- input ----------------------------------------------------------------------------

    def process_inputs(args)
      inputs = args.inputs
      keyboard = inputs.keyboard
      toggle_down = console_toggle_key_down?(args)
      # Its release is taken too, so that the game never sees the toggle key.
      toggle_up = __toggle_key_in__?(keyboard.key_up)
      if toggle_down
        inputs.text.clear
        # The platform repeats a held key as new presses; only the first one toggles.
        unless @toggle_key_held
          @toggle_key_held = true
          toggle
          keyboard.clear if hidden?
        end
      elsif (@toggle_key_held || toggle_up) && !inputs.text.empty?
        # Repeats of a held toggle key that reach a frame together with its release are
        # not seen as presses; their characters are dropped all the same.
        inputs.text.reject! { |str| str.each_char.all? { |c| TOGGLE_CHARACTERS.include?(c) } }
      end
      @toggle_key_held = false if toggle_up
      return if hidden?
      inputs.text.each { |str| prompt << str }
      inputs.text.clear
      __scroll_with_wheel__ inputs.mouse
      @log_offset = 0 if @log_offset < 0
      __process_keys__ keyboard
      keyboard.key_down.clear
      keyboard.key_up.clear
      keyboard.key_held.clear
    end

    # ---- drawing --------------------------------------------------------------------------

    def render(args)
      return unless @toggled_at
      progress = slide_progress
      return if progress <= 0
      reserved = args.outputs.reserved
      grid = args.grid
      left = grid.left
      top = grid.top
      @bottom = top - h * progress
      line_h = line_height_px
      reserved << { x: left, y: @bottom, w: w, h: h, r: @background_color.r,
                    g: @background_color.g, b: @background_color.b,
                    a: (@background_color.a * progress).to_i, primitive_marker: :solid }
      reserved << { x: 20, y: @bottom + (logo_final_y - 44), w: 100, h: 100, path: @logo,
                    a: (80.0 * progress).to_i, primitive_marker: :sprite }
      prompt.render args, x: left + 10, y: @bottom + 2
      y = @bottom + 2 + line_h * 1.5
      reserved << __rule__(left, y, @text_color.mult_alpha(progress))
      y += line_h / 2
      y = __render_entries__(reserved, @log, @log.length - @log_offset - 1, left, y, top, progress)
      reserved << __rule__(left, y + line_h / 2, @text_color.mult_alpha(0.25 * progress))
      y += line_h
      __render_entries__(reserved, @archived_log, @archived_log.length - 1, left, y, top, progress * 0.5)
      if @log_offset > 0
        reserved << @font_style.label(x: grid.right - 5, y: top - line_h - 5,
                                      text: "[#{@log_offset}/#{@log.length}]",
                                      color: @text_color.mult_alpha(progress), alignment_enum: 2)
      end
      reserved << { x: grid.right - 10, y: @bottom + 10,
                    text: "Press CTRL+g or ESCAPE to clear the prompt.", font: @font_style.font,
                    size_enum: @font_style.size_enum, alignment_enum: 2,
                    vertical_alignment_enum: 0, r: 80, g: 80, b: 80,
                    a: (255 * progress).to_i, primitive_marker: :label }
    end

    def logo_final_y
      @logo_final_y ||= $layout.rect(row: 0, col: 0, w: 1, h: 1)[:center_y]
    end

    # The colour of a log line (with its level prefix, if any). Lines are drawn again every
    # frame, so their colours are remembered.
    def color_for_line(line)
      cache = (@line_colors ||= {})
      color = cache[line]
      return color if color
      cache.clear if cache.length > 4 * @max_log_lines
      cache[line] = __line_color__(line)
    end

    def __line_color__(line)
      if line.start_with?("!c!")
        case line[3]
        when "0" then return @spam_color
        when "1" then return @debug_color
        when "3" then return @warn_color
        when "4" then return @error_color
        when "5" then return @unfiltered_color
        end
        line = line[4..-1] || ""
      end
      __plain_color__ line
    end

    private

    def __fail__(e)
      begin
        puts e.respond_to?(:__pretty_print_exception__) ? e.__pretty_print_exception__(e) : "* EXCEPTION: #{e}"
        puts FATAL_TEXT
      rescue Exception
        Kernel.print "#{e.inspect}\n#{FATAL_TEXT}\n"
      end
      @disabled = true
    end

    # Whether one of the toggle keys is set, taking it (the bang names clear what they
    # read). Looked at through the key readers first: a frame without the key, the
    # closed console's every frame, allocates nothing.
    def __toggle_key_in__?(keys)
      toggle_keys = console_toggle_keys
      if toggle_keys.equal?(TOGGLE_KEYS)
        return false unless keys.backtick || keys.tilde || keys.superscript_two ||
                            keys.section_sign || keys.ordinal_indicator || keys.circumflex
      else
        unless @toggle_readers_for.equal?(toggle_keys)
          @toggle_readers_for = toggle_keys
          @toggle_readers = toggle_keys.map { |key| key.to_s.chomp("!").to_sym }
        end
        return false unless @toggle_readers.any? { |reader| keys.send(reader) }
      end
      keys.any?(toggle_keys)
    end

    def __reason_for_show__(show_reason)
      show_reason || (visible? ? @show_reason : nil)
    end

    def __leave_history__
      @command_history_index = -1
      @nonhistory_input = ""
    end

    def __history_line__(command)
      return command unless command.include?("\n") || command.include?("\r") ||
                            command.start_with?(MULTILINE_HISTORY_PREFIX)
      escaped = command.gsub("\\", "\\\\\\\\").gsub("\n", "\\n").gsub("\r", "\\r")
      MULTILINE_HISTORY_PREFIX + escaped
    end

    def __history_entry__(line)
      return line unless line.start_with?(MULTILINE_HISTORY_PREFIX)
      text = line[MULTILINE_HISTORY_PREFIX.length..-1]
      result = ""
      i = 0
      while i < text.length
        c = text[i]
        if c == "\\" && i + 1 < text.length
          n = text[i + 1]
          result << (n == "n" ? "\n" : n == "r" ? "\r" : n)
          i += 2
        else
          result << c
          i += 1
        end
      end
      result
    end

    def __previous_copy_at_end__?(lines)
      last = @log[-1]
      last.is_a?(String) && @log.length >= lines.length && last.start_with?(lines[-1])
    end

    def __console_command__(cmd)
      name = cmd[1..-1].gsub("-", "_").delete(":")
      unless !name.empty? && respond_to?(name)
        puts "* ERROR: The console has no command ~#{cmd}~.\n" \
             "A command that begins with a colon calls the console's own method of that name\n" \
             "(dashes become underscores), such as ~:clear~ or ~:scroll-to-bottom~.\n"
        return
      end
      send name
    rescue Exception => e
      __print_exception__ e
    end

    def __evaluate__(cmd)
      puts "-> #{cmd}"
      @last_command = cmd
      result = ConsoleEvaluator.evaluate(cmd)
      if result.nil?
        puts "=> nil"
      elsif result == :console_silent_eval
        nil
      elsif result.is_a?(String) && result.start_with?("* ") && cmd.include?("docs")
        puts "=>\n#{result}"
      else
        puts "=> #{result}"
      end
      @last_command_errored = false
    rescue Exception => e
      @last_command_errored = true
      try_search_docs e
      __print_exception__ e
    end

    def __print_exception__(e)
      text = "* EXCEPTION: #{e}"
      first = (e.backtrace || [])[0].to_s
      unless first.include?("(eval)")
        text += "\n" + (e.respond_to?(:__backtrace_to_org__) ? e.__backtrace_to_org__ : (e.backtrace || []).join("\n"))
      end
      puts text
    end

    public

    # A wrong number of arguments may be a method the documentation knows: its matches are
    # printed with a way to search again. Without documentation there is no hint.
    def try_search_docs(exception)
      message = exception.to_s
      return unless message.include?("wrong number of arguments")
      name = message.split(":").first.to_s.delete("'").strip
      return if name.empty? || name.include?(" ")
      return unless Kernel.respond_to?(:docs_search)
      results = Kernel.docs_search(name).to_s
      return if results.include?("* DOCS: No results found.") || results.include?("nothing found")
      count = results.split("\n").count { |line| line.start_with?("** ") }
      puts results
      puts "* INFO: #{count} matches(s) found in DOCS for ~#{name}~ (see above).\n" \
           "You can search the documentation yourself using the following command in the Console:\n" \
           "#+begin_src ruby\n" \
           "  docs_search \"#{name}\"\n" \
           "#+end_src\n"
      unless @docs_search_info_shown
        @docs_search_info_shown = true
        puts "The search results above has been seen in logs/puts.txt and docs/search_results.txt."
      end
    rescue Exception => e
      puts "* FATAL: ~Orvik::Console#try_search_docs~\n" \
           "There was an exception searching for docs (~Orvik::Console#try_search_docs~). You might want to let Velmora know about this.\n" \
           "** INNER EXCEPTION\n#{e}"
    end

    private

    def __scroll__(lines)
      @log_offset += lines
      @log_offset = @log.length if @log_offset > @log.length
      @log_offset = 0 if @log_offset < 0
    end

    def __scroll_with_wheel__(mouse)
      wheel = mouse.wheel
      if wheel
        y = wheel[:y].to_f
        @scroll_inertia = 1 if y > 0
        @scroll_inertia = -1 if y < 0
      end
      @scroll_inertia = 0 if mouse.click
      return if @scroll_inertia == 0
      @scroll_inertia *= 0.7
      @log_offset += @scroll_inertia > 0 ? 1 : -1
      @scroll_inertia = 0 if @scroll_inertia.abs < 0.01
      @log_offset = 0 if @log_offset < 0
      @log_offset = @log.length if @log_offset > @log.length
    end

    def __process_keys__(keyboard)
      down = keyboard.key_down
      up = keyboard.key_up
      control = keyboard.key_down.control || keyboard.key_held.control
      meta = keyboard.key_down.meta || keyboard.key_held.meta
      if down.enter
        eval_the_set_command if slide_progress > 0.5
      elsif down.v && (control || meta)
        prompt << $orvik.ffi_misc.getclipboard.to_s
      elsif down.home
        prompt.move_cursor_home
      elsif down.end
        prompt.move_cursor_end
      elsif down.up
        __history_back__
      elsif down.down
        __history_forward__
      elsif down.left
        control ? prompt.move_cursor_left_word : prompt.move_cursor_left
      elsif down.right
        control ? prompt.move_cursor_right_word : prompt.move_cursor_right
      elsif down.pageup || (up.b && up.control)
        scroll_up_full
      elsif down.pagedown || (up.f && up.control)
        scroll_down_full
      elsif down.u && control
        scroll_up_half
      elsif down.d && control
        scroll_down_half
      elsif down.escape || (down.g && control)
        prompt.clear
        __leave_history__
      elsif down.backspace
        prompt.backspace
      elsif down.delete
        prompt.delete
      elsif down.tab
        prompt.autocomplete
      end
    end

    def __history_back__
      @nonhistory_input = current_input_str if @command_history_index == -1
      return unless @command_history_index < @command_history.length - 1
      @command_history_index += 1
      prompt.current_input_str = @command_history[@command_history_index].dup
    end

    def __history_forward__
      if @command_history_index == 0
        @command_history_index = -1
        prompt.current_input_str = @nonhistory_input.to_s
        @nonhistory_input = ""
      elsif @command_history_index > 0
        @command_history_index -= 1
        prompt.current_input_str = @command_history[@command_history_index].dup
      end
    end

    def __rule__(left, y, color)
      { x: left, y: y, x2: left + w, y2: y, r: color.r, g: color.g, b: color.b, a: color.a,
        primitive_marker: :line }
    end

    # Draws entries from index downwards (newest first) from y up to the top; answers the
    # y after the last one drawn.
    def __render_entries__(reserved, entries, index, left, y, top, alpha)
      line_h = line_height_px
      while index >= 0 && y < top
        entry = entries[index]
        if entry.is_a?(Hash)
          reserved << entry.merge(x: left + 20, y: y, a: ((entry[:a] || 255) * alpha).to_i,
                                  primitive_marker: :sprite)
          y += entry[:h].to_i + 10
        else
          text = entry.to_s
          color = color_for_line(text).mult_alpha(alpha)
          text = text[4..-1] || "" if text.start_with?("!c!")
          reserved << @font_style.label(x: left + 10, y: y, text: text, color: color)
          y += line_h
        end
        index -= 1
      end
      y
    end

    def __plain_color__(line)
      stripped = line.delete("*").strip
      if (stripped.start_with?(":") && !stripped.include?(" ") && !stripped.include?("=>")) ||
         line.start_with?("#+begin_src") || line.start_with?("#+end_src")
        return @code_color
      end
      return @comment_color if line.start_with?("# ")
      return @text_color if line.start_with?("|")
      lower = line.downcase
      return @error_color if __has_word__?(lower.gsub("outputsdeprecated", ""), ERROR_WORDS)
      if line.start_with?("* INFO: ") && __has_word__?(lower, SUBDUED_WORDS)
        return @text_color.mult_alpha(0.5)
      end
      unless line.include?(".rb")
        return @header_color if line.start_with?("* ")
        return @header_2_color if line.start_with?("** ")
        return @header_color if line.start_with?("====")
      end
      @text_color
    end

    def __has_word__?(lower, words)
      words.any? { |word| lower.include?(word) && !lower.include?(":#{word}") }
    end
  end
end
