# Nil tolerance: right after an entity property read answers nil or false, that value
# answers undefined methods for a while by turning the property into an entity on
# demand, so that `args.state.player.x = 10` works on a fresh state. One property is
# armed at a time; calls are counted per method name in the entity's thrash counter,
# with a warning at the fourth and an error after the fifth.
module NilClassFalseClass
  @assigned = false

  class << self
    attr_reader :hash, :name, :counter

    # Tolerance lasts until the end of the frame it was armed in, even when nothing
    # disarms it explicitly: a nil met in a later frame has nothing to do with that read.
    def assigned
      @assigned && @armed_at == Kernel.global_tick_count
    end

    def arm(hash, name, counter)
      @assigned = true
      @armed_at = Kernel.global_tick_count
      @hash = hash
      @name = name
      @counter = counter
    end

    def disarm
      @assigned = false
      @armed_at = nil
      @hash = nil
      @name = nil
      @counter = nil
    end
  end

  def assign_method_missing(hash, name, thrash_counter)
    NilClassFalseClass.arm(hash, name, thrash_counter)
    self
  end

  def unassign_method_missing
    NilClassFalseClass.disarm
    self
  end

  def __check_thrash__!(m, args, hash, name, counter)
    counter[m] ||= 0
    counter[m] += 1 unless m == :[] || m == :[]=
    count = counter[m]
    if count == 4
      stack = caller.map { |frame| "** #{frame}" }.join("\n")
      text = if hash[name].nil?
               "* WARNING: Method invocation on a nil value detected.\n" \
               "The method #{m} with args #{args} was invoked on #{name} within args.state, but #{name} has a\n" \
               "value of nil (the invocation of #{m} was suppressed). Consider setting\n" \
               "a default value for #{name} to avoid null reference exceptions later on.\"\n\n#{stack}\n"
             else
               location = (caller[0] || "").split(":in")[0]
               "* WARNING: Method invocation on a nil value detected.\n" \
               "The method #{m} with args #{args} was invoked at #{location}, but the local variable has a\n" \
               "value of nil (the invocation of #{m} was suppressed). Consider setting\n" \
               "a default value for the local variable to avoid null reference exceptions later on.\"\n\n#{stack}\n"
             end
      Kernel.__framework_log__(:puts, text)
    elsif count > 5
      NilClassFalseClass.disarm
      raise "* ERROR:\n" \
            "The method #{m} was invoked on #{name} within args.state, but #{name} has\n" \
            "a value of nil. The temporary coersion of this nil value, has reached it's\n" \
            "invocation limit.\n" \
            "\n" \
            "Here are the details:\n" \
            "\n" \
            "#{hash}\n" \
            "\n" \
            "member: [#{m}]\n" \
            "attribute: [#{name}].\n" \
            "\n" \
            "Set a default value for this property.\n" \
            "\n"
    end
    nil
  end

  def method_missing(m, *args, &block)
    unless NilClassFalseClass.assigned
      return NIL.new(self).raise_method_missing_better_error(m, *args, &block)
    end

    hash = NilClassFalseClass.hash
    name = NilClassFalseClass.name
    counter = NilClassFalseClass.counter

    if args.length >= 2
      NilClassFalseClass.disarm
      raise "* ERROR:\nUndefined method for #{self.class}. Method: #{m}.\n\n"
    end

    __check_thrash__!(m, args, hash, name, counter)
    NilClassFalseClass.disarm

    if m.to_s.delete("=") == name.to_s
      hash[name] = args[0]
      return args[0]
    end

    if m == :[] && !hash[name] && !args[0].is_a?(Symbol)
      Kernel.__framework_log__(:puts, NilClassFalseClass.__ambiguous_indexer_text__(name, args))
      return NIL.new(self).raise_method_missing_better_error(m, *args, &block)
    end

    hash[name] ||= Orvik::OpenEntity.new(name)
    Kernel.__dispatch__(hash[name], m, *args, &block)
  end

  def __supports_ivars__?
    false
  end

  def self.__ambiguous_indexer_text__(name, args)
    "* ERROR: Ambiguous indexor invocation.\n" \
    "I can't initialize ~:#{name}~ with a default value on your behalf because I don't know if\n" \
    "the property is meant to represent an ~Array~ or a ~Hash~. Please initialize ~.:#{name}~\n" \
    "with a default value.\n" \
    "\n" \
    "The indexor function\n" \
    "  :[]\n" \
    "with argument(s)\n" \
    "  #{args.join(', ')}\n" \
    "was invoked on an Entity with an uninitialized property named\n" \
    "  ~.#{name}~\n" \
    "** EXAMPLE:\n" \
    "#+begin_src\n" \
    "  # example initialization to an ~Array~\n" \
    "  args.state.[...].#{name} ||= []\n" \
    "\n" \
    "  # example initialization to a ~Hash~\n" \
    "  args.state.[...].#{name} ||= {}\n" \
    "\n" \
    "  # example initialization to a ~Entity~\n" \
    "  args.state.[...].#{name} ||= args.state.new_entity(:#{name})\n" \
    "#+end_src\n"
  end
end

class NilClass
  include NilClassFalseClass
end

class FalseClass
  include NilClassFalseClass
end
