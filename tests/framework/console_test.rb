# The developer console on a runtime of its own, driven frame by frame with the host's
# key and text callbacks as the frame loop calls them. What the console prints goes to
# the log and comes back to it a frame later; here it is caught where it is printed.

KEY_BACKTICK = 96
KEY_ENTER = 13
KEY_TAB = 9
KEY_ESCAPE = 27
KEY_UP = 1073741906
KEY_DOWN = 1073741905
KEY_LEFT = 1073741904
KEY_RIGHT = 1073741903
KEY_PAGEUP = 1073741899
KEY_PAGEDOWN = 1073741902
KEY_K = 107
MOD_LCTRL = 0x40

class ConsoleTestGame
  attr_reader :seen
  attr_accessor :on_tick

  def initialize
    @seen = []
  end

  def tick(args)
    kb = args.inputs.keyboard
    @seen << { down: kb.key_down.truthy_keys - [:char, :raw_key], up: kb.key_up.truthy_keys,
               text: args.inputs.text.dup }
    @on_tick.call(args) if @on_tick
  end
end

# A runtime that is ready and is $orvik while the block runs; answers the block's value.
def with_console_runtime
  saved = [$orvik, $top_level, Kernel.tick_count, Kernel.global_tick_count]
  Kernel.tick_count = -1
  Kernel.global_tick_count = -1
  runtime = Orvik::Runtime.new("Linux", false, 0, 1280, 720, "velmora game", "./velmora",
                               -43.0, :landscape, false)
  runtime.instance_variable_set(:@load_status, :ready)
  $orvik = runtime
  $top_level = ConsoleTestGame.new
  console = runtime.console
  console.history_fname = "tmp/console_test_history.txt"
  console.command_history.clear
  Orvik::ConsoleEvaluator.locals.clear
  yield runtime, console, $top_level
ensure
  $orvik, $top_level, tick, global = saved
  Kernel.tick_count = tick
  Kernel.global_tick_count = global
end

# One frame per entry: its callbacks ([name, *values] or a Proc), then the runtime's step.
def console_frames(runtime, frames)
  frames.each do |callbacks|
    callbacks.each do |c|
      c.is_a?(Proc) ? c.call : runtime.send(*c)
    end
    runtime.calc_wrapper
  end
end

def idle_frames(runtime, count)
  console_frames(runtime, Array.new(count) { [] })
end

# A key held over one frame: down in one frame, up in the next (a press and release that
# reach the same frame show only as up).
def press(key, modifier = 0)
  [[[:key_down_raw, key, modifier]], [[:key_up_raw, key, modifier]]]
end

def printed_by(*objects)
  printed = []
  objects.each do |o|
    o.define_singleton_method(:puts) do |*lines|
      lines.each { |l| printed.concat(l.to_s.split("\n")) }
      nil
    end
  end
  printed
end

def run_command(console, text)
  console.current_input_str = text
  console.eval_the_set_command
end

def test_console_toggle_key_opens_and_closes_and_the_game_sees_no_keys(args, assert)
  with_console_runtime do |runtime, console, game|
    idle_frames runtime, 2
    assert.false! console.visible?
    console_frames runtime, [[[:key_down_raw, KEY_BACKTICK, 0], [:textinput, "`"]]]
    assert.true! console.visible?
    assert.equal! console.current_input_str, "", "the backtick does not land in the prompt"
    # Held: the platform repeats the key as presses; the console stays open, and repeats
    # that arrive with the release are dropped too.
    console_frames runtime, [[[:key_down_raw, KEY_BACKTICK, 0], [:textinput, "`"]],
                             [[:key_down_raw, KEY_BACKTICK, 0], [:textinput, "`"],
                              [:key_up_raw, KEY_BACKTICK, 0]],
                             [[:key_down_raw, KEY_K, 0], [:textinput, "k"]],
                             [[:key_up_raw, KEY_K, 0]]]
    assert.true! console.visible?, "a held toggle key does not flicker"
    assert.equal! console.current_input_str, "k"
    idle_frames runtime, 60
    assert.true! console.ready?
    console_frames runtime, press(KEY_BACKTICK)
    assert.false! console.visible?
    assert.true! console.slide_progress > 0, "still sliding out"
    idle_frames runtime, 61
    assert.equal! console.slide_progress, 0
    console_frames runtime, press(KEY_K)
    seen = game.seen
    with_toggle = seen.select { |s| s[:down].include?(:backtick) || s[:up].include?(:backtick) }
    assert.equal! with_toggle, [], "the game never sees the toggle key"
    open_ticks = seen[2, 4 + 60 + 1]
    assert.true! open_ticks.all? { |s| s[:down].empty? && s[:up].empty? && s[:text].empty? },
                 "keys reached the game while open"
    assert.equal! seen[-2][:down], [:k], "keys reach the game again once closed"
  end
