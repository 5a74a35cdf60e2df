module Orvik
  # Null-safe folds and small array helpers. nil and false arguments are skipped, a
  # nested Array flattens the whole argument list, and NaN, infinity or a division by
  # zero answer nil instead of raising.
  module Fn
    class << self
      def add(*nums)
        __fold__(:add, nums, 0) { |acc, n| acc + n }
      end

      def sub(*nums)
        numbers = __numbers__(:sub, nums)
        return nil if numbers.nil?
        return nil if numbers.empty?
        return -numbers[0] if numbers.length == 1
        numbers[1..-1].inject(numbers[0]) { |acc, n| acc - n }
      end

      def mul(*nums)
        numbers = __numbers__(:mul, nums)
        return nil if numbers.nil?
        return 1 if numbers.empty?
        result = numbers[0]
        numbers[1..-1].each do |n|
          return 0 if n == 0
          result *= n
        end
        result
      end

      def div(*nums)
        __divide__(:div, nums) { |a, b| a / b }
      end

      def idiv(*nums)
        __divide__(:idiv, nums) { |a, b| a.idiv(b) }
      end

      def lt(*nums)
        __compare__(:lt, nums) { |prev, n| n < prev }
      end

      def lte(*nums)
        __compare__(:lte, nums) { |prev, n| n <= prev }
      end

      def gt(*nums)
        __compare__(:gt, nums) { |prev, n| n > prev }
      end

      def gte(*nums)
        __compare__(:gte, nums) { |prev, n| n >= prev }
      end

      def +(*nums)
        add(*nums)
      end

      def -(*nums)
        sub(*nums)
      end

      def *(*nums)
        mul(*nums)
      end

      def /(*nums)
        div(*nums)
      end

      def <(*nums)
        lt(*nums)
      end

      def <=(*nums)
        lte(*nums)
      end

      def >(*nums)
        gt(*nums)
      end

      def >=(*nums)
        gte(*nums)
      end

      def eq?(*vals)
        previous = nil
        vals.each_with_index do |value, i|
          if i > 0 && previous && value != previous
            return false
          end
          previous = value
        end
        true
      end

      # With one argument this is the module's own equality, so that the module can be
      # compared and looked up like any other object; with more it is eq?.
      def ==(*vals)
        return equal?(vals[0]) if vals.length == 1
        eq?(*vals)
      end

      def and(*vals)
        return true if vals.empty?
        vals.each { |v| return nil unless v }
        vals[-1]
      end

      def or(*vals)
        vals.each { |v| return v if v }
        nil
      end

      def eq_any?(o, *list)
        list.any? { |item| o == item }
      end

      def acopy(array)
        array ? array.dup : nil
      end

      def aget(array, index)
        return nil if array.nil? || index.nil?
        array[index]
      end

      def alength(array)
        array ? array.length : nil
      end

      def amap(array, &block)
        return nil unless array && block
        array.map(&block)
      end

      def apply(array, &block)
        return nil unless block
        block.call(*array)
      end

      def areduce(array, initial_value, &block)
        return initial_value unless array && block
        aggregate = initial_value
        array.each { |element| aggregate = block.call(element, aggregate) }
        aggregate
      end

      def array_hash(array)
        Hash[*array]
      end

      def gsub(string, *from_to_pairs)
        pairs = from_to_pairs.length > 0 && from_to_pairs[0].is_a?(Array) ? from_to_pairs : from_to_pairs.each_slice(2).to_a
        pairs.inject(string) { |text, (from, to)| text.gsub(from, to) }
      end

      def pretty_format(o)
        "\n" + FnPrettyFormat.new.render(o).strip
      end

      def pretty_print(o)
        Kernel.puts pretty_format(o)
        nil
      end

      def pretty_format_verbose(o)
        FnOutline.new.render(o)
      end

      def pretty_print_verbose(o)
        Kernel.puts pretty_format_verbose(o)
        Kernel.puts o.inspect
        o
      end

      private

      def __bad_number__?(n)
        n.is_a?(Float) && (n.nan? || n.infinite?)
      end

      # The numbers of a fold after skipping nil and false; nil when one of them is NaN
      # or infinite. A nested Array flattens the whole argument list.
      def __numbers__(_fn, nums)
        list = nums.any? { |n| n.is_a?(Array) } ? nums.flatten : nums
        result = []
        list.each do |n|
          next if n.nil? || n == false
          return nil if __bad_number__?(n)
          result << n
        end
        result
      end

      def __fold__(fn, nums, start)
        numbers = __numbers__(fn, nums)
        return nil if numbers.nil?
        numbers.inject(start) { |acc, n| yield(acc, n) }
      end

      def __divide__(fn, nums)
        numbers = __numbers__(fn, nums)
        return nil if numbers.nil?
        return 1 if numbers.empty?
        if numbers.length == 1
          return nil if numbers[0] == 0
          return yield(1, numbers[0])
        end
        result = numbers[0]
        numbers[1..-1].each do |n|
          return nil if n == 0
          result = yield(result, n)
        end
        result
      end

      def __compare__(fn, nums)
        numbers = __numbers__(fn, nums)
        return nil if numbers.nil? || numbers.empty?
        previous = numbers[0]
        numbers[1..-1].each do |n|
          return nil unless yield(previous, n)
          previous = n
        end
        previous
      end
    end

    # Compact rendering: nested containers line up under the text that opened them.
    class FnPrettyFormat
      def initialize
        @stack = []
      end

      def render(o)
        o = o.as_hash if o.is_a?(OpenEntity)
        if o.is_a?(Hash)
          render_hash(o)
        elsif o.is_a?(Array)
          render_array(o)
        else
          o.to_s
        end
      end

      private

      def indent
        " " * @stack.inject(0) { |sum, n| sum + n }
      end

      def render_hash(hash)
        @stack.push(1)
        pairs = []
        keys = hash.keys
        i = 0
        while i < keys.length
          k = keys[i]
          key_text = k.is_a?(Symbol) ? ":#{k}" : k.to_s
          prefix = i == 0 ? "" : indent
          pairs << "#{prefix}#{key_text} #{render_value(hash[k], key_text)}"
          i += 1
        end
        @stack.pop
        "{" + pairs.join("\n") + "}"
      end

      def render_value(v, key_text)
        v = v.as_hash if v.is_a?(OpenEntity)
        case v
        when String then "\"#{v}\""
        when Symbol then ":#{v}"
        when Hash, Array
          @stack.push(key_text.length + 1)
          text = render(v)
          @stack.pop
          text
        else v.to_s
        end
      end

      def render_array(array)
        @stack.push(1)
        parts = []
        i = 0
        while i < array.length
          v = array[i]
          parts << (v.is_a?(Hash) || v.is_a?(OpenEntity) ? render(v) : v.to_s)
          i += 1
        end
        text = "[" + parts.join("\n" + indent) + "]"
        @stack.pop
        text
      end
    end

    # Outline rendering: one heading per container, pair and entry, each with a property
    # drawer naming its path from the top object.
    class FnOutline
      def render(o)
        lines = []
        emit(build(o, 0, [], "self"), lines)
        lines.join("\n") + "\n"
      end

      private

      def build(o, level, path, path_text)
        if o.is_a?(OpenEntity)
          node(:entity, o.as_hash, level, path, path_text, true)
        elsif o.is_a?(Hash)
          node(:hash, o, level, path, path_text, false)
        elsif o.is_a?(Array)
          entries = []
          i = 0
          while i < o.length
            entries << { type: :array_entry, index: i, level: level + 1, path: path + [i],
                         path_text: "#{path_text}[#{i}]",
                         contents: child(o[i], level + 2, path + [i], "#{path_text}[#{i}]") }
            i += 1
          end
          { type: :array, level: level, path: path, path_text: path_text, length: o.length, contents: entries }
        elsif o.class.name.to_s.start_with?("Orvik::") && o.respond_to?(:serialize) && !o.serialize.nil?
          build(o.serialize, level, path, path_text)
        else
          { type: :string, level: level, path: path, path_text: path_text, contents: o.to_s }
        end
      end

      def node(type, hash, level, path, path_text, entity)
        pairs = []
        keys = hash.keys
        i = 0
        while i < keys.length
          k = keys[i]
          child_text = entity ? "#{path_text}.#{k}" : "#{path_text}[#{k.inspect}]"
          pairs << { type: :kvp, key: k, level: level + 1, path: path + [k], path_text: child_text,
                     contents: child(hash[k], level + 2, path + [k], child_text) }
          i += 1
        end
        { type: type, level: level, path: path, path_text: path_text, length: hash.length, contents: pairs }
      end

      def child(v, level, path, path_text)
        container = v.is_a?(Hash) || v.is_a?(Array) || v.is_a?(OpenEntity) ||
                    (v.class.name.to_s.start_with?("Orvik::") && v.respond_to?(:serialize) && !v.serialize.nil?)
        container ? build(v, level, path, path_text) : v.to_s
      end

      def heading(node)
        case node[:type]
        when :kvp then node[:key].to_s
        when :array_entry then "[#{node[:index]}]"
        when :array then "Array (#{node[:path_text]})"
        when :hash then "Hash (#{node[:path_text]})"
        when :entity then "Entity (#{node[:path_text]})"
        when :string then node[:contents]
        else raise "#{node} not recognized."
        end
      end

      def emit(node, lines)
        level = node[:level]
        pad = " " * (level + 2)
        lines << "#{'*' * (level + 1)} #{heading(node)}"
        lines << "#{pad}:PROPERTIES:"
        lines << "#{pad}:path: #{node[:path_text]}"
        lines << "#{pad}:key: #{node[:key]}" if node[:type] == :kvp
        lines << "#{pad}:length: #{node[:length]}" if node.key?(:length)
        if node[:type] == :kvp || node[:type] == :array_entry
          contents = node[:contents]
          lines << "#{pad}:value: #{contents.is_a?(Hash) ? contents[:type] : contents}"
        elsif node[:type] == :string
          lines << "#{pad}:value: #{node[:contents]}"
        end
        lines << "#{pad}:END:"
        if node[:type] == :kvp || node[:type] == :array_entry
          emit(node[:contents], lines) if node[:contents].is_a?(Hash)
        elsif node[:contents].is_a?(Array)
          children = node[:contents]
          i = 0
          while i < children.length
            emit(children[i], lines)
            i += 1
          end
        end
      end
    end
  end
end

$fn ||= Orvik::Fn
