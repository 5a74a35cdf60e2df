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

    # Framework messages go through Orvik::Log when it is loaded; without it they go to
    # the runtime's log, and before the runtime exists they are printed, so that they
    # are never lost.
    def __framework_log__(kind, *args)
      log = Object.const_defined?(:Orvik) && Orvik.const_defined?(:Log) ? Orvik::Log : nil
      if log && log.respond_to?(kind)
        log.send(kind, *args)
      elsif $orvik && $orvik.respond_to?(:log_info)
        text = args.last.to_s
        kind == :puts_error ? $orvik.log_error(text) : $orvik.log_info(text)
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

# The puts family: once the runtime exists, printed text goes to the engine log (and,
# outside production builds, to logs/puts.txt) so that it shows in the console too.
module Kernel
  alias_method :original_puts, :puts unless method_defined?(:original_puts)

  def puts(*args)
    Kernel.__puts__(args, $puts_with_caller ? caller[0..2] : nil) { original_puts(*args) }
  end

  # Kernel.puts is the same as the instance method, so that framework code calling it
  # explicitly also reaches the log.
  class << self
    alias_method :__original_module_puts__, :puts unless method_defined?(:__original_module_puts__)
  end

  def self.puts(*args)
    Kernel.__puts__(args, $puts_with_caller ? caller[0..2] : nil) { Kernel.__original_module_puts__(*args) }
  end

  def self.__puts__(args, caller_lines)
    runtime = $orvik
    if runtime && runtime.respond_to?(:log_info)
      production = runtime.respond_to?(:production) && runtime.production
      if !production
        text = args.join("\n") + "\n"
        if Orvik.const_defined?(:LogFiles)
          Orvik::LogFiles.append("logs/puts.txt", text)
        elsif runtime.respond_to?(:append_file_root)
          begin
            runtime.append_file_root("logs/puts.txt", text)
          rescue StandardError
            nil
          end
        end
      end
      suffix = caller_lines ? " (#{caller_lines.join(', ')})" : ""
      args.each { |arg| runtime.log_info("#{arg}#{suffix}") }
    else
      yield
    end
    if $trace_enabled
      $trace_puts ||= []
      indent = " " * (8 * ($trace_call_depth || 0))
      $trace_puts << "\n" + args.map { |arg| "#{indent}#{arg}" }.join("\n")
    end
    nil
  end

  def putz(*args)
    puts(*args)
  end

  def puts6(*args)
    puts(*args) if Kernel.tick_count >= 0 && Kernel.tick_count % 6 == 0
  end

  def puts60(*args)
    puts(*args) if Kernel.tick_count >= 0 && Kernel.tick_count % 60 == 0
  end

  def puts600(*args)
    puts(*args) if Kernel.tick_count >= 0 && Kernel.tick_count % 600 == 0
  end

  def putz6(*args)
    puts6(*args)
  end

  def putz60(*args)
    puts60(*args)
  end

  def putz600(*args)
    puts600(*args)
  end

  def add_caller_to_puts!
    $puts_with_caller = true
  end

  def remove_caller_from_puts!
    $puts_with_caller = false
  end
end

# Built-in documentation: every class or module of the framework may answer texts
# through class methods named docs_<topic>; these functions list, search and export them.
module Kernel
  DOCS_FUNCTIONS = [:docs_search, :docs_classes].freeze

  class << self
    def __docs_owners__
      owners = []
      candidates = [Object, Kernel, Numeric, Integer, Float, String, Symbol, Hash, Array]
      if Object.const_defined?(:Orvik)
        Orvik.constants.each do |name|
          value = Orvik.const_get(name)
          candidates << value if value.is_a?(Module)
        end
      end
      candidates.each do |owner|
        # Forwarders of the documentation functions (the console's docs_search) are no
        # topics: reading them as texts would search from inside the search.
        topics = owner.singleton_methods.select do |m|
          m.to_s.start_with?("docs_") && !DOCS_FUNCTIONS.include?(m)
        end
        owners << [owner, topics.sort] unless topics.empty?
      end
      owners
    end

    def __docs_texts__
      texts = []
      __docs_owners__.each do |owner, topics|
        topics.each { |topic| texts << [owner, topic, owner.send(topic).to_s] }
      end
      texts
    end
  end

  def docs(*_args)
    owners = Kernel.__docs_owners__
    listing = owners.map { |owner, topics| "** #{owner.name}\n" + topics.map { |t| "- ~#{owner.name}.#{t}~" }.join("\n") }
    "* DOCS:\n" \
    "Documentation texts are class methods whose names begin with ~docs_~.\n" \
    "Search them with ~docs_search \"word\"~, list them with ~docs_classes~, and write\n" \
    "them all to =docs/docs.txt= with ~export_docs!~.\n" +
      (listing.empty? ? "No documentation texts are loaded.\n" : listing.join("\n") + "\n")
  end

  def docs_classes(*_args)
    Kernel.__docs_owners__.map { |owner, _| owner.name }
  end

  def docs_search(term = nil, *_args)
    word = term.to_s.downcase
    found = Kernel.__docs_texts__.select do |owner, topic, text|
      word.empty? || topic.to_s.downcase.include?(word) || text.downcase.include?(word)
    end
    return "* DOCS SEARCH: nothing found for \"#{term}\".\n" if found.empty?
    "* DOCS SEARCH: \"#{term}\"\n" + found.map { |owner, topic, _| "** ~#{owner.name}.#{topic}~" }.join("\n") + "\n"
  end

  def export_docs!(*_args)
    text = Kernel.__docs_texts__.map { |owner, topic, body| "* #{owner.name}.#{topic}\n#{body.strip}\n" }.join("\n")
    unless $orvik && $orvik.respond_to?(:write_file_root)
      raise "* ERROR:\nexport_docs! writes through the runtime, which is not running.\n\n"
    end
    $orvik.write_file_root("docs/docs.txt", text)
    "docs/docs.txt"
  end
end
