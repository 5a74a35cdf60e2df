# Marks the classes whose values are stored and shown as they are: serialisation keeps
# them verbatim, output collections skip them, and missing-method errors use a short form.
module ValueType
end

module Orvik
end

# Metadata attached to objects by identity; the table only grows.
module ObjectMetadata
  @table = {}

  class << self
    def with_meta(o, meta_value)
      key = o.metadata_object_id
      if @table.key?(key) && @table[key] != meta_value
        Kernel.__framework_log__(:puts_important,
                                 "WARNING:\n" \
                                 "Object:\n#{o}\n\n" \
                                 "Current Metadata:\n#{@table[key]}\n\n" \
                                 "New Metadata:\n#{meta_value}\n\n" \
                                 "The object (details above) already has metadata associated with it and will be over written.\n\n")
      end
      @table[key] = meta_value
      o
    end

    def meta(o)
      @table[o.metadata_object_id]
    end

    def meta!(o)
      key = o.metadata_object_id
      return @table[key] if @table.key?(key)
      raise "* ERROR:\n" \
            "No metadata found for #{o} of type #{o.class}. Did the reference change?\n" \
            "** BACKTRACE:\n" + caller.join("\n")
    end

    def __meta__
      @table
    end
  end
end

class Exception
  def __backtrace_to_org__
    trace = backtrace
    return "" if trace.nil? || trace.empty?
    ("** Backtrace:\n" + trace.map { |frame| "*** #{frame}" }.join("\n")).strip
  end
end

