module Orvik
  # Input recording and replay. With a fixed random seed, every input event that reaches
  # the runtime is kept with the step in which it arrived; a replay resets the game, sets
  # the same seed and feeds the events back at the same steps. A recording also keeps a
  # digest of args.state after its steps, so that a replay can verify that the game still
  # does what it did.
  class Recording
    VERSION_LINE = "replay_version 2.0".freeze

    # The runtime methods a replay may call, with the values each takes: :num (Integer or
    # Float), :int, :bool, :text, :button (a mouse button 1 to 32), :controller_key (a key
    # of RAW_CONTROLLER_KEY_LOOKUP), and [..] for the Array a value_2 holds when a method
    # takes more than two values. A replay file naming anything else is refused: the names
    # are method names, and a file is outside input.
    REPLAYABLE = begin
      table = {
        mouse_move: [:num, :num], mouse_button_pressed: [:button], mouse_button_up: [:button],
        mouse_wheel: [:num, [:num, :bool]], key_down_raw: [:int, :int], key_up_raw: [:int, :int],
        textinput: [:text], finger_down: [:int, [:num, :num]], finger_move: [:int, [:num, :num]],
        finger_up: [:int], window_keyboard_focus_changed: [:bool],
        window_mouse_focus_changed: [:bool]
      }
      [:one, :two, :three, :four].each_with_index do |word, index|
        [:key_down, :key_held, :key_up].each { |e| table[:"#{e}_player_#{word}"] = [:controller_key] }
        table[:"controller_#{word}_connected"] = []
        table[:"controller_#{word}_disconnected"] = []
        [:left, :right].each do |side|
          [:x, :y].each { |axis| table[:"#{side}_analog_#{axis}_player_#{index + 1}"] = [:int] }
        end
      end
      table
    end.freeze

    # Wheel events recorded before a third value was kept: x and y only.
    LEGACY_SHAPES = { mouse_wheel: [:num, :num] }.freeze

    INT_RANGE = 2_147_483_647

    attr_reader :tick_count, :seed_number, :input_history, :replay_file_name,
                :global_input_order
    # digest_every: steps between the state digests a recording keeps. verify: a replay
    # compares the state with the recorded digests (set by --verify).
    attr_accessor :digest_every, :verify

    def initialize(runtime)
      @runtime = runtime
      @tick_count = 0
      @global_input_order = 1
      @digest_every = 1
    end

    def tick
      @tick_count += 1
    end

    # At the start of every step the recording counts. The first step's global tick count
    # is kept, and a replay puts it back, so that a recording made from the console replays
    # the same when started with the game.
    def before_step
      return nil unless @tick_count == 0
      if is_replaying?
        global = $replay_data && $replay_data[:global_tick_count]
        Kernel.global_tick_count = global if global
      elsif is_recording?
        @global_tick_at_start = Kernel.global_tick_count
      end
      nil
    end

    def is_recording?
      @is_recording ? true : false
    end

    def is_replaying?
      @is_replaying ? true : false
    end

    # ---- recording -----------------------------------------------------------------------

    def start_recording(seed_number = nil)
      if seed_number.nil?
        @runtime.log "* ERROR:\nTo start recording, you must provide an integer value to\nseed random number generation.\n"
        __preset__ "$recording.start SEED_NUMBER"
        return nil
      end
      if is_recording?
        @runtime.log "* ERROR:\nYou are already recording, first cancel (or stop) the current recording.\n"
        __preset__ "$recording.cancel"
        return nil
      end
      if is_replaying?
        @runtime.log "* ERROR:\nYou are currently replaying a recording, first stop the replay.\n"
        return nil
      end
      @runtime.log_info "Recording has begun with RNG seed value set to #{seed_number}.\nTo stop recording use stop_recording(filename).\nThe recording will stop without saving a file if a filename is nil.\n"
      __preset__ "$recording.stop 'replay.txt'"
      snapshot = @runtime.__live_input_snapshot__
      @runtime.__reset__
      @runtime.__reset_live_inputs__
      @seed_number = seed_number
      @runtime.set_rng(seed_number)
      @tick_count = 0
      @global_input_order = 1
      @is_recording = true
      @input_history = []
      @state_digests = []
      @global_tick_at_start = nil
      # What the player had already done (the pointer in the window, focus) is recorded
      # as events of the first step, so that the replay starts from the same inputs.
      @runtime.__replay_live_input_snapshot__(snapshot)
      @runtime.notify!("Recording started. When completed, open the console to save it using $recording.stop FILE_NAME (or cancel).", 300)
      true
    end
    alias start start_recording

    def record_input_history(name, value_1, value_2, value_count, clear_cache = false)
      return nil if is_replaying? || !is_recording?
      @input_history << [name, value_1, value_2, value_count, @global_input_order, @tick_count]
      @global_input_order += 1
      nil
    end

    def stop_recording(file_name = nil)
      if file_name.nil?
        @runtime.log "* ERROR:\nTo please specify a file name when calling:\n$recording.stop FILE_NAME\n\nIf you do NOT want to save the recording, call:\n$recording.cancel\n"
        __preset__ "$recording.stop 'replay.txt'"
        return nil
      end
      unless is_recording?
        @runtime.log_info "You are not currently recording. Use start_recording(seed_number) to start recording."
        __preset__ "$recording.start"
        return nil
      end
      text = replay_text
      saved = @runtime.write_file(file_name, text)
      @runtime.write_file("last_replay.txt", text)
      unless saved
        # The recording goes on, so that it can be saved under another name.
        @runtime.log_error "* ERROR:\nThe recording could not be saved to =#{file_name}=. It is still running; try another file name.\n"
        return nil
      end
      @runtime.log_info "The recording has been saved successfully at #{file_name}. You can use start_replay(\"#{file_name}\") to replay the recording."
      __preset__ "$replay.start '#{file_name}'"
      stop_recording_core
      @runtime.notify!("Recording saved to #{file_name}. To replay it: $replay.start \"#{file_name}\".", 300)
      @runtime.log_info "You can run the replay later on startup using: ./velmora mygame --replay #{file_name}"
      file_name
    end
    alias stop stop_recording

    def cancel
      stop_recording_core
      @runtime.notify!("Recording cancelled.", 300)
      nil
    end

    def stop_recording_core
      @is_recording = false
      @input_history = nil
      @state_digests = nil
      @runtime.__reset__
    end

    # The replay file: four header lines, one line per event as a literal Array of its six
    # values (integers stay integers, floats keep every bit, text is quoted), then the
    # state digests.
    def replay_text
      lines = [VERSION_LINE, "stopped_at #{@tick_count}", "seed #{@seed_number}",
               "recorded_at #{Time.now}"]
      lines << "global_tick_count #{@global_tick_at_start}" if @global_tick_at_start
      @input_history.each { |event| lines << Serialize.literal(event) }
      (@state_digests || []).each { |step, digest| lines << "state_digest #{step} #{digest}" }
      lines.join("\n")
    end

    # ---- replay ----------------------------------------------------------------------------

    def start_replay(file_name = nil)
      if file_name.nil?
        @runtime.log "* ERROR:\nPlease provide a file name to $recording.start.\n"
        __preset__ "$replay.start 'replay.txt'"
        return nil
      end
      text = @runtime.read_file(file_name)
      return false unless text
      data = Replay.parse(text, file_name)
      @replay_file_name = file_name
      $replay_data = data
      @replay_digests = data[:state_digests]
      @runtime.__reset__
      @runtime.__reset_live_inputs__
      @runtime.set_rng(data[:seed])
      @tick_count = 0
      @is_replaying = true
      @runtime.log_info "Replay has been started."
      @runtime.notify!("Replay started [#{file_name}].", 300)
      true
    end

    def stage_replay_values
      return nil unless is_replaying? && $replay_data
      stopped_at = $replay_data[:stopped_at]
      if stopped_at <= @tick_count
        stop_replay("Replay completed [#{@replay_file_name}]. To rerun, bring up the Console and press enter.")
        @runtime.__replay_completed__
        return nil
      end
      if @tick_count % 60 == 0
        @runtime.log_info "Replay ends in #{(stopped_at - @tick_count).idiv(60)} second(s)."
      end
      events = $replay_data[:input_history][@tick_count]
      return nil unless events
      events.each { |event| __replay_event__(event) }
      nil
    end

    def stop_replay(notification_message = "Replay has been stopped.")
      unless is_replaying?
        @runtime.log "* ERROR:\nNo replay is currently running. Call $replay.start FILE_NAME to start a replay.\n"
        __preset__ "$replay.start 'replay.txt'"
        return nil
      end
      @runtime.log_info notification_message
      @is_replaying = false
      $replay_data = nil
      @replay_digests = nil
      @tick_count = 0
      @global_input_order = 1
      __preset__ "$replay.start '#{@replay_file_name}'", true
      @runtime.__reset__
      @runtime.notify!(notification_message, 300)
      nil
    end

    # ---- state digests -----------------------------------------------------------------------

    # After every simulation step: a recording keeps the state's digest (every
    # `digest_every` steps); a replay with recorded digests compares against them.
    def after_step
      return nil unless is_recording? || is_replaying?
      step = @tick_count
      if is_replaying?
        return nil unless @verify && @replay_digests
        expected = @replay_digests[step]
        return nil unless expected
        actual = Serialize.digest(@runtime.args.state)
        @runtime.__replay_digest_compared__(step, Kernel.tick_count, expected, actual)
      elsif step % (@digest_every < 1 ? 1 : @digest_every) == 0
        @state_digests << [step, Serialize.digest(@runtime.args.state)]
      end
      nil
    end

    def replay_digest_count
      @replay_digests ? @replay_digests.length : 0
    end

    # True when no recorded event or digest lies beyond `step`: nothing further can be
    # checked, however far the file's stopped_at says the replay goes.
    def replay_exhausted_at?(step)
      return false unless $replay_data
      last_event = $replay_data[:input_history].keys.max || -1
      last_digest = (@replay_digests || {}).keys.max || -1
      step >= last_event && step >= last_digest
    end

    # ---- the replayed mouse --------------------------------------------------------------------

    def render_replay_mouse(args)
      return nil unless is_replaying?
      mouse = args.inputs.mouse
      if mouse.click
        @replay_click = { tick: Kernel.tick_count, x: mouse.x, y: mouse.y }
      end
      x = mouse.x
      y = mouse.y
      args.outputs.borders << [x - 5, y - 5, 10, 10]
      args.outputs.borders << [x - 6, y - 6, 12, 12, 255, 255, 255]
      if @replay_click
        duration = 12
        elapsed = Kernel.tick_count - @replay_click[:tick]
        if elapsed > duration || elapsed < 0
          @replay_click = nil
        else
          p = elapsed.fdiv(duration)
          cx = @replay_click[:x]
          cy = @replay_click[:y]
          args.outputs.borders << [cx - 20 * p, cy - 20 * p, 40 * p, 40 * p, 0, 0, 0, 255 * p]
          args.outputs.borders << [cx - 21 * p, cy - 21 * p, 42 * p, 42 * p, 255, 255, 255, 255 * p]
        end
      end
      nil
    end

    def serialize
      { tick_count: @tick_count, is_recording: is_recording?, is_replaying: is_replaying?,
        seed_number: @seed_number, replay_file_name: @replay_file_name }
    end

    def inspect
      serialize.to_s
    end

    def to_s
      inspect
    end

    private

    def __replay_event__(event)
      values = []
      count = event[:value_count]
      if count >= 3
        values << event[:value_1]
        values.concat(event[:value_2])
      else
        values << event[:value_1] if count >= 1
        values << event[:value_2] if count >= 2
      end
      values << :replay
      @runtime.send(event[:name], *values)
    end

    def __preset__(command, silent = false)
      console = @runtime.console
      return unless console
      if silent && console.respond_to?(:set_command_silent)
        console.set_command_silent(command)
      elsif console.respond_to?(:set_command)
        console.set_command(command)
      end
    end
  end

  # Replay files: the global $replay and the reader of the file format.
  module Replay
    class << self
      def start(file_name = nil)
        $recording.start_replay(file_name)
      end

      def stop
        $recording.stop_replay
      end

      # The replay data of a file's text: {seed:, stopped_at:, recorded_at:,
      # input_history: {step => [{id:, name:, value_1:, value_2:, value_count:}, ...]},
      # state_digests: {step => digest} or nil}. Raises, before anything changes, for a
      # file of another version and for any line that is not part of the format.
      def parse(text, file_name)
        lines = text.split("\n")
        unless lines.first.to_s.strip == Recording::VERSION_LINE
          raise "The replay file #{file_name} is not compatible with this version of Velmora Game Toolkit. Please recreate the replay (sorry)."
        end
        data = { input_history: {}, seed: nil, stopped_at: nil, recorded_at: nil, state_digests: nil,
                 global_tick_count: nil }
        lines.each_with_index do |raw, index|
          line = raw.strip
          next if line.empty? || index == 0
          if line.start_with?("[")
            __add_event__(data[:input_history], line)
          elsif line.start_with?("seed")
            data[:seed] = __header_integer__(line, line.split(" ").last)
          elsif line.start_with?("stopped_at")
            data[:stopped_at] = __header_integer__(line, line.split(" ").last)
          elsif line.start_with?("recorded_at")
            data[:recorded_at] = line.split(" ", 2)[1].to_s
          elsif line.start_with?("state_digest")
            __add_digest__(data, line)
          elsif line.start_with?("global_tick_count")
            data[:global_tick_count] = __header_integer__(line, line.split(" ").last)
          elsif !line.start_with?("replay_version")
            __corrupt__(line)
          end
        end
        __corrupt__("a replay without a seed line") unless data[:seed]
        __corrupt__("a replay without a stopped_at line") unless data[:stopped_at]
        __corrupt__("stopped_at #{data[:stopped_at]}") if data[:stopped_at] < 0
        data[:input_history].each_value { |events| events.sort! { |a, b| a[:id] <=> b[:id] } }
        data
      end

      def __corrupt__(line)
        shown = line.length > 200 ? line[0, 200] + "..." : line
        raise "Replay data seems corrupt. I don't know how to parse #{shown}."
      end

      # A header's value (and a digest's step) is a whole number.
      def __header_integer__(line, word)
        word = word.to_s
        digits = word.start_with?("-") ? word[1..-1] : word
        unless !digits.empty? && digits.bytes.all? { |b| b >= 48 && b <= 57 }
          __corrupt__(line)
        end
        begin
          FFI::Literal.parse(word)
        rescue ArgumentError
          __corrupt__(line)
        end
      end

      # An event line is the literal Array [name, value_1, value_2, value_count, id, step].
      def __add_event__(history, line)
        event = begin
                  FFI::Literal.parse(line)
                rescue ArgumentError
                  __corrupt__(line)
                end
        __corrupt__(line) unless event.is_a?(Array) && event.length == 6
        name, value_1, value_2, value_count, id, step = event
        shape = name.is_a?(Symbol) ? Recording::REPLAYABLE[name] : nil
        __corrupt__(line) unless shape && id.is_a?(Integer) && step.is_a?(Integer) && step >= 0
        __corrupt__(line) unless value_count.is_a?(Integer) && value_count >= 0 && value_count <= 3
        values = [value_1, value_2][0, value_count < 2 ? value_count : 2]
        # More than two values travel as value_1 and an Array in value_2, with a count of 3.
        spread = shape.any? { |kind| kind.is_a?(Array) }
        legacy = Recording::LEGACY_SHAPES[name]
        fits = ((value_count == 3) == spread && __values_fit__(values, shape)) ||
               (legacy && value_count == legacy.length && __values_fit__(values, legacy))
        __corrupt__(line) unless fits
        (history[step] ||= []) << { id: id, name: name, value_1: value_1, value_2: value_2,
                                    value_count: value_count }
      end

      def __values_fit__(values, shape)
        return false unless values.length == shape.length
        i = 0
        while i < shape.length
          return false unless __value_fits__(values[i], shape[i])
          i += 1
        end
        true
      end

      def __value_fits__(value, kind)
        if kind.is_a?(Array)
          return value.is_a?(Array) && __values_fit__(value, kind)
        end
        case kind
        when :num
          (value.is_a?(Integer) && value.abs <= Recording::INT_RANGE) ||
            (value.is_a?(Float) && value.finite? && value.abs <= Recording::INT_RANGE)
        when :int
          value.is_a?(Integer) && value.abs <= Recording::INT_RANGE
        when :bool
          value.equal?(true) || value.equal?(false)
        when :text
          value.is_a?(String)
        when :button
          value.is_a?(Integer) && value >= 1 && value <= 32
        when :controller_key
          value.is_a?(Integer) && Runtime::CBridge::RAW_CONTROLLER_KEY_LOOKUP.key?(value)
        else
          false
        end
      end

      def __add_digest__(data, line)
        words = line.split(" ")
        digest = words[2].to_s
        unless words.length == 3 && words[0] == "state_digest" && digest.length == 16 &&
               digest.bytes.all? { |b| (b >= 48 && b <= 57) || (b >= 97 && b <= 102) }
          __corrupt__(line)
        end
        step = __header_integer__(line, words[1])
        __corrupt__(line) if step < 0
        (data[:state_digests] ||= {})[step] = digest
      end
    end
  end
end
