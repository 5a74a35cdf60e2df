module Orvik
  # Method tracing: trace!(object) wraps every method the object's class defines itself,
  # so that each call, its arguments, its time and its failure are written to
  # logs/trace.txt. The wrapper passes arguments, keyword arguments and blocks on
  # unchanged and answers what the method answers.
  module Trace
    FRAMEWORK_METHODS = [
      :tick, :state, :inputs, :outputs, :args, :args=, :grid, :passes, :orvik, :vesk, :log,
      :log_info, :log_print, :log_once, :putsc, :here, :help, :fast_rand, :or, :and,
      :numeric_or_default, :f_or_default, :s_or_default, :i_or_default, :comment,
      :primitive_marker, :primitive?, :primitive_determined?, :xrepl, :repl, :require,
      :purge_class, :metadata_object_id, :raise_immediately, :raise_with_caller,
      :raise_error_with_kind_of_okay_message, :raise_method_missing_better_error,
      :better_instance_information, :method_missing, :grep_source, :grep_source_file,
      :original_puts, :__caller_without_noise__, :__orvik_ruby_string_contains_source_file_path__?,
      :__orvik_ruby_source_files__, :__pretty_print_exception__, :__object_methods__,
      :__custom_object_methods__, :__supports_ivars__?, :__printstr__
    ].freeze

    # Everything the interpreter's Object and Kernel answer (taken when this file loads,
    # after the framework's own additions to Object) and the framework's entry points.
    IGNORED_METHODS = (Object.instance_methods + Kernel.instance_methods + FRAMEWORK_METHODS +
                       [:initialize, :respond_to_missing?, :initialize_copy]).uniq.freeze

    SLOW_MS = 10

    PERFORMANCE_DEFAULT = { min: 100_000, max: 0, avg: 0, sum: 0, count: 0 }.freeze

    UNTRACE_HINT = "Add trace!(SOMEOBJECT) to the top of ~tick~ and this file will be populated with invocation information.\n"

    @traced_classes = []

    class << self
      def traced_classes
        @traced_classes
      end

      def mark_class_as_traced!(klass)
        @traced_classes << klass unless @traced_classes.include?(klass)
      end

      def trace_method_name_for(m)
        :"__trace_original_#{m}__"
      end

      def filter_methods_to_trace(methods)
        methods.reject { |m| m.to_s.start_with?("__trace_") || IGNORED_METHODS.include?(m) }
      end

      def trace!(instance = nil)
        $trace_history ||= []
        $trace_enabled = true
        $trace_call_depth ||= 0
        $trace_performance = Hash.new { |h, k| h[k] = PERFORMANCE_DEFAULT.dup }
        flush_trace
        instance ||= $top_level
        klass = instance.class
        return nil if @traced_classes.include?(klass)
        unless klass.method_defined?(:__trace_call_depth__)
          klass.send(:attr_accessor, :__trace_call_depth__)
        end
        $trace_puts ||= []
        filter_methods_to_trace(klass.instance_methods(false)).each do |m|
          original = trace_method_name_for(m)
          next if klass.method_defined?(original)
          klass.send(:alias_method, original, m)
          $trace_puts << "Tracing #{m} on #{klass}.\n"
          klass.send(:define_method, m) do |*args, **kw, &block|
            Trace.__call__(instance, self, klass, m, original, args, kw, block)
          end
        end
        mark_class_as_traced!(klass)
        nil
      end

      def __call__(instance, receiver, klass, m, original, args, kw, block)
        depth = instance.__trace_call_depth__ || 0
        indent = " " * (8 * depth)
        instance.__trace_call_depth__ = depth + 1
        $trace_call_depth = depth + 1
        shown = kw.empty? ? args : args + [kw]
        parameters = shown.to_s[1..-2]
        $trace_puts ||= []
        $trace_puts << "\n  #{indent}#{m}(#{parameters})"
        $last_method_traced = original
        ($trace_history ||= []) << [m, parameters]
        started = Time.now.to_f
        begin
          result = receiver.__send__(original, *args, **kw, &block)
        rescue Exception => e
          left = __leave__(instance)
          $trace_puts << "\n #{indent} failed: #{m}"
          $trace_puts << "\n #{indent}         #{e}"
          $trace_puts << "\n" if left == 0
          $trace_call_depth = 0
          flush_trace(true)
          raise e
        end
        time = ((Time.now.to_f - started) * 1000).round(2)
        __record_time__("#{klass.name}##{m}", time)
        left = __leave__(instance)
        $trace_puts << "\n #{indent} #{time > SLOW_MS ? '!!! ' : ''}#{time}ms success: #{m}"
        if left == 0
          $trace_puts << "\n"
          $trace_history.clear
        end
        result
      end

      def __leave__(instance)
        depth = (instance.__trace_call_depth__ || 1) - 1
        depth = 0 if depth < 0
        instance.__trace_call_depth__ = depth
        $trace_call_depth = depth
        depth
      end

      def __record_time__(key, time)
        $trace_performance ||= Hash.new { |h, k| h[k] = PERFORMANCE_DEFAULT.dup }
        entry = $trace_performance[key]
        entry[:min] = time if time < entry[:min]
        entry[:max] = time if time > entry[:max]
        entry[:count] += 1
        entry[:sum] += time
        entry[:avg] = entry[:sum] / entry[:count]
      end

      def flush_trace(pad_with_newline = false)
        $trace_puts ||= []
        Kernel.puts "(Trace info flushed!)"
        return nil if $trace_puts.empty?
        text = "#{$trace_puts.join.strip}\n#{trace_times_string}\n".strip
        LogFiles.append("logs/trace.txt", "#{pad_with_newline ? "\n" : ''}#{text}\n")
        $trace_puts.clear
        nil
      end

      def trace_times_string
        return "" unless $trace_performance
        entries = $trace_performance.to_a.sort { |a, b| b[1][:avg] <=> a[1][:avg] }
        entries.map do |key, e|
          "#{key}: #{format('%.2f', e[:sum])}/#{e[:count]} #{e[:min]}ms min, " \
          "#{format('%.2f', e[:avg])}ms avg, #{e[:max]}ms max"
        end.join("\n")
      end

      def untrace_classes!
        @traced_classes.each do |klass|
          filter_methods_to_trace(klass.instance_methods(false)).each do |m|
            original = trace_method_name_for(m)
            next unless klass.method_defined?(original)
            klass.send(:alias_method, m, original)
            klass.send(:remove_method, original)
          end
          if klass.method_defined?(:__trace_call_depth__)
            klass.send(:remove_method, :__trace_call_depth__)
            klass.send(:remove_method, :__trace_call_depth__=)
          end
        end
        $last_method_traced = nil
        @traced_classes = []
        $trace_enabled = nil
        production = $orvik && $orvik.respond_to?(:production) && $orvik.production
        LogFiles.write("logs/trace.txt", UNTRACE_HINT) unless production || $orvik.nil?
        nil
      end

      # For the exception report: the traced calls of the current outermost call.
      def call_stack
        ($trace_history || []).map { |m, parameters| "#{m}(#{parameters})" }
      end

      def last_method
        $last_method_traced.to_s
      end
    end
  end
end
