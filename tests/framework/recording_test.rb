# Recording input to a replay file and reading it back: values keep their types, only the
# input methods can be named, and a damaged file is refused before anything changes.

def raised_text
  yield
  nil
rescue Exception => e
  e.message
end

def replay_lines(*events)
  (["replay_version 2.0", "stopped_at 10", "seed 5", "recorded_at now"] + events).join("\n")
end

def test_recorded_events_keep_their_values_and_types(args, assert)
  recording = $orvik.recording
  # What input had done before the recording is recorded first.
  $orvik.__reset_live_inputs__
  $orvik.mouse_move(3, 4)
  $orvik.window_mouse_focus_changed(true)
  assert.true! recording.start_recording(77)
  assert.true! recording.is_recording?
  $orvik.mouse_move(100, 200)
  $orvik.mouse_button_pressed(1)
  $orvik.key_down_raw(97, 64)
  $orvik.textinput("a, \"b\" ]#{'#'}{x}")
  $orvik.finger_down(3, 10, 20)
  $orvik.finger_up(3)
  $orvik.mouse_wheel(0, -2, true)
  $orvik.window_keyboard_focus_changed(true)
  $orvik.controller_two_connected
  $orvik.left_analog_x_player_2(7500)
  recording.tick
  $orvik.key_up_raw(97, 64)
  assert.equal! recording.stop_recording("typed.txt"), "typed.txt"
  assert.false! recording.is_recording?

  text = FFI::File.new.read("typed.txt")
  assert.equal! FFI::File.new.read("last_replay.txt"), text
  lines = text.split("\n")
  assert.equal! lines[0..2], ["replay_version 2.0", "stopped_at 1", "seed 77"]
  assert.true! lines[3].start_with?("recorded_at ")
  assert.equal! lines[4..15], [
    "[:mouse_move, 3, 4, 2, 1, 0]",
    "[:window_mouse_focus_changed, true, 0, 1, 2, 0]",
    "[:mouse_move, 100, 200, 2, 3, 0]",
    "[:mouse_button_pressed, 1, 0, 1, 4, 0]",
    "[:key_down_raw, 97, 64, 2, 5, 0]",
    "[:textinput, \"a, \\\"b\\\" ]\\\#{x}\", 0, 1, 6, 0]",
    "[:finger_down, 3, [10, 20], 3, 7, 0]",
    "[:finger_up, 3, 0, 1, 8, 0]",
    "[:mouse_wheel, 0, [-2, true], 3, 9, 0]",
    "[:window_keyboard_focus_changed, true, 0, 1, 10, 0]",
    "[:controller_two_connected, 0, 0, 0, 11, 0]",
    "[:left_analog_x_player_2, 7000, 0, 1, 12, 0]"
  ]
  assert.equal! lines[16], "[:key_up_raw, 97, 64, 2, 13, 1]"
  assert.true! lines[17..-1].all? { |l| l.start_with?("state_digest ") }, lines[17..-1].to_s

  data = Orvik::Replay.parse(text, "typed.txt")
  first = data[:input_history][0]
  assert.equal! first.map { |e| e[:id] }, (1..12).to_a
  assert.equal! first[5][:value_1], "a, \"b\" ]#{'#'}{x}"
  assert.true! first[0][:value_1].is_a?(Integer)
  assert.equal! [data[:seed], data[:stopped_at]], [77, 1]
end

def test_a_recording_without_events_is_a_valid_file(args, assert)
  recording = $orvik.recording
  $orvik.__reset_live_inputs__
  recording.start_recording(1)
  recording.stop_recording("zero.txt")
  text = FFI::File.new.read("zero.txt")
  assert.equal! text.split("\n").length, 4
  data = Orvik::Replay.parse(text, "zero.txt")
  assert.equal! [data[:input_history], data[:stopped_at], data[:seed]], [{}, 0, 1]
  assert.true! recording.start_replay("zero.txt")
  assert.true! recording.is_replaying?
  recording.stage_replay_values
  assert.false! recording.is_replaying?, "a replay of 0 steps ends at its first step"
end

def test_misuse_leaves_the_mode_unchanged(args, assert)
  recording = $orvik.recording
  assert.nil! recording.start_recording
  assert.false! recording.is_recording?
  recording.start_recording(3)
  assert.nil! recording.start_recording(4)
  assert.nil! recording.stop_recording
  assert.true! recording.is_recording?, "a stop without a file name goes on recording"
  recording.cancel
  assert.false! recording.is_recording?
  assert.nil! recording.stop_recording("never.txt")
  assert.nil! FFI::File.new.read("never.txt")
  assert.nil! recording.stop_replay
  assert.nil! recording.start_replay
  assert.false! recording.start_replay("no_such_replay.txt")
end

