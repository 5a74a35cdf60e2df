module Orvik
  # Where the console's typed commands run. Every local variable a command assigns is kept
  # in `locals` and defined again at the start of the next command, so `x = 5` followed by
  # `x * 2` answers 10; `_` holds the last command's value.
  module ConsoleEvaluator
    class << self
      def locals
        @locals ||= {}
      end

      def evaluate(cmd)
        instance_eval(__source__(cmd))
      end

      # The value of an expression with the kept locals in scope, for completion: nothing
      # the expression assigns is kept, and `_` is left alone.
      def peek(expression)
        instance_eval(__preamble__ + expression.to_s)
      end

      def args
        $args
      end

      def orvik
        $orvik
      end

      def state
        $state
      end

      def wizards
        $wizards
      end

      def docs(*words, &block)
        Kernel.docs(*words, &block)
      end

      def docs_search(words = nil, &block)
        Kernel.docs_search(words, &block)
      end

      def search(words = nil, &block)
        docs_search(words, &block)
      end

      def export_docs!(*words, &block)
        Kernel.export_docs!(*words, &block)
      end

      private

      # Only names that can be locals are defined again: a key put into `locals` by hand
      # that is not an identifier would otherwise break every later command.
      def __preamble__
        names = locals.keys.map(&:to_s).select { |name| __local_name__?(name) }
        lines = names.map { |name| "#{name} = locals[:#{name}]" }
        lines.join("\n") + "\n\nlocals[:args] ||= $args\nlocals[:orvik]  ||= $orvik\n\n"
      end

      LOCAL_START = ("a".."z").to_a + ["_"]
      LOCAL_REST = LOCAL_START + ("A".."Z").to_a + ("0".."9").to_a

      def __local_name__?(name)
        !name.empty? && LOCAL_START.include?(name[0]) && name.each_char.all? { |c| LOCAL_REST.include?(c) }
      end

      def __source__(cmd)
        __preamble__ +
          "begin\n" \
          "  _ = begin\n" \
          "    #{cmd}\n" \
          "  end\n" \
          "ensure\n" \
          "  local_variables.each do |name|\n" \
          "    locals[name] = eval(name.to_s)\n" \
          "  end\n" \
          "end\n"
      end
    end
  end
end
