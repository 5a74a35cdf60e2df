# The pieces around the runtime's tick: assertions, the test runner's verdicts, the cvar
# mirror, and the reload list that makes the game ready.

def failure_text
  yield
  nil
rescue StandardError => e
  e.message
end

def test_assert_failure_texts(args, assert)
  a = Orvik::Assert.new
  [
    [-> { a.true!(nil, "why") }, " was not truthy.\nwhy"],
    [-> { a.false!(3) }, "3 was not falsey.\n"],
    [-> { a.equal!(nil, 1) }, "actual:\n(nil)\n\ndid not equal\n\nexpected:\n1\n"],
    [-> { a.equal!(2, 1, "m") }, "actual:\n2\n\ndid not equal\n\nexpected:\n1\nm"],
    [-> { a.not_equal!(1, 1) }, "actual:\n1\n\nequaled\n\nexpected:\n1\n"],
    [-> { a.nil!(5) }, "5 was supposed to be nil, but wasn't.\n"]
  ].each do |check, expected|
    assert.equal! failure_text(&check), expected
  end
  fresh = Orvik::Assert.new
  assert.nil! fresh.equal!(1, 1)
  assert.true! fresh.assertion_performed
  assert.equal! Orvik::Assert.new.ok!, true
end

def runner_sample_passes(args, assert)
  assert.ok!
end

def runner_sample_asserts_nothing(args, assert)
  args.state.x = 1
end

def runner_sample_fails(args, assert)
  assert.equal! 1, 2
end

def runner_sample_wrong_signature(args)
  args
end

def test_tests_runner_verdicts(args, assert)
  tests = Orvik::Tests.new
  [:runner_sample_passes, :runner_sample_asserts_nothing, :runner_sample_fails,
   :runner_sample_wrong_signature].each { |m| tests.run_test(m) }
  assert.equal! tests.passed, [{ m: :runner_sample_passes }]
  assert.equal! tests.inconclusive, [{ m: :runner_sample_asserts_nothing }]
  assert.equal! tests.failed.map { |t| t[:m] }, [:runner_sample_fails]
  assert.true! tests.failed[0][:e].message.start_with?("actual:\n1")
  assert.false! tests.running?
  assert.true! tests.test_methods.include?(:test_tests_runner_verdicts)
  assert.false! tests.test_methods.include?(:runner_sample_passes)
end

def test_cvar_mirror_follows_the_engine_registry(args, assert)
  level = $cvars["log.level"]
  assert.true! level.is_a?(OrvikCvar)
  assert.equal! [level.name, level.type], ["log.level", "string"]
  assert.true! $cvars["game_metadata.gameid"].locked
  assert.equal! $cvars["game_metadata.gameid"].value, "tests"

  assert.true! $orvik.register_cvar("runtime_test.flag", "A flag for tests", :bool, true)
  flag = $cvars["runtime_test.flag"]
  assert.equal! [flag.type, flag.description, flag.value], ["bool", "A flag for tests", true]
  assert.true! (flag.value = "false")
  assert.equal! flag.value, false
  assert.false! $orvik.register_cvar("runtime_test.bad", "d", :double, 1)
  assert.nil! $cvars["runtime_test.bad"]
end

def test_reload_list_hand_off_makes_the_game_ready(args, assert)
  Kernel.tick_count = -1
  Kernel.global_tick_count = -1
  runtime = Orvik::Runtime.new("Linux", false, 0, 1280, 720, "velmora game", "./velmora",
                               -43.0, :landscape, false)
  runtime.instance_variable_set(:@load_status, :main_rb_first_time_load)
  game = Object.new
  def game.boot(args)
    @booted = true
  end
  saved = $top_level
  $top_level = game
  begin
    runtime.mark_ruby_file_for_reload("app/main.rb")
    runtime.mark_ruby_file_for_reload("app/main.rb")
    list = runtime.get_ruby_reload_list
    assert.equal! list, ["app/main.rb"]
    assert.equal! runtime.reload_history["app/main.rb"][:current][:event], :processing
    assert.equal! runtime.load_status, :main_rb_first_time_load
    list.shift # the host removes what it loads from the very same Array
    runtime.reload_complete
  ensure
    $top_level = saved
  end
  assert.equal! runtime.load_status, :ready
  assert.equal! runtime.reload_history["app/main.rb"][:history].map { |r| r[:event] },
                [:reload_queued, :processing, :reload_completed]
  assert.true! game.instance_variable_get(:@booted)
  assert.equal! [Kernel.tick_count, Kernel.global_tick_count], [-1, -1]
  assert.equal! runtime.get_ruby_reload_list, []
end