end

def test_console_enter_evaluates_only_past_half_of_the_slide(args, assert)
  with_console_runtime do |runtime, console, _game|
    printed = printed_by(console)
    idle_frames runtime, 1
    console_frames runtime, [[[:key_down_raw, KEY_BACKTICK, 0]],
                             [[:key_up_raw, KEY_BACKTICK, 0], [:textinput, "1 + 1"]]]
    console_frames runtime, press(KEY_ENTER)
    assert.true! console.slide_progress <= 0.5 || printed.empty?
    assert.equal! printed, [], "nothing evaluated during the first half of the slide"
    assert.equal! console.current_input_str, "1 + 1"
    idle_frames runtime, 20
    console_frames runtime, [[[:key_down_raw, KEY_ENTER, 0]]]
    assert.equal! printed, ["-> 1 + 1", "=> 2"]
    assert.equal! console.current_input_str, ""
  end
end

def test_console_commands_keep_locals_and_survive_errors(args, assert)
  with_console_runtime do |runtime, console, _game|
    printed = printed_by(console)
    [
      ["x = 5", ["-> x = 5", "=> 5"]],
      ["x * 2", ["-> x * 2", "=> 10"]],
      ["_ + 1", ["-> _ + 1", "=> 11"]],
      ["y = nil", ["-> y = nil", "=> nil"]],
      ["raise 'boom'", ["-> raise 'boom'", "* EXCEPTION: boom"]],
      ["x", ["-> x", "=> 5"]],
      ["def twice(v)\n  v * 2\nend\ntwice x", ["-> def twice(v)", "  v * 2", "end", "twice x", "=> 10"]],
      ["1 +", nil],
      ["$orvik.equal?(orvik) && $args.equal?(args) && $state.equal?(state)", [nil, "=> true"]],
      ["args.orvik.console.visible?", [nil, "=> false"]],
      [":clear", []],
      [":scroll-to-bottom", []],
      [":no-such-command", nil],
      ["2 + 2", ["-> 2 + 2", "=> 4"]],
      ["./velmora-publish --platforms=linux", nil]
    ].each do |command, expected|
      printed.clear
      run_command console, command
      case command
      when "1 +"
        assert.true! printed[1].to_s.start_with?("* EXCEPTION: "), "syntax error shown: #{printed}"
        assert.true! console.last_command_errored
      when ":no-such-command"
        assert.true! printed[0].start_with?("* ERROR: The console has no command ~:no-such-command~."),
                     printed.inspect
      when ":clear"
        assert.equal! printed, []
        assert.equal! console.log, []
      when "./velmora-publish --platforms=linux"
        assert.equal! printed[1, 2], ["* INFO:", "It looks like you are trying to publish your game. The velmora-publish"]
      else
        if expected[0].nil?
          assert.equal! printed[1..-1], expected[1..-1], command
        else
          assert.equal! printed, expected, command
        end
      end
    end
    assert.equal! Orvik::ConsoleEvaluator.locals[:x], 5
    # Only what the commands assigned (and the two names every command gets) is kept: not
    # the evaluator's own variables.
    assert.equal! Orvik::ConsoleEvaluator.locals.keys.map(&:to_s).sort, %w[_ args orvik x y]
    assert.false! console.disabled?
    assert.equal! console.command_history.first, "./velmora-publish --platforms=linux"
    assert.false! runtime.quit_requested?
    run_command console, ":q"
    assert.true! runtime.quit_requested?
  end
