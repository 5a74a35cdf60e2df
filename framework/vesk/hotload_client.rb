module Orvik
  # Remote hot loading of a packaged game from the developer's machine, as the runtime
  # creates, starts and ticks it. It polls no machine: a started client only says that
  # remote hot loading is not available.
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
