XTERM_COLOR = {
  black: "\e[30m", red: "\e[31m", green: "\e[32m", yellow: "\e[33m", blue: "\e[34m",
  magenta: "\e[35m", cyan: "\e[36m", white: "\e[37m",
  bright_black: "\e[30;1m", bright_red: "\e[31;1m", bright_green: "\e[32;1m",
  bright_yellow: "\e[33;1m", bright_blue: "\e[34;1m", bright_magenta: "\e[35;1m",
  bright_cyan: "\e[36;1m", bright_white: "\e[37;1m",
  reset: "\e[0m"
}.freeze

module Orvik
  # The plain-text logs below the write directory that grow with every call (puts, the
  # outline log, traces). Text waits in memory and is written once per frame, so a game
  # printing in a loop costs one write per file and frame; a frame keeps at most
  # FRAME_LIMIT bytes per file, and a file that passes FILE_LIMIT is moved to
  # <name>.old.txt (replacing the previous one) and started afresh.
  module LogFiles
    FRAME_LIMIT = 1024 * 1024
    FILE_LIMIT = 8 * 1024 * 1024

    @pending = {}
    @sizes = {}

    class << self
      def append(path, text)
        entry = (@pending[path] ||= { pieces: [], bytes: 0, dropped: 0, replace: false })
        text = text.to_s
        if entry[:bytes] + text.bytesize > FRAME_LIMIT
          entry[:dropped] += text.bytesize
        else
          entry[:pieces] << text
          entry[:bytes] += text.bytesize
        end
        nil
      end

      # Replaces the file's content at the next flush (text appended before is dropped).
      def write(path, text)
        @pending[path] = { pieces: [text.to_s], bytes: text.to_s.bytesize, dropped: 0, replace: true }
        nil
      end

      # The text waiting for a file (what the next flush writes), or nil.
      def pending(path)
        entry = @pending[path]
        entry ? entry[:pieces].join : nil
      end

      def flush(runtime = $orvik)
        return nil if @pending.empty? || runtime.nil?
        pending = @pending
        @pending = {}
        pending.each do |path, entry|
          text = entry[:pieces].join
          if entry[:dropped] > 0
            text += "(#{entry[:dropped]} bytes of output to #{path} were dropped in one frame)\n"
          end
          begin
            __write__(runtime, path, text, entry[:replace])
          rescue StandardError
            nil
          end
        end
        nil
      end

      def __write__(runtime, path, text, replace)
        if replace
          runtime.write_file_root(path, text)
          @sizes[path] = text.bytesize
          return
        end
        size = (@sizes[path] ||= __size_on_disk__(runtime, path))
        if size > 0 && size + text.bytesize > FILE_LIMIT
          stem = path.end_with?(".txt") ? path[0, path.length - 4] : path
          runtime.ffi_file.rename_root(path, stem + ".old.txt")
          size = 0
        end
        runtime.append_file_root(path, text)
        @sizes[path] = size + text.bytesize
      end

      def __size_on_disk__(runtime, path)
        stat = runtime.stat_file(path)
        stat ? stat[:file_size].to_i : 0
      rescue StandardError
        0
      end
    end
  end

  # Outline-style messages to the log: info and error blocks, once-only messages, and
  # the copy of every message in logs/log.txt. A production build logs nothing here.
  module Log
    @once = {}

    class << self
      def puts(message_id, message = nil)
        write_to_log_and_puts(message.nil? ? message_id : message)
      end

      def print(*args)
        write_to_log_and_print(*args)
      end

      def write_to_log_and_puts(*args)
        return nil if __production__
        LogFiles.append("logs/log.txt", args.join("\n") + "\n")
        args.each { |arg| $orvik.log(arg, Orvik::Log) } if $orvik
        nil
      end

      def write_to_log_and_print(*args)
        return nil if __production__
        LogFiles.append("logs/log.txt", args.join("\n"))
        Kernel.print(*args)
        nil
      end

      def puts_important(*args)
        return nil if __production__
        LogFiles.append("logs/log.txt", args.join("\n"))
        if $orvik
          $orvik.notify!("Important notification occurred.") if $orvik.respond_to?(:notify!)
          args.each { |arg| $orvik.log(arg) }
        else
          Kernel.print(args.join("\n"), "\n")
        end
        nil
      end

      def puts_error(*args)
        puts(__outline__("ERROR", args))
      end

      def puts_info(*args)
        puts(__outline__("INFO", args))
      end

      def puts_once(*ids, message)
        id = ids.to_s
        return nil if @once.key?(id)
        @once[id] = id
        unless __capturing__?
          if $orvik && $orvik.respond_to?(:notify!)
            $orvik.notify!("Open the Velmora Console by pressing [`] [~] [²] [^] [º] or [§]. [Message ID: #{id}].")
          end
        end
        write_to_log_and_puts("", message.to_s.strip, "", "[Message ID: #{id}]", "")
      end

      def puts_once_info(*ids, message)
        id = ids.to_s
        return nil if @once.key?(id)
        @once[id] = id
        puts_info(message)
      end

      def join_lines(args)
        return "" if args.nil?
        return args if args.is_a?(String)
        return "" if args.empty?
        return args[0].to_s if args.length == 1
        args.map(&:to_s).join("\n")
      end

      def dynamic_block
        "#+BEGIN:\n#{join_lines(yield)}\n#+END:\n\n"
      end

      def headline(name)
        body = join_lines(yield)
        "* #{name}\n" + body.each_line.map { |line| "  #{line}" }.join
      end

      def reset
        @once = {}
        nil
      end

      def __outline__(word, args)
        title = args[0].to_s
        rest = args[1..-1] || []
        additional = join_lines(rest)
        if !title.include?("\n") && additional.include?("\n")
          headline("#{word}: #{title}") { dynamic_block { additional } }
        elsif title.include?("\n")
          headline("#{word}: ") { dynamic_block { title } }
        else
          "* #{word}: #{title} #{rest.empty? ? '' : rest.to_s}".strip
        end
      end

      def __production__
        $orvik && $orvik.respond_to?(:production) && $orvik.production
      end

      # Recordings and replays run without the console's nudges.
      def __capturing__?
        return false unless $orvik && $orvik.respond_to?(:cli_arguments)
        cli = $orvik.cli_arguments
        cli.key?(:replay) || cli.key?(:record)
      rescue StandardError
        false
      end
    end
  end