end

def test_console_history_browsing_with_up_and_down(args, assert)
  with_console_runtime do |runtime, console, _game|
    printed_by(console)
    ["1", "2", "3"].each { |c| run_command console, c }
    console.show
    idle_frames runtime, 61
    console.current_input_str = "typed"
    expected = ["3", "2", "1", "1"]
    expected.each do |entry|
      console_frames runtime, press(KEY_UP)
      assert.equal! console.current_input_str, entry
    end
    ["2", "3", "typed"].each do |entry|
      console_frames runtime, press(KEY_DOWN)
      assert.equal! console.current_input_str, entry
    end
    console_frames runtime, press(KEY_UP) + press(KEY_ESCAPE) + press(KEY_UP)
    assert.equal! console.current_input_str, "3", "escape leaves history browsing"
  end
end

def test_console_history_file_keeps_entries_whole_and_the_newest(args, assert)
  with_console_runtime do |_runtime, console, _game|
    printed_by(console)
    commands = ["puts 1", "[1,\n 2].map do |v|\n  v * 2\nend", "puts \"a\\nb\"",
                "#velmora-multiline looks like a marker", "x = \"\\\\n\"\r\ny"]
    commands.each { |c| console.command_history.unshift c }
    console.save_history
    text = $orvik.ffi_file.read(console.history_fname)
    assert.equal! text.split("\n").length, commands.length, "one line per command"
    console.command_history.clear
    console.load_history
    assert.equal! console.command_history, commands.reverse

    lines = (1..1005).map { |i| "cmd #{i}" }
    $orvik.ffi_file.write_root(console.history_fname, "\r\n" + lines.join("\r\n") + "\r\n\r\n")
    console.load_history
    assert.equal! console.command_history.length, 1000
    assert.equal! console.command_history.first, "cmd 1005", "the newest commands are kept"
    assert.equal! console.command_history.last, "cmd 6"

    $orvik.ffi_file.write_root(console.history_fname, "a\nb\na\n")
    console.load_history
    assert.equal! console.command_history, ["a", "b"]
  end
end

def test_console_log_levels_repeats_wrapping_and_cap(args, assert)
  with_console_runtime do |_runtime, console, _game|
    console.log.clear
    console.add_text "plain"
    console.add_text "warned", 3
    console.add_text "big level", 9
    console.add_text "negative", -7
    console.add_text "!c!4 from outside"
    assert.equal! console.log, ["plain", "!c!3warned", "!c!5big level", "negative", "!c!2!c!4 from outside"]
    3.times { console.add_text "again\nand again", 2 }
    assert.equal! console.log.last(2), ["!c!2again", "!c!2and again (3)"]
    console.add_text "x"
    console.add_text "again\nand again", 2
    assert.equal! console.log.last(2), ["!c!2again", "!c!2and again"]
    console.log.clear
    console.add_text "repeat"
    console.show
    console.hide
    console.add_text "repeat"
    assert.equal! console.log, ["repeat"], "a repeat after the log moved away is appended"
    long = (["word"] * 60).join(" ")
    console.log.clear
    console.add_text long
    assert.true! console.log.length > 1
    assert.true! console.log.all? { |l| l.length <= console.console_text_width }
    unmeasurable = Orvik::Console::FontStyle.new("no-such-font.ttf", 0, 1.1)
    assert.true! unmeasurable.letter_size.all? { |v| v > 0 }, unmeasurable.letter_size.inspect
    console.log.clear
    1100.times { |i| console.add_text "line #{i}" }
    assert.equal! console.log.length, console.max_log_lines + 1
    assert.equal! console.log.last, "line 1099"
  end
