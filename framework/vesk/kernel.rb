# The two tick counters every tick-relative helper reads. They live on Kernel as
# module-level values so that they survive reloads of the files that use them.
module Kernel
  @tick_count = -1 unless instance_variable_defined?(:@tick_count)
  @global_tick_count = -1 unless instance_variable_defined?(:@global_tick_count)

  class << self
    # The game's tick number; -1 until the runtime's first tick (and after a reset).
    def tick_count
      @tick_count
    end

    def tick_count=(value)
      @tick_count = value
    end

    # Frames since the game became ready, including frames whose tick was skipped.
    def global_tick_count
      @global_tick_count
    end

    def global_tick_count=(value)
      @global_tick_count = value
    end

    # Framework messages go through Orvik::Log when it is loaded; before that (early in
    # start-up) they are printed so that they are never lost.
    def __framework_log__(kind, *args)
      log = Object.const_defined?(:Orvik) && Orvik.const_defined?(:Log) ? Orvik::Log : nil
      if log && log.respond_to?(kind)
        log.send(kind, *args)
      else
        Kernel.print(args.last.to_s, "\n")
      end
      nil
    end

    # Calls `m` on `receiver`. The interpreter's `send` garbles the arguments when the
    # call ends in `method_missing`, so such calls go to `method_missing` directly.
    def __dispatch__(receiver, m, *args, &block)
      if receiver.respond_to?(m, true)
        receiver.send(m, *args, &block)
      else
        receiver.send(:method_missing, m, *args, &block)
      end
    end

    def const_defined?(name)
      Object.const_defined?(name.to_sym)
    rescue NameError
      false
    end
  end
end
