module Orvik
  # Remote hot loading of a packaged game from the developer's machine.
  #
  # This is the interface the runtime creates, starts and ticks. Polling the developer
  # machine completes it later; until then a started client only says it is inactive.
  class RemoteHotloadClientWrapper
    def initialize(runtime)
      @runtime = runtime
      @started = false
    end

    def start
      @started = true
      @runtime.log_info "Remote hotload was requested but is not available in this build.", "Engine"
    end

    def started?
      @started
    end

    def tick
      nil
    end
  end
end