end

def test_console_line_colours(args, assert)
  with_console_runtime do |_runtime, console, _game|
    c = console
    [
      ["* INFO: hello", c.header_color],
      ["** section", [216, 95, 135, 255]],
      ["==== title", c.header_color],
      ["* ERROR: broke", c.error_color],
      ["something failed here", c.error_color],
      ["* INFO: =app/main.rb= reloaded.", c.text_color.mult_alpha(0.5)],
      ["* INFO: hot reloaded", c.text_color.mult_alpha(0.5)],
      ["* note about app/main.rb", c.text_color],
      [":symbol_only", c.code_color],
      ["#+begin_src ruby", c.code_color],
      ["# a comment", c.comment_color],
      ["| table row failed", c.text_color],
      ["see :error: here", c.text_color],
      ["OutputsDeprecated moved", c.text_color],
      ["!c!3anything", c.warn_color],
      ["!c!0spam", c.spam_color],
      ["!c!1debug", c.debug_color],
      ["!c!4error", c.error_color],
      ["!c!5unfiltered", c.unfiltered_color],
      ["!c!2* INFO: levelled header", c.header_color],
      ["plain", c.text_color]
    ].each do |line, colour|
      colour = colour.to_a if colour.respond_to?(:to_a)
      assert.equal! c.color_for_line(line).to_a, colour, line
    end
  end
end

def test_console_prompt_editing_and_word_moves(args, assert)
  with_console_runtime do |_runtime, console, _game|
    prompt = console.prompt
    prompt << "foo.bar"
    prompt.move_cursor_left_word
    assert.equal! prompt.cursor_position, 4, "control+left from the end stops after the period"
    prompt.move_cursor_home
    prompt.move_cursor_right_word
    assert.equal! prompt.cursor_position, 3, "control+right from the start stops before the period"
    prompt.move_cursor_home
    prompt.backspace
    assert.equal! prompt.current_input_str, "foo.bar"
    prompt.move_cursor_end
    prompt.delete
    assert.equal! prompt.current_input_str, "foo.bar"
    prompt.move_cursor_left
    prompt.move_cursor_left
    prompt << "X"
    prompt.backspace
    prompt.backspace
    assert.equal! prompt.current_input_str, "foo.ar"
    prompt.move_cursor_home
    prompt.delete
    assert.equal! prompt.current_input_str, "oo.ar"
    wide = prompt.cursor_position_px
    prompt.move_cursor_end
    assert.true! prompt.cursor_position_px > wide, "the cursor's pixel position follows it"
    prompt.current_input_str = "a  b"
    prompt.move_cursor_left_word
    assert.equal! prompt.cursor_position, 3
    prompt.move_cursor_left_word
    assert.equal! prompt.cursor_position, 1, "a run of blanks is skipped"
  end
end

