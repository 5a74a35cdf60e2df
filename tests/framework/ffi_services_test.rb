# The engine services the runtime is built on: files in the game directory and the search
# path, syntax checks, cvars and logging from Ruby.

def raised_text
  yield
  nil
rescue StandardError => e
  "#{e.class}: #{e.message}"
end

def test_ffi_file_round_trip_in_the_game_directory(args, assert)
  file = FFI::File.new
  data = "line one\n\0binary\xff"
  assert.true! file.write("ffi_test/nested/data.bin", data)
  assert.equal! file.read("ffi_test/nested/data.bin"), data, "read is binary-safe"
  assert.true! file.append("ffi_test/nested/data.bin", "+more")
  assert.equal! file.read("ffi_test/nested/data.bin"), data + "+more"
  assert.true! file.path_exists("ffi_test/nested/data.bin")
  assert.true! file.mtime("ffi_test/nested/data.bin") > 0
  assert.true! file.list("ffi_test").include?("nested")

  stat = file.stat("ffi_test/nested/data.bin")
  assert.equal! [stat[:path], stat[:file_size], stat[:file_type]],
                ["ffi_test/nested/data.bin", data.length + 5, :regular]
  assert.equal! file.stat("ffi_test")[:file_type], :directory
  assert.true! file.get_game_dir.length > 0
  assert.true! file.get_base_dir.length > 0
end

def test_ffi_file_failures_answer_instead_of_raising(args, assert)
  file = FFI::File.new
  assert.nil! file.read("no/such/file.txt")
  assert.nil! file.stat("no/such/file.txt")
  assert.equal! file.mtime("no/such/file.txt"), -1
  assert.false! file.path_exists("no/such/file.txt")
  assert.equal! file.list("no/such/dir"), []
  assert.false! file.write("../escaped.txt", "x"), "writes stay inside their root"
  assert.false! file.write("/tmp/absolute.txt", "x")
  assert.equal! raised_text { file.delete("no/such/file.txt") },
                "RuntimeError: Error occurred in delete_file: PHYSFS_ERR_NOT_FOUND"
  assert.true! raised_text { file.read(3) }.start_with?("TypeError")
end

def test_ffi_mrb_parse_reports_syntax(args, assert)
  mrb = FFI::MRB.new
  assert.equal! mrb.parse("def ok(a)\n  a + 1\nend\n"), "Syntax OK"
  errors = mrb.parse("def broken(\n  1 +\n")
  assert.true! errors.start_with?("line "), errors
  assert.true! errors.end_with?("\n"), errors
  assert.false! errors.include?("\0")
  mrb.eval("$ffi_test_evaluated = 6 * 7")
  assert.equal! $ffi_test_evaluated, 42
end

def test_ffi_misc_cvars_by_type(args, assert)
  misc = FFI::Misc.new
  assert.true! misc.cvar_get("log.level").is_a?(String)
  assert.equal! misc.cvar_get("controller.config_ui"), 0
  assert.true! [true, false].include?(misc.cvar_get("log.stdout"))
  assert.nil! misc.cvar_get("no.such.cvar")
  assert.false! misc.cvar_islocked("no.such.cvar")
  assert.true! misc.cvar_islocked("game_metadata.gameid")
  assert.false! misc.cvar_set("game_metadata.gameid", "changed"), "a locked cvar refuses values"
  [["ffi_test.s", "string", "abc", "abc"], ["ffi_test.i", "int", "-7", -7],
   ["ffi_test.u", "uint", "7", 7], ["ffi_test.f", "float", "0.5", 0.5],
   ["ffi_test.b", "bool", "true", true]].each do |name, type, text, value|
    assert.true! misc.cvar_register(name, "test", type, text), type
    assert.equal! misc.cvar_get(name), value, type
  end
  assert.true! misc.cvar_set("ffi_test.i", "12")
  assert.equal! misc.cvar_get("ffi_test.i"), 12
  assert.equal! misc.device_size, []
  assert.nil! misc.log(nil, 2, "ffi_services_test says hello")
  assert.true! FFI::CPtr.new.is_a?(FFI::CPtr)
end