class Object
  # Names declared through attr_accessor / attr, in order, without duplicates.
  def self.attr_accessor(*vars)
    @__attributes__ ||= []
    vars.each do |v|
      name = v.to_sym
      @__attributes__ << name unless @__attributes__.include?(name)
    end
    super
  end

  def self.attr(*vars)
    attr_accessor(*vars)
  end

  def self.attributes
    @__attributes__ || []
  end

  def self.attr_sprite
    include AttrSprite unless include?(AttrSprite)
  end

  def self.attr_rect
    include AttrRect unless include?(AttrRect)
  end

  def self.attr_orvik
    include AttrOrvik unless include?(AttrOrvik)
  end

  def self.attr_line
    include AttrLine unless include?(AttrLine)
  end

  def attr_sprite
    self.class.attr_sprite
  end

  def attr_rect
    self.class.attr_rect
  end

  def attr_orvik
    self.class.attr_orvik
  end

  def attr_line
    self.class.attr_line
  end

  def fn
    Orvik::Fn
  end

  def or(other)
    self || other
  end

  def and(other)
    self && other
  end

  def numeric_or_default(default = 0)
    is_a?(Numeric) ? self : default
  end

  def f_or_default(default = 0)
    is_a?(Numeric) ? to_f : default
  end

  def i_or_default(default = 0)
    is_a?(Numeric) ? to_i : default
  end

  def s_or_default(default = "")
    self ? to_s : default
  end

  FAST_RAND_TABLE = (0..100).map { |i| i / 100.0 }

  def fast_rand
    return rand unless self
    FAST_RAND_TABLE.shuffle!
    FAST_RAND_TABLE[0]
  end

  def let
    unless block_given?
      raise "* ERROR: Object#let needs a block. Here's an example of how to use let:\n" \
            "#+begin_src\n" \
            "  total = [1, 2, 3].let { |numbers| numbers.first + numbers.last }\n" \
            "#+end_src\n"
    end
    yield self
  end

  def ivar(m)
    instance_variable_get("@#{m}")
  end

  def ivar!(m, v)
    instance_variable_set("@#{m}", v)
  end

  def associate(hash = nil)
    to_hash.merge(hash)
  end

  def into(other)
    other << self
  end

  def hmap(opts = {})
    opts
  end

  def pretty_format(o)
    Orvik::Fn.pretty_format(o)
  end

  def pretty_print(o)
    Orvik::Fn.pretty_print(o)
  end

  def serialize
    Object.__serialization_help_once__(self.class)
    nil
  end

  alias_method :__interpreter_inspect__, :inspect
  alias_method :__interpreter_to_s__, :to_s

  def inspect
    Object.__serialization_help_once__(self.class)
    __interpreter_inspect__
  end

  def to_s
    klass = self.class
    unless Object.__to_s_reported__[klass]
      Object.__to_s_reported__[klass] = true
      Kernel.__framework_log__(:puts_info,
                               "The .to_s function for type [#{klass}] probably doesn't look too helpful. " \
                               "Trying calling the .help function or .docs function. " +
                               Object.__serialization_help_text__(klass))
    end
    __interpreter_to_s__
  end

  def self.__to_s_reported__
    @__to_s_reported__ ||= {}
  end

  def self.__serialization_help_text__(klass)
    if Orvik.const_defined?(:Help) && Orvik::Help.respond_to?(:serialization_implementation_help)
      Orvik::Help.serialization_implementation_help(klass)
    else
      "* WARNING: #{klass} does not support serialization. Returning nil.\n"
    end
  end

  # Classes of the game (outside Orvik) are told once how to make themselves saveable.
  def self.__serialization_help_once__(klass)
    name = klass.name.to_s
    return if name.include?("Orvik::") || name.start_with?("Orvik")
    @__serialization_reported__ ||= {}
    return if @__serialization_reported__[klass]
    @__serialization_reported__[klass] = true
    Kernel.__framework_log__(:puts_once, :serialization_help, name.to_sym,
                             Object.__serialization_help_text__(klass))
  end

  def help
    klass = self.class
    if klass == Object
      "\nType $orvik.help into the console.\n"
    else
      "\nCustomized help is not available for type [#{klass}]. But, here are a list of methods that are available to invoke:\n\n" +
        autocomplete_methods.map { |m| m.to_s }.join("\n") +
        "\n\nIf the methods above don't provide you what you need, you should contact Velmora about fleshing this out a bit more.\n"
    end
  end

  # Interpreter and framework object-level methods that completion and help leave out.
  OBJECT_METHODS_HIDDEN = [
    :!, :!=, :!~, :<=>, :==, :===, :=~, :__id__, :__send__, :class, :clone, :define_singleton_method,
    :display, :dup, :enum_for, :eql?, :equal?, :extend, :freeze, :frozen?, :hash, :inspect,
    :instance_eval, :instance_exec, :instance_of?, :instance_variable_defined?, :instance_variable_get,
    :instance_variable_set, :instance_variables, :is_a?, :itself, :kind_of?, :method, :methods, :nil?,
    :object_id, :public_method, :public_send, :respond_to?, :send, :singleton_class,
    :singleton_method, :singleton_methods, :tap, :then, :to_enum, :to_s, :yield_self,
    :private_methods, :protected_methods, :public_methods, :remove_instance_variable,
    :instance_variables, :puts, :print, :p, :raise, :caller, :loop, :lambda, :proc, :rand, :srand,
    :sprintf, :format, :gets, :sleep, :block_given?, :iterator?, :local_variables, :global_variables,
    :attr_sprite, :attr_rect, :attr_orvik, :attr_line, :fn, :or, :and, :numeric_or_default,
    :f_or_default, :i_or_default, :s_or_default, :fast_rand, :let, :ivar, :ivar!, :associate, :into,
    :hmap, :pretty_format, :pretty_print, :serialize, :help, :autocomplete_methods, :primitive_marker,
    :id, :metadata_object_id, :trace!, :repl, :repl_silent, :xrepl, :comment, :require, :purge_class,
    :raise_immediately, :raise_with_caller, :raise_error_with_kind_of_okay_message,
    :raise_method_missing_better_error, :better_instance_information, :better_class_hierarchy_information,
    :method_missing, :method_missing_core, :putz, :puts6, :puts60, :puts600, :putz6, :putz60, :putz600,
    :add_caller_to_puts!, :remove_caller_from_puts!, :docs, :docs_search, :docs_classes, :export_docs!,
    :log, :log_info, :log_error, :log_important, :log_once, :log_once_info, :log_spam, :log_debug,
    :log_warn, :log_unfiltered, :tick_count, :global_tick_count, :const_defined?, :respond_to_missing?,
    :initialize_copy, :instance_variable_names
  ].freeze

  def __object_methods__
    OBJECT_METHODS_HIDDEN
  end

  def autocomplete_methods
    own = methods - Object.instance_methods - OBJECT_METHODS_HIDDEN
    own.reject { |m| m.to_s.start_with?("__") }.sort
  end

  def __custom_object_methods__
    (methods - __object_methods__).reject { |m| m.to_s.start_with?("__") }.sort - Object.instance_methods
  end

  def primitive_marker
    nil
  end

  def id
    nil
  end

  def metadata_object_id
    object_id
  end

  def __supports_ivars__?
    true
  end

  NOISY_FRAMEWORK_FILES = ["object.rb", "layout.rb", "layout_juiced.rb", "vesk.rb"].freeze

  def __caller_without_noise__
    caller.reject { |frame| NOISY_FRAMEWORK_FILES.any? { |f| frame.include?(f) } }
  end

  def trace!(instance = nil)
    Orvik::Trace.trace!(instance || self)
  end

  # The container a repl block is evaluated in: a clean object that knows `assert` and `args`.
  class ReplDefinitions
    attr_accessor :assert, :args
  end

  def repl(&block)
    result = repl_silent(&block)
    console = $orvik && $orvik.respond_to?(:console) ? $orvik.console : nil
    console.set_command("$orvik.console.close", :repl_rb) if console && console.respond_to?(:set_command)
    result
  end

  def repl_silent(&block)
    return nil unless block
    container = ReplDefinitions.new
    container.assert = Orvik.const_defined?(:Assert) ? Orvik::Assert.new : nil
    container.args = $orvik && $orvik.respond_to?(:args) ? $orvik.args : nil
    container.instance_eval(&block)
  end

  def xrepl(*_args)
    nil
  end

  def comment(*_args)
    nil
  end

  def require(file)
    unless $orvik && $orvik.respond_to?(:require)
      raise "* ERROR:\nrequire of #{file} needs the runtime, which is not running.\n\n"
    end
    $orvik.require(file)
  end

  def purge_class(symbol)
    unless symbol.is_a?(Symbol) || symbol.is_a?(String)
      raise "* ERROR:\nPurge class requires a symbol.\n\n"
    end
    name = symbol.to_sym
    Object.send(:remove_const, name) if Object.const_defined?(name)
    nil
  end

  def raise_immediately(e, m, args)
    Kernel.print(e.message.to_s, "\n")
    raise e.class, "#{e.message}\n" \
                   "** value: #{self}\n" \
                   "** type: #{self.class}\n" \
                   "** method: :#{m}\n" \
                   "** args: #{args}\n" \
                   "** docs: $orvik.docs.#{m}\n"
  end

  def raise_with_caller(e, inner_exception = nil)
    if inner_exception
      Kernel.__framework_log__(:puts_error, "#{inner_exception.class}: #{inner_exception.message}",
                               inner_exception.__backtrace_to_org__)
    end
    raise e
  end

  def method_missing(name, *args, &block)
    method_missing_core(name, *args, &block)
  end

  def method_missing_core(name, *args, &block)
    text = name.to_s

    normalised = if text == "doc"
                   "docs"
                 elsif text == "doc_search"
                   "docs_search"
                 else
                   text.gsub("doc_", "docs_")
                 end
    if normalised == "docs" || normalised.include?("docs_")
      target = normalised.to_sym
      if normalised != text || respond_to?(target)
        return send(target, *args, &block) if respond_to?(target)
      end
      return self.class.send(target, *args, &block) if self.class.respond_to?(target)
      raise "* ERROR:\nUnable to find documentation named #{text} on either the instance #{self} or the class #{self.class.name}.\n\n"
    end

    if name == :* && args.length >= 1 && args[0].is_a?(Enumerable)
      raise "* ERROR:\n" \
            "You attempted to do multiplication on #{self.class}. This construct\n" \
            "doesn't support multiplication. What's interesting is the\n" \
            "arguments sent is Enumerable... which implies that you probably\n" \
            "ment to send \"spat args\", but are missing a comma. Look for a\n" \
            "splat operator next to the following instance:\n" \
            "#{self} #{self.class}.\n\n"
    end

    if self.class == Object
      __fill_console_with_source_search__(text)
      if name == :args
        raise "* ERROR:\nUndefined method args for #{self}. Did you forget to pass in args as a parameter?\n\n"
      end
      raise "* ERROR:\nUndefined method #{text} for #{self}.\n\n"
    end

    raise_method_missing_better_error(name, *args, &block)
  end

  def raise_method_missing_better_error(name, *args, &block)
    message = nil
    begin
      message = __method_missing_message__(name, args)
    rescue Exception => e
      raise_error_with_kind_of_okay_message(e, name, args)
    end
    raise message
  end

  def raise_error_with_kind_of_okay_message(e, name, args)
    text = nil
    begin
      text = "* ERROR:\n" \
             "** method_missing: #{name}\n" \
             "** instance:       #{self}\n" \
             "** on class:       #{self.class}\n" \
             "** with modules:   #{self.class.included_modules}\n" \
             "** with values:    #{self}\n" \
             "** given args:     #{args}\n" \
             "** exception:      #{e}\n" \
             "** backtrace:\n" + (e.backtrace || []).join("\n") + "\n"
    rescue Exception
      text = "#{e}, #{name}, #{args}"
    end
    raise e.class, text
  end

  # The exception report of the tick path. The runtime logs and exports the text it
  # answers, so this only builds it.
  def __pretty_print_exception__(e, inner_exception = nil)
    message = e.to_s
    backtrace = e.respond_to?(:__backtrace_to_org__) ? e.__backtrace_to_org__ : ""
    runtime = $orvik
    receiver_is_runtime = (runtime && equal?(runtime)) || equal?(Orvik)

    if message.include?("uninitialized constant") && __reload_pending__?(runtime)
      return "* RELOAD EXCEPTION: ~require~ order might not be valid.\n" \
             "~require~ loads files asynchronously: a file that uses a constant may run before the file\n" \
             "that defines it has finished loading. Keep only ~require~ lines in =app/main.rb= and put\n" \
             "the ~tick~ method in a file that is required last.\n" \
             "* EXCEPTION: #{message}\n" \
             "** NOTE: The exception above may disappear once every required file has loaded.\n" \
             "#{backtrace}"
    end

    if inner_exception
      return "* EXCEPTION:\n#{message}\n* INNER EXCEPTION: #{inner_exception}\n#{self.class}\n#{backtrace}"
    end

    if runtime && runtime.respond_to?(:last_reset_global_at)
      reset_at = runtime.last_reset_global_at
      if reset_at && reset_at >= 0 && Kernel.global_tick_count - reset_at <= 2
        reset_trace = (runtime.last_reset_caller || []).map { |frame| "*** #{frame}" }.join("\n")
        return "* EXCEPTION POSSIBLY CAUSED BY CALLING ~orvik.reset~: maybe use ~$orvik.reset_next_tick~ instead.\n" \
               "A reset inside ~tick~ empties the game's state while the rest of ~tick~ still runs.\n" \
               "* EXCEPTION THROWN:\n#{message}\n#{backtrace}\n" \
               "** Backtrace of the reset call:\n#{reset_trace}"
      end
    end

    if $trace_enabled && Orvik.const_defined?(:Trace) && Orvik::Trace.respond_to?(:call_stack)
      calls = Orvik::Trace.call_stack.map { |c| "*** #{c}" }.join("\n")
      method = Orvik::Trace.respond_to?(:last_method) ? Orvik::Trace.last_method : ""
      return "* ERROR:\n#{message}\n** Method: #{method}\n** Call Stack:\n#{calls}"
    end

    if receiver_is_runtime && !message.include?("\n")
      return "* EXCEPTION: #{message}\n#{backtrace}"
    end

    receiver_line = receiver_is_runtime ? "" : "#{self.class}\n"
    "* EXCEPTION:\n#{message}\n#{receiver_line}\n#{backtrace}"
  end

  def better_class_hierarchy_information
    return [NilClass] if equal?(NIL)
    return [Kernel] if equal?(Kernel)
    chain = if is_a?(Module)
              [self] + ancestors
            else
              single = begin
                         singleton_class
                       rescue Exception
                         nil
                       end
              single ? [single] + single.ancestors : self.class.ancestors
            end
    kept = chain.reject do |entry|
      entry_name = entry.name
      entry_name.nil? ||
        ["Orvik::", "Deprecated", "Kernel", "Object", "BasicObject"].any? { |w| entry_name.include?(w) }
    end
    ([self.class] + kept).uniq
  end

  def better_instance_information
    __interpreter_inspect__
  end

  private

  def __reload_pending__?(runtime)
    return false unless runtime && runtime.respond_to?(:reload_history_pending)
    pending = runtime.reload_history_pending
    pending.respond_to?(:empty?) ? !pending.empty? : !!pending
  rescue Exception
    false
  end

  def __fill_console_with_source_search__(text)
    return unless $orvik && $orvik.respond_to?(:console)
    console = $orvik.console
    return unless console && console.respond_to?(:set_command_silent)
    command = "$orvik.grep_source [\".#{text}\", '']"
    console.set_command_silent(command.split(" ").reject(&:empty?).join(" "))
  rescue Exception
    nil
  end

  def __method_missing_message__(name, args)
    suggestions = ""
    if $orvik && $orvik.respond_to?(:grep_did_you_mean)
      found = $orvik.grep_did_you_mean(self, name, "*** ").to_s
      suggestions = "** Did you mean?\n" + found unless found.strip.empty?
    end
    class_name = __class_name_for_errors__
    value_text = __inspect_for_errors__
    message = if is_a?(ValueType)
                "* ERROR - :#{name} method missing on ~#{class_name}~.\n" \
                "The method\n" \
                "  :#{name}\n" \
                "with args\n" \
                "  #{args}\n" \
                "doesn't exist on #{value_text}.\n" \
                "\n" \
                "#{suggestions}\n"
              else
                "* ERROR - :#{name} method missing on ~#{class_name}~.\n" \
                "The method named\n" \
                "  :#{name}\n" \
                "with args\n" \
                "  #{args}\n" \
                "doesn't exist on\n" \
                "  #{better_class_hierarchy_information}.\n" \
                "#+begin_src ~#{class_name}#inspect~\n" \
                "#{value_text}\n" \
                "#+end_src ~#{class_name}#inspect~ for :#{name} method missing on ~#{class_name}~\n" \
                "\n" \
                "#{suggestions}\n"
              end
    message = message.sub("with args\n  []\n", "") if args.empty?
    message.strip
  end

  def __class_name_for_errors__
    self.class.name
  end

  def __inspect_for_errors__
    inspect
  end
end

# Stands in for nil and false when a missing method is reported on them, so that the
# error names NilClass (or FalseClass) and shows the value itself.
class NIL
  attr_reader :value

  def initialize(value = nil)
    @value = value
  end

  def better_class_hierarchy_information
    [@value.class]
  end

  def inspect
    @value.inspect
  end

  def to_s
    @value.to_s
  end

  private

  def __class_name_for_errors__
    @value.class.name
  end

  def __inspect_for_errors__
    @value.inspect
  end
end