def test_console_tab_completes_methods_of_the_expression_before_the_dot(args, assert)
  with_console_runtime do |runtime, console, _game|
    printed = printed_by(console, console.prompt)
    run_command console, "number = -5"
    printed.clear
    console.show
    idle_frames runtime, 61
    console_frames runtime, [[[:textinput, "number.abs"]]] + press(KEY_TAB)
    assert.equal! printed[0], "* AUTOCOMPLETE CANDIDATES: number.abs.."
    assert.true! printed.any? { |l| l.include?("abs") }, printed.inspect
    console_frames runtime, press(KEY_TAB)
    assert.equal! console.current_input_str, "number.abs"
    console_frames runtime, press(KEY_TAB)
    assert.equal! console.current_input_str, "number.abs", "one candidate: Tab stays on it"
    console_frames runtime, press(KEY_ENTER)
    assert.equal! printed.last, "=> 5"

    printed.clear
    console.current_input_str = "Orvik::Console::Prompt.new(font_style: nil, text_color: nil, cursor_color: nil, console_text_width: 80).mo"
    console.prompt.autocomplete
    assert.true! printed.any? { |l| l.include?("move_cursor_left_word") }
    console.prompt.autocomplete
    assert.true! console.current_input_str.end_with?(").move_cursor_end")
    console.prompt.autocomplete
    assert.true! console.current_input_str.end_with?(").move_cursor_home"), "Tab cycles the candidates"

    ["no_such_name.x", "(1/0).x", "[1,.x"].each do |input|
      printed.clear
      console.current_input_str = input
      console.prompt.autocomplete
      assert.equal! printed, ["* AUTOCOMPLETE CANDIDATES: #{input}..", "+--------+", "| (none) |", "+--------+"]
    end
    broken = Object.new
    def broken.autocomplete_methods
      raise "no list"
    end
    Orvik::ConsoleEvaluator.locals[:broken] = broken
    printed.clear
    console.current_input_str = "broken.x"
    console.prompt.autocomplete
    assert.equal! printed, ["* BUG: Tab autocompletion failed. Let us know about this.", "no list"]
    assert.equal! console.current_input_str, "broken.x", "a failed completion leaves the input"

    printed.clear
    console.current_input_str = "args.sta"
    console.prompt.autocomplete
    console.prompt.autocomplete
    assert.equal! console.current_input_str, "args.state"
    console.current_input_str = "args.orvik.console.toa"
    console.prompt.autocomplete
    console.prompt.autocomplete
    assert.equal! console.current_input_str, "args.orvik.console.toast"
  end
end

def test_console_candidate_table(args, assert)
  prompt = Orvik::Console::Prompt.new(font_style: nil, text_color: nil, cursor_color: nil,
                                      console_text_width: 20)
  printed = printed_by(prompt)
  prompt.pretty_print_strings_as_table []
  assert.equal! printed, ["+--------+", "| (none) |", "+--------+"]
  printed.clear
  prompt.pretty_print_strings_as_table ["a", "bbb", "cc", "d", "e"]
  assert.equal! printed, ["+-----+-----+", "|  a  |bbb  |", "+-----+-----+", "| cc     d  |",
                          "+-----+-----+", "|  e        |", "+-----+-----+"]
end

def test_console_toasts(args, assert)
  with_console_runtime do |runtime, console, _game|
    printed = printed_by(console)
    idle_frames runtime, 1
    console.toast :hello, "Hello world.", 42
    assert.true! console.visible?
    assert.equal! console.show_reason, :toast
    assert.equal! printed, ["* TOAST: :hello", "** Hello world.", "** 42"]
    assert.equal! console.current_input_str, "$orvik.console.hide"
    assert.true! console.log.include?("* toast :hello")
    console.toast :other, "ignored while a toast shows"
    assert.false! console.log.include?("* toast :other")
    idle_frames runtime, 7 * 60 + 2
    assert.false! console.visible?, "the toast hides by itself"
    console.toast :hello, "again"
    assert.false! console.visible?, "an id toasts once"
    message = begin
      console.toast "not a symbol", 1
      nil
    rescue RuntimeError => e
      e.message
    end
    assert.true! message.start_with?("* ERROR:\nargs.orvik.console.toast has the following signature:\n")
    assert.true! message.end_with?("args.orvik.console.perma_toast instead (which you can manually dismiss).\n\n")
  end
end

