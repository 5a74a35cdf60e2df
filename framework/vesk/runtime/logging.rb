module Orvik
  class Runtime
    # Logging from Ruby: every level goes to the engine's log under a subsystem.
    module Logging
      def log_spam(str, subsystem = nil)
        __log__ subsystem, 0, str
      end

      def log_debug(str, subsystem = nil)
        __log__ subsystem, 1, str
      end

      def log_info(str, subsystem = nil)
        __log__ subsystem, 2, str
      end

      def log_warn(str, subsystem = nil)
        __log__ subsystem, 3, str
      end

      def log_error(str, subsystem = nil)
        __log__ subsystem, 4, str
      end

      def log_unfiltered(str, subsystem = nil)
        __log__ subsystem, 2147483646, str
      end

      def __log__(subsystem, level, str)
        @ffi_misc.log(subsystem, level, str.to_s.delete("\0"))
      end

      def log(obj, sender = nil, subsystem = nil)
        if sender.nil? || (Orvik.const_defined?(:Log) && sender == Orvik::Log && @log_level == :on)
          log_info obj, subsystem
        end
        nil
      end

      # The per-call log files (logs/puts.txt, logs/log.txt, logs/trace.txt) are written
      # here, once per frame and at shutdown.
      def flush_log_files
        LogFiles.flush(self) if Orvik.const_defined?(:LogFiles)
        nil
      end

      def log_level
        @log_level
      end

      def log_levels
        [:on, :off]
      end

      def log_level=(value)
        value = :on unless log_levels.include?(value)
        old = @log_level
        @log_level = value
        if old != value
          message = "* IMPORTANT: Log level has been changed to: [#{value}] from [#{old}]."
          respond_to?(:log_important) ? log_important(message) : log_info(message)
        end
      end
    end
  end
end
