module Orvik
  # The test runner started by the --test command-line option: every top-level method
  # named test_* (or, when any exist, only the focus_test_* ones) is called with a fresh
  # args and a fresh Assert, outside the game loop, and a summary is logged.
  class Tests
    attr_accessor :passed, :inconclusive, :failed

    def initialize
      @passed = []
      @inconclusive = []
      @failed = []
      @signatures_incorrect = 0
      @running = false
    end

    # True when tests ran and every one of them passed: none failed, none was
    # inconclusive, none had to be skipped for its signature.
    def all_passed?
      !@passed.empty? && @failed.empty? && @inconclusive.empty? && @signatures_incorrect == 0
    end

    def running?
      @running
    end

    def test_methods_focused
      Object.methods.select { |m| m.to_s.start_with?("focus_test_") }
    end

    def test_methods
      Object.methods.select { |m| m.to_s.start_with?("test_") }
    end

    def start
      __log__ "* TEST: orvik.test.start has been invoked."
      @running = true
      focused = test_methods_focused
      if focused.length > 0
        focused.each { |m| run_test m }
        print_summary
      else
        tests = test_methods
        if tests.length > 0
          tests.each { |m| run_test m }
          print_summary
        else
          log_no_tests_found
        end
      end
    ensure
      @running = false
    end

    def run_test(m)
      $serialize_state_serialization_too_large = nil
      Orvik::Entity.__reset_id__! if Orvik.const_defined?(:Entity) && Orvik::Entity.respond_to?(:__reset_id__!)
      args = Orvik::Args.new($orvik, nil)
      assert = Orvik::Assert.new
      begin
        log_test_running m
        $top_level.send(m, args, assert)
        if assert.assertion_performed
          @passed << { m: m }
          log_passed m
        else
          @inconclusive << { m: m }
          log_inconclusive m
        end
      rescue Exception => e
        if test_signature_invalid_exception?(e, m)
          @signatures_incorrect += 1
          log_test_signature_incorrect m
        else
          mark_test_failed m, e
          __log__ "Failed."
        end
      end
    end

    def mark_test_failed(m, e)
      @failed << { m: m, e: e }
    end

    # A test defined with the wrong number of parameters. Newer interpreters name the
    # method in the message; this one does not, so the method's arity decides.
    def test_signature_invalid_exception?(e, m)
      message = e.message.to_s
      return true if message.start_with?("'#{m}': wrong number of arguments")
      return false unless e.is_a?(ArgumentError) && message.start_with?("wrong number of arguments")
      arity = $top_level.method(m).arity
      !(arity == 2 || (arity < 0 && -arity - 1 <= 2))
    rescue StandardError
      false
    end

    def log_test_running(m)
      __log__ "** Running: #{m}"
    end

    def log_passed(m)
      __log__ "Passed."
    end

    def log_inconclusive(m)
      __log__ "Inconclusive."
    end

    def log_no_tests_found
      __log__ "No tests were found. To create a test. Define a method\n" \
              "that begins with test_. For example:\n" \
              "#+begin_src\n" \
              "def test_game_over args, assert\n" \
              "\n" \
              "end\n" \
              "#+end_src\n"
    end

    def log_test_signature_incorrect(m)
      __log__ "I found a test method called :#{m}. But it needs to have\n" \
              "the following method signature:\n" \
              "#+begin_src\n" \
              "def #{m} args, assert\n" \
              "\n" \
              "end\n" \
              "#+end_src\n" \
              "Please update the method signature to match the code above. If you\n" \
              "did not intend this to be a test method. Rename the method so it does\n" \
              "not start with \"test_\".\n"
    end

    def print_summary
      __log__ "** Summary"
      __log__ "*** Passed"
      __log__ "#{@passed.length} test(s) passed."
      @passed.each { |t| __log__ "**** :#{t[:m]}" }
      __log__ "*** Inconclusive"
      if @inconclusive.length > 0
        note = "NOTE FOR INCONCLUSIVE TESTS: No assertion was performed in the test.\n" \
               "Add assert.ok! at the end of the test if you are using your own assertions.\n"
        if Object.const_defined?(:Orvik) && Orvik.const_defined?(:Log) && Orvik::Log.respond_to?(:puts_once)
          Orvik::Log.puts_once(:assertion_ok_note, note)
        else
          __log_once__ :assertion_ok_note, note
        end
      end
      __log__ "#{@inconclusive.length} test(s) inconclusive."
      @inconclusive.each { |t| __log__ "**** :#{t[:m]}" }
      __log__ "*** Failed"
      __log__ "#{@failed.length} test(s) failed."
      @failed.each do |t|
        e = t[:e]
        text = e.to_s.gsub("* ERROR:", "").strip
        trace = e.respond_to?(:__backtrace_to_org__) ? e.__backtrace_to_org__ : (e.backtrace || []).map { |f| "*** #{f}" }.join("\n")
        __log__ "**** Test name: :#{t[:m]}\n#{text}\n#{trace}"
      end
    end

    private

    # Through Orvik::Log when it is part of the build, else straight to the runtime's
    # info-level log, so that a run always reports.
    def __log__(text)
      if Object.const_defined?(:Orvik) && Orvik.const_defined?(:Log) && Orvik::Log.respond_to?(:puts)
        Orvik::Log.puts(text)
      elsif $orvik
        $orvik.log(text)
      else
        Kernel.print(text, "\n")
      end
    end

    def __log_once__(id, text)
      @once ||= {}
      return if @once[id]
      @once[id] = true
      __log__ text
    end
  end
end