def test_console_scrolls_with_page_keys_and_shows_the_offset(args, assert)
  with_console_runtime do |runtime, console, _game|
    300.times { |i| console.add_text "line #{i}" }
    console.show
    idle_frames runtime, 61
    console_frames runtime, press(KEY_PAGEUP)
    page = console.lines_on_one_page
    assert.equal! console.log_offset, page
    labels = runtime.args.outputs.reserved.select { |p| p[:primitive_marker] == :label }
    marker = "[#{page}/#{console.log.length}]"
    assert.true! labels.any? { |l| l[:text] == marker }, "offset label #{marker}"
    drawn = labels.map { |l| l[:text] }
    assert.true! drawn.include?(console.log[console.log.length - page - 1])
    assert.false! drawn.include?(console.log.last)
    assert.true! labels.length < page + 20, "only the visible lines are drawn (#{labels.length})"
    console_frames runtime, press(KEY_PAGEDOWN)
    assert.equal! console.log_offset, 0
    drawn = runtime.args.outputs.reserved.select { |p| p[:primitive_marker] == :label }.map { |l| l[:text] }
    assert.true! drawn.include?("line 299")
    assert.false! drawn.any? { |t| t.to_s.start_with?("[") }
    20.times { console_frames runtime, press(KEY_PAGEUP) }
    assert.equal! console.log_offset, console.log.length, "scrolling up stops at the oldest line"
  end
end

def test_console_menu_hides_what_this_build_lacks(args, assert)
  with_console_runtime do |runtime, console, _game|
    console.show
    idle_frames runtime, 61
    ids = console.menu.buttons.map { |b| b[:id] }
    assert.equal! ids, [:show_menu]
    rect = console.menu.buttons[0][:rect]
    click = lambda do
      runtime.args.inputs.mouse.click = Orvik::MousePoint.new(rect[:x] + 5, rect[:y] + 5)
    end
    clicks_seen = []
    $top_level.on_tick = ->(a) { clicks_seen << a.inputs.mouse.click }
    console_frames runtime, [[click], []]
    assert.equal! clicks_seen[0], nil, "the click is taken from the game"
    ids = console.menu.buttons.map { |b| b[:id] }
    assert.true! ids.include?(:close) && ids.include?(:reset) && ids.include?(:scroll_up)
    assert.false! ids.include?(:docs), "no documentation browser in this build"
    assert.false! ids.include?(:itch_wizard), "no publishing wizard in this build"
    assert.equal! ids.include?(:record), $recording.respond_to?(:start)
    close = console.menu.buttons.find { |b| b[:id] == :close }
    assert.true! close[:primitives].any? { |p| p[:text] == "close" }
    rect = close[:rect]
    console_frames runtime, [[click]]
    assert.false! console.visible?
  end
end

def test_console_fault_disables_it_and_the_game_goes_on(args, assert)
  with_console_runtime do |runtime, console, game|
    printed = printed_by(console)
    console.show
    idle_frames runtime, 2
    console.define_singleton_method(:calc) { |_args| raise "console bug" }
    idle_frames runtime, 3
    assert.true! console.disabled?
    assert.true! printed.include?("* FATAL: The Orvik::Console console threw an unhandled exception and has been reset. You should report this exception (along with reproduction steps) to Velmora.")
    assert.equal! game.seen.length, 5, "the game ticked on every frame"
    runtime.instance_variable_set(:@hotload_if_needed, 59)
    runtime.hotload_source_files
    assert.false! console.disabled?, "the periodic reload check enables it again"
  end
end

def test_console_opens_for_an_exception_and_closes_once_unpaused(args, assert)
  with_console_runtime do |runtime, console, game|
    idle_frames runtime, 2
    game.on_tick = ->(_a) { raise "tick broke" }
    runtime.__sdl_tick__(100)
    runtime.__sdl_tick__(200)
    game.on_tick = nil
    assert.true! runtime.paused?
    assert.true! console.visible?
    assert.equal! console.show_reason, :exception
    assert.true! console.current_input_str.start_with?("$orvik.reset seed: ")
    idle_frames runtime, 3
    assert.true! console.visible?, "stays open while the game is paused"
    runtime.unpause!
    idle_frames runtime, 1
    assert.false! console.visible?
  end
end
