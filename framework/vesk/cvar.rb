module Orvik
  # A configuration variable as Ruby sees it. It holds no value of its own: every read and
  # write goes to the engine's registry, so the engine's lock rules apply.
  class Cvar
    attr_reader :name, :description, :type

    def initialize(name, description, type)
      @name = name
      @description = description
      @type = type
    end

    def value
      __ffi_misc__.cvar_get(@name)
    end

    def value=(val)
      __ffi_misc__.cvar_set(@name, val.to_s)
    end

    def locked
      __ffi_misc__.cvar_islocked(@name)
    end

    def inspect
      "#<Orvik::Cvar #{@name} (#{@type})>"
    end

    def to_s
      inspect
    end

    private

    def __ffi_misc__
      $orvik ? $orvik.ffi_misc : (@ffi_misc ||= FFI::Misc.new)
    end
  end
end

OrvikCvar = Orvik::Cvar
