# Logging, tracing and benchmarks from Ruby: the outline texts, once-only messages, traced
# methods that behave as before, and a benchmark that names the faster candidate.

# Collects what Orvik::Log (and the runtime itself) hands to the runtime's log while the
# block runs. The hook is defined once and switched by a global: removing a method again
# does not reliably reach the interpreter's method cache.
def $orvik.log(obj, sender = nil, subsystem = nil)
  return super unless $captured_log
  $captured_log << obj.to_s
  nil
end

def logged
  $captured_log = []
  yield
  $captured_log
ensure
  $captured_log = nil
end

def test_outline_texts(args, assert)
  Orvik::Log.reset
  [
    [-> { log_info("one line") }, ["* INFO: one line"]],
    [-> { log_info("a", "b") }, ["* INFO: a [\"b\"]"]],
    [-> { log_info("a\nb") }, ["* INFO: \n  #+BEGIN:\n  a\n  b\n  #+END:\n  \n"]],
    [-> { log_error("Bad file", "line one\nline two") },
     ["* ERROR: Bad file\n  #+BEGIN:\n  line one\n  line two\n  #+END:\n  \n"]],
    [-> { log("TITLE:", "body") }, ["body"]],
    [-> { log("just this") }, ["just this"]],
    [-> { log_once(:x, "  hello  ") }, ["", "hello", "", "[Message ID: [:x]]", ""]],
    [-> { log_once(:x, "hello") }, []],
    [-> { log_once_info(:y, :z, "once") }, ["* INFO: once"]],
    [-> { log_once_info(:y, :z, "once") }, []]
  ].each do |call, expected|
    assert.equal! logged { call.call }, expected
  end
  assert.equal! Orvik::Log.join_lines([]), ""
  assert.equal! Orvik::Log.join_lines(["a", 2]), "a\n2"
  assert.true! Orvik::LogFiles.pending("logs/log.txt").to_s.include?("[Message ID: [:x]]\n")
  Orvik::Log.reset
  assert.equal! logged { log_once(:x, "again") }.length, 5
end

def test_colour_logging_restores_the_colour_even_when_logging_fails(args, assert)
  printed = []
  $printed_codes = printed
  Orvik::Log.singleton_class.send(:alias_method, :__saved_print__, :print)
  Orvik::Log.singleton_class.send(:define_method, :print) { |*a| $printed_codes.concat(a) }
  begin
    logged { log_red("stop") }
    failing = Object.new
    def failing.log(*_args)
      raise "no log today"
    end
    raised = begin
               failing.log_green("x")
               nil
             rescue RuntimeError => e
               e.message
             end
    assert.equal! raised, "no log today"
  ensure
    Orvik::Log.singleton_class.send(:alias_method, :print, :__saved_print__)
  end
  assert.equal! printed, ["\e[31m", "\e[0m", "\e[32m", "\e[0m"]
end

class TraceSample
  def add(a, b = 1, scale: 1)
    (a + b) * scale
  end

  def each_twice(items)
    items.each { |i| yield i }
    items.each { |i| yield i }
    :done
  end

  def slow
    started = Time.now.to_f
    nil while Time.now.to_f - started < 0.015
    :slow_done
  end

  def broken(value)
    raise ArgumentError, "bad #{value}"
  end

  def options(opts = {})
    opts
  end
end

def test_traced_methods_keep_their_behaviour(args, assert)
  sample = TraceSample.new
  trace!(sample)
  assert.true! Orvik::Trace.traced_classes.include?(TraceSample)
  assert.equal! sample.add(2, 3, scale: 10), 50
  assert.equal! sample.add(2), 3
  seen = []
  assert.equal! sample.each_twice([1, 2]) { |i| seen << i }, :done
  assert.equal! seen, [1, 2, 1, 2]
  assert.equal! sample.options({ a: 1 }), { a: 1 }
  assert.equal! sample.options, {}
  assert.equal! sample.slow, :slow_done
  trace_text = $trace_puts.join
  assert.true! trace_text.include?("add(2, 3, {:scale=>10})"), trace_text
  assert.true! trace_text.include?("ms success: slow"), trace_text
  slow_line = trace_text.split("\n").find { |l| l.include?("success: slow") }
  assert.true! slow_line.include?("!!! "), slow_line
  fast_line = trace_text.split("\n").find { |l| l.include?("success: add") }
  assert.false! fast_line.include?("!!! "), fast_line

  error = begin
            sample.broken(7)
            nil
          rescue ArgumentError => e
            e.message
          end
  assert.equal! error, "bad 7"
  flushed = Orvik::LogFiles.pending("logs/trace.txt").to_s
  assert.true! flushed.include?("failed: broken"), flushed
  assert.true! flushed.include?("TraceSample#slow: "), flushed

  Orvik::Trace.untrace_classes!
  assert.false! TraceSample.method_defined?(:__trace_original_add__)
  assert.equal! sample.add(1, 1, scale: 2), 4
  assert.equal! Orvik::LogFiles.pending("logs/trace.txt"), Orvik::Trace::UNTRACE_HINT
end

def test_benchmark_names_the_faster_candidate(args, assert)
  result = nil
  text = logged do
    result = $orvik.benchmark(iterations: 300, fast: -> { 1 }, slow: -> { 300.times { |i| i * i } })
  end.join
  assert.equal! result[:first_place][:name], :fast
  assert.equal! result[:second_place][:name], :slow
  assert.equal! result[:times].map { |t| t[:name] }, [:fast, :slow]
  assert.true! text.include?("* BENCHMARK RESULT: fast is fastest\n"), text
  assert.true! text.include?("** Fastest:    fast\n** Second:     slow\n"), text
  assert.true! text.include?("*** slow: "), text

  single = logged { $orvik.benchmark(iterations: 10, a: -> {}) }.join
  assert.true! single.include?("* BENCHMARK RESULT: a completed in "), single
  assert.true! raised_by { $orvik.benchmark(a: -> {}) }.include?("iterations")
  assert.true! raised_by { $orvik.benchmark(iterations: 5) }.include?("candidate")
end

def raised_by
  yield
  ""
rescue ArgumentError => e
  e.message
end

def test_log_files_are_bounded_per_frame(args, assert)
  path = "logs/bounded_test.txt"
  chunk = "x" * 1000 + "\n"
  2000.times { Orvik::LogFiles.append(path, chunk) }
  pending = Orvik::LogFiles.pending(path)
  assert.true! pending.bytesize <= Orvik::LogFiles::FRAME_LIMIT, pending.bytesize.to_s
  $orvik.flush_log_files
  assert.nil! Orvik::LogFiles.pending(path)
  written = FFI::File.new.read(path).to_s
  FFI::File.new.delete(path)
  assert.true! written.end_with?("bytes of output to #{path} were dropped in one frame)\n"), written[-120..-1]
  puts "to the puts log"
  assert.equal! Orvik::LogFiles.pending("logs/puts.txt"), "to the puts log\n"
end
