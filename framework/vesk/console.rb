module Orvik
  # The developer console as the runtime drives it: visibility with a reason,
  # enable/disable, the preset command line, toasts, log lines and history saving. It
  # draws nothing and evaluates nothing: it has no prompt and no menu.
  class Console
    attr_reader :reason, :toast_ids, :command, :command_set_at, :lines

    MAX_LINES = 1000

    def initialize
      @visible = false
      @disabled = false
      @toast_ids = []
      @lines = []
    end

    def tick(args)
      nil
    end

    def visible?
      @visible
    end

    def show(reason = nil)
      return if @disabled
      @visible = true
      @reason = reason
    end

    def hide
      @visible = false
      @reason = nil
    end

    def enable
      @disabled = false
    end

    def disable
      @disabled = true
      hide
    end

    def set_command(text, _source = nil)
      @command = text
      @command_set_at = Kernel.global_tick_count
    end

    def toast(id, message)
      @toast_ids << id unless @toast_ids.include?(id)
      add_text(message)
    end

    def add_text(text, level = 2)
      @lines << text.to_s
      @lines.shift while @lines.length > MAX_LINES
    end

    def save_history
      nil
    end
  end
end
