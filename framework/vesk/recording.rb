module Orvik
  # Recording and replay of input, as the runtime and the callbacks call it every tick.
  # Nothing is recorded or replayed: starting a recording or a replay logs that the
  # feature is not available and leaves the game running normally.
  class Recording
    def initialize(runtime)
      @runtime = runtime
    end

    def tick
      nil
    end

    def is_recording?
      false
    end

    def is_replaying?
      false
    end

    def stage_replay_values
      nil
    end

    def record_input_history(name, value_1, value_2, value_count, clear_cache = false)
      nil
    end

    def start_recording(seed)
      @runtime.log_error "* ERROR:\nRecording input is not available in this build.\n"
      nil
    end

    def stop_recording(file_name = nil)
      nil
    end

    def start_replay(file_name = "last_replay.txt")
      @runtime.log_error "* ERROR:\nReplaying input is not available in this build.\n"
      nil
    end

    def stop_replay
      nil
    end
  end
end
