module Orvik
  # Assertions handed to every test method as its second argument. Each passing
  # assertion answers nil; a failing one raises with a text that shows both values.
  class Assert
    attr_accessor :assertion_performed

    def ok!
      @assertion_performed = true
      true
    end

    def true!(value, message = nil)
      @assertion_performed = true
      raise "#{value} was not truthy.\n#{message}" unless value
      nil
    end

    def false!(value, message = nil)
      @assertion_performed = true
      raise "#{value} was not falsey.\n#{message}" if value
      nil
    end

    def equal!(actual, expected, message = nil)
      @assertion_performed = true
      if actual != expected
        raise "actual:\n#{__shown__(actual)}\n\ndid not equal\n\nexpected:\n#{expected}\n#{message}"
      end
      nil
    end

    def not_equal!(actual, expected, message = nil)
      @assertion_performed = true
      if actual == expected
        raise "actual:\n#{__shown__(actual)}\n\nequaled\n\nexpected:\n#{expected}\n#{message}"
      end
      nil
    end

    def nil!(value, message = nil)
      @assertion_performed = true
      raise "#{value} was supposed to be nil, but wasn't.\n#{message}" unless value.nil?
      nil
    end

    private

    def __shown__(value)
      "#{value}#{value.nil? ? ' (nil) ' : ' '}".strip
    end
  end
end