def test_replay_files_are_read_strictly(args, assert)
  reordered = ["replay_version 2.0", "seed 9", "", "recorded_at 2024-01-01 10:00:00 +0000",
               "[:mouse_move, 1, 2, 2, 2, 4]", "stopped_at 20", "[:mouse_move, 5, 6, 2, 1, 4]",
               "[:mouse_wheel, 1, 2, 2, 3, 5]", "state_digest 4 0123456789abcdef"].join("\n")
  data = Orvik::Replay.parse(reordered, "r.txt")
  assert.equal! [data[:seed], data[:stopped_at], data[:recorded_at]], [9, 20, "2024-01-01 10:00:00 +0000"]
  assert.equal! data[:input_history][4].map { |e| e[:value_1] }, [5, 1]
  assert.equal! data[:input_history][5][0][:value_count], 2
  assert.equal! data[:state_digests], { 4 => "0123456789abcdef" }

  corrupt = "Replay data seems corrupt. I don't know how to parse "
  [
    ["replay_version 1.0\nseed 1\nstopped_at 1", "The replay file bad.txt is not compatible with this version of Velmora Game Toolkit. Please recreate the replay (sorry)."],
    ["\nreplay_version 2.0\nseed 1\nstopped_at 1", "The replay file bad.txt is not compatible"],
    [replay_lines("hello"), corrupt + "hello."],
    [replay_lines("[:system, \"touch pwned\", 0, 1, 1, 0]"), corrupt + "[:system, "],
    [replay_lines("[:send, :system, \"x\", 2, 1, 0]"), corrupt],
    [replay_lines("[:key_down_raw, \"97\", 0, 2, 1, 0]"), corrupt],
    [replay_lines("[:key_down_raw, 97, 0, 1, 1, 0]"), corrupt],
    [replay_lines("[:mouse_button_pressed, 99, 0, 1, 1, 0]"), corrupt],
    [replay_lines("[:key_down_player_one, 7, 0, 1, 1, 0]"), corrupt],
    [replay_lines("[:finger_down, 1, 2, 2, 1, 0]"), corrupt],
    [replay_lines("[:mouse_move, Float::NAN, 1, 2, 1, 0]"), corrupt],
    [replay_lines("[:mouse_move, 1, 2, 2, 1, -3]"), corrupt],
    [replay_lines("[:mouse_move, 1, 2, 2, 1]"), corrupt],
    [replay_lines("[:mouse_move, `id`, 2, 2, 1, 0]"), corrupt],
    [replay_lines("state_digest 1 xyz"), corrupt],
    [replay_lines.sub("seed 5", "seed five"), corrupt + "seed five."],
    [replay_lines.sub("seed 5\n", ""), corrupt + "a replay without a seed line."],
    [replay_lines.sub("stopped_at 10", "stopped_at -1"), corrupt]
  ].each do |text, expected|
    message = raised_text { Orvik::Replay.parse(text, "bad.txt") }
    assert.true! message.to_s.start_with?(expected), "#{text.inspect}: #{message}"
  end
  assert.nil! FFI::File.new.read("pwned")
end

def test_a_replay_feeds_each_event_at_its_step_and_ignores_live_input(args, assert)
  $orvik.write_file("feed.txt", replay_lines(
    "[:mouse_move, 640, 360, 2, 1, 0]",
    "[:key_down_raw, 97, 0, 2, 2, 1]",
    "[:textinput, \"\u00e9\", 0, 1, 3, 1]",
    "[:finger_down, 4, [100, 700], 3, 4, 2]",
    "[:mouse_wheel, 0, [3, true], 3, 5, 2]",
    "[:window_mouse_focus_changed, true, 0, 1, 6, 2]",
    "[:controller_three_connected, 0, 0, 0, 7, 2]"
  ))
  recording = $orvik.recording
  inputs = $orvik.args.inputs
  assert.true! recording.start_replay("feed.txt")
  recording.stage_replay_values
  assert.equal! [inputs.mouse.x, inputs.mouse.y], [640, 360]
  $orvik.mouse_move(5, 5)
  assert.equal! [inputs.mouse.x, inputs.mouse.y], [640, 360], "live input does not reach a replay"
  recording.tick
  recording.stage_replay_values
  assert.true! inputs.keyboard.key_down.a
  assert.equal! inputs.text, ["\u00e9"]
  recording.tick
  recording.stage_replay_values
  assert.equal! [inputs.touch[4].x, inputs.touch[4].y], [100, 20]
  assert.equal! [inputs.mouse.wheel[:y], inputs.mouse.wheel[:inverted]], [3, true]
  assert.true! inputs.mouse.has_focus
  assert.true! inputs.controller_three.connected
  recording.stop_replay
  assert.false! recording.is_replaying?
end

# Seeded mutations of a replay file: each either parses or is refused with one of the
# reader's two messages, and what parses names only input methods.
def test_mutated_replay_files_parse_or_fail_cleanly(args, assert)
  text = replay_lines("[:mouse_move, 100, 200, 2, 1, 0]", "[:key_down_raw, 97, 0, 2, 2, 3]",
                      "[:textinput, \"x,y\", 0, 1, 3, 3]", "[:finger_down, 1, [2, 3], 3, 4, 5]",
                      "state_digest 1 0123456789abcdef")
  pieces = ["[", "]", ":", ",", "\"", "\n", " ", "-", "9", ".5", ":system", "`ls`", "seed ",
            "stopped_at ", "state_digest 1 ", "nil", "\0"]
  parsed = 0
  refused = 0
  each_mutation(text, pieces, seed: 99, seconds: 2.0, deleted: 2) do |mutated|
    begin
      data = Orvik::Replay.parse(mutated, "m.txt")
      parsed += 1
      names = data[:input_history].values.flatten.map { |e| e[:name] }
      assert.true! names.all? { |n| Orvik::Recording::REPLAYABLE.key?(n) }, names.to_s
    rescue RuntimeError => e
      refused += 1
      ok = e.message.start_with?("Replay data seems corrupt.") ||
           e.message.start_with?("The replay file m.txt is not compatible")
      assert.true!(ok, e.message) unless ok
    end
  end
  puts "replay file mutations: #{parsed} parsed, #{refused} refused"
  assert.true! parsed > 0 && refused > 0, "#{parsed} parsed, #{refused} refused"
end
