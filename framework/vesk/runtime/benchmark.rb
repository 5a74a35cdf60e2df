module Orvik
  class Runtime
    # $orvik.benchmark(iterations: 1000, a: -> { ... }, b: -> { ... }): times each
    # candidate over the same number of calls, logs a summary naming the fastest and
    # answers the figures.
    module Benchmark
      def benchmark_single(iterations, name, proc)
        started = Time.now.to_f
        i = 0
        while i < iterations
          proc.call
          i += 1
        end
        time = (Time.now.to_f - started).round(3)
        { name: name, time: time, time_ms: (time * 1000).to_i }
      end

      def benchmark(opts = {})
        iterations = opts[:iterations]
        unless iterations.is_a?(Integer) && iterations > 0
          raise ArgumentError, "* ERROR:\n~benchmark~ needs ~iterations:~, a whole number above 0 (it was #{iterations.inspect}).\n"
        end
        candidates = opts.reject { |key, value| key == :iterations || !value.respond_to?(:call) }
        if candidates.empty?
          raise ArgumentError, "* ERROR:\n~benchmark~ needs at least one candidate, for example ~a: -> { ... }~.\n"
        end
        times = candidates.map { |name, callable| benchmark_single(iterations, name, callable) }
        times = times.sort { |a, b| a[:time] <=> b[:time] }
        first = times[0]
        second = times[1] || first
        caller_line = (caller || [])[0].to_s
        too_small = first[:time] + second[:time] == 0
        if too_small
          percentage = 0
          summary = "\n* BENCHMARK RESULT: inconclusive\n" \
                    "** Caller: #{caller_line}\n" \
                    "** Iterations: #{iterations}\n" \
                    "** Average time for experiments were too small. Increase the number of iterations.\n"
        else
          percentage = ((1 - first[:time] * 1000 / (second[:time] * 1000)) * 100).round
          summary = "\n* BENCHMARK RESULT: #{first[:name]} is fastest\n" \
                    "** Caller: #{caller_line}\n" \
                    "** Iterations: #{iterations}\n"
        end
        difference = ((first[:time] - second[:time]).abs * 1000).round
        fastest = first[:time]
        times.each do |entry|
          own = entry[:time]
          entry[:difference_percentage] = if fastest == 0 || fastest == own
                                            0
                                          else
                                            ((1 - fastest * 1000 / (own * 1000)) * 100).round
                                          end
          entry[:difference_time] = ((fastest - own) * 1000).round
        end
        if times.length == 1
          summary = "\n* BENCHMARK RESULT: #{first[:name]} completed in #{first[:time_ms]}ms.\n"
        else
          lines = times.map do |entry|
            "*** #{entry[:name]}: #{entry[:time_ms]}ms (#{entry[:difference_percentage]}% #{entry[:difference_time].abs}ms)."
          end
          summary += "** Fastest:    #{first[:name]}\n" \
                     "** Second:     #{second[:name]}\n" \
                     "** Margin:     #{percentage}%, #{difference}ms (#{first[:time_ms]}ms vs #{second[:time_ms]}ms)\n" \
                     "** Times:\n" + lines.join("\n") + "\n"
        end
        log summary
        { iterations: iterations, first_place: first, second_place: second,
          difference_time: difference, difference_percentage: percentage, times: times,
          too_small_to_measure: too_small }
      end
    end

    # This file loads after the runtime class is made, so it adds itself.
    include Benchmark
  end
end