end

# Every object can log: the outline blocks, once-only messages, the engine's levels and
# colours.
class Object
  def log(*args)
    Orvik::Log.puts(*args)
  end

  def log_print(*args)
    Orvik::Log.print(*args)
  end

  def log_important(*args)
    Orvik::Log.puts_important(*args)
  end

  def log_spam(str, subsystem = nil)
    $orvik.__log__(subsystem, 0, str) if $orvik
  end

  def log_debug(str, subsystem = nil)
    $orvik.__log__(subsystem, 1, str) if $orvik
  end

  def log_warn(str, subsystem = nil)
    $orvik.__log__(subsystem, 3, str) if $orvik
  end

  def log_unfiltered(str, subsystem = nil)
    $orvik.__log__(subsystem, 2147483646, str) if $orvik
  end

  def log_info(*args)
    Orvik::Log.puts_info(*args)
  end

  def log_error(*args)
    Orvik::Log.puts_error(*args)
  end

  def log_once(*ids, message)
    Orvik::Log.puts_once(*ids, message)
  end

  def log_once_info(*ids, message)
    Orvik::Log.puts_once_info(*ids, message)
  end

  def log_with_color(xterm_escape_code, *args)
    log_print(xterm_escape_code)
    log(*args)
  ensure
    log_reset_color
  end

  def log_reset_color
    log_print(XTERM_COLOR[:reset])
  end

  XTERM_COLOR.each_key do |colour|
    next if colour == :reset
    define_method(:"log_#{colour}") do |*args|
      log_with_color(XTERM_COLOR[colour], *args)
    end
  end
end
