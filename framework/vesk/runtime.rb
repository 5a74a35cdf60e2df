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

  # The one object through which the engine drives the game. The host creates it once at
  # start-up and calls __sdl_tick__ every frame; everything here runs on the simulation
  # thread.
  class Runtime
    [:CBridge, :Deprecated, :Hotload, :FramerateDiagnostics, :Framerate, :Draw, :DrawVR,
     :Backup, :AsyncRequire, :Autocomplete, :Benchmark, :SaveStateLoadState,
     :TextureAtlas].each do |name|
      include const_get(name) if const_defined?(name)
    end

    attr_accessor :argv, :required_files, :files_reloaded, :paused, :time_per_tick,
                  :reloaded_files, :scheduled_callbacks, :suppress_hotload, :suppress_mailbox,
                  :reload_list_history

    attr_reader :ffi_file, :ffi_mrb, :ffi_misc, :input_history, :recording, :console,
                :reserved_primitives, :ffi_draw, :args, :platform, :controller_config,
                :production, :logical_width, :logical_height, :device_width, :device_height,
                :binary_path, :current_framerate_render, :current_framerate_calc, :sdl_tick,
                :vrmode, :y_offset, :remote_hotload_client_wrapper, :orientation

    PLATFORM_SYMBOLS = {
      "Mac OS X" => [:desktop, :macos, :osx, :mac, :macosx],
      "Windows" => [:desktop, :windows, :win],
      "Linux" => [:desktop, :linux, :nix],
      "Emscripten" => [:web, :wasm, :html, :emscripten],
      "iOS" => [:mobile, :ios],
      "Android" => [:mobile, :android]
    }.freeze

    def initialize(platform, production, vrmode, logical_width, logical_height, argv,
                   binary_path, y_offset, orientation, remote_hotload_enabled)
      $orvik = self unless $orvik
      $runtime = self unless $runtime

      @binary_path = binary_path.strip
      @log_level = :on
      @platform = platform
      @production = production
      @remote_hotload_enabled = remote_hotload_enabled
      @vrmode = vrmode
      @argv = __strip_argv__(argv)

      @ffi_file = FFI::File.new
      @ffi_misc = FFI::Misc.new
      @ffi_mrb = FFI::MRB.new
      @ffi_draw = FFI::Draw.new

      @orientation = orientation
      device_size = @ffi_misc.device_size || []
      @device_width = device_size[0]
      @device_height = device_size[1]
      @logical_width = logical_width
      @logical_height = logical_height

      @required_files ||= []
      @files_reloaded ||= []
      @reserved_primitives ||= []
      @key_up_queue = []
      @replay_autoload_check_ran = false

      @recording = Recording.new(self)
      @console = Console.new
      @tests = Tests.new
      @args = Args.new(self, @recording)
      @quit_requested = false
      @exit_status = 0

      top_level_source = @ffi_file.read("vesk/top_level.rb")
      @rcb_release_mode = top_level_source.nil? || top_level_source.strip.empty?

      @sound_queue = []
      @legacy_sound_index = 0
      @scheduled_callbacks = {}
      @http_requests = []
      @controller_config = Controller::Config.new(self)
      @slowmo_factor = 1
      @load_status = :velmora_started
      @cursor_shown = true
      @current_framerate_calc = 60
      @current_framerate_render = 60
      @current_touch_count = 0
      @y_offset = y_offset

      unless @rcb_release_mode
        $warn_array_primitives = true
        log_warn "WARNING: YOU ARE IN AN UNOPTIMIZED DEV MODE.", "Engine"
      end

      @remote_hotload_client_wrapper = RemoteHotloadClientWrapper.new(self)
      @remote_hotload_client_wrapper.start if remote_hotload_enabled && production

      @api = Api.new

      hotload_init
      framerate_init
      async_require_init
      __reset__

      $remote_hotload_client = @remote_hotload_client_wrapper
      $recording = @recording unless $recording
      $replay = Orvik.const_get(:Replay) if !$replay && Orvik.const_defined?(:Replay)
      $console = @console unless $console
      $args = @args unless $args
      $state = @args.state unless $state
      $grid = @args.grid unless $grid
      $geometry = Orvik.const_get(:Geometry) if !$geometry && Orvik.const_defined?(:Geometry)
      $tests = @tests unless $tests
      $wizards = @args.wizards unless $wizards
      $fn = @args.fn unless $fn
      $api = @api unless $api
      $layout = @args.layout unless $layout
      $log = Orvik.const_get(:Log) if !$log && Orvik.const_defined?(:Log)
      $cvars = @args.cvars unless $cvars
      $inputs = @args.inputs unless $inputs
      $outputs = @args.outputs unless $outputs
      $audio = @args.audio unless $audio
    end

    # ---- the frame step -------------------------------------------------------------

    def __sdl_tick__(sdl_tick)
      GC.start
      begin
        @last_sdl_tick = sdl_tick if @last_sdl_tick.nil?
        @sdl_tick = sdl_tick
        eval_or_create_main_rb
        hotload_if_needed
        process_argsv
        return nil if sdl_tick - @last_sdl_tick < 15
        @last_sdl_tick = sdl_tick
        calc_wrapper
        ((@simulation_speed || 1) - 1).abs.times { calc_wrapper }
        if @main_rb_load_exception && args.tick_count == 0
          file = @main_rb_load_exception[:file]
          error = @main_rb_load_exception[:error]
          @main_rb_load_exception = nil
          raise "** Failed to reload #{file}.\n#{error}\n\n"
        end
      rescue Exception => e
        @last_tick_exception_global_at = Kernel.global_tick_count
        log_info "Game state and exception will be written to logs/exceptions/game_state_#{args.state.tick_count}.txt and logs/exceptions/current.txt."
        pretty_print_exception_and_export! e
        pause!
      end
      nil
    end

    def eval_or_create_main_rb
      return unless @load_status == :velmora_started
      if @ffi_file.path_exists("app/main.rbc")
        reload_if_needed "app/main.rbc", true
      elsif @ffi_file.path_exists("app/main.rb")
        reload_if_needed "app/main.rb", true
      end
      @load_status = :main_rb_first_time_load
    end

    def calc_wrapper(tick_override_lambda = nil)
      if @slowmo_factor && @slowmo_factor != 1
        @slowmo_factor_debounce = @slowmo_factor if @slowmo_factor_debounce.nil?
        if @slowmo_factor_debounce > 0
          @slowmo_factor_debounce -= 1
        else
          @slowmo_factor_debounce = nil
        end
      end
      tick_cli_eval
      return if @no_tick
      tick_orvik_engine_before
      tick_usr_engine
      tick_orvik_engine_after
    end

    def tick_orvik_engine_before
      stage_replay_values
      clear_draw_passes
      next_keyboard_inputs_before_tick
      args.inputs.http_requests = @http_requests.clone
      Kernel.global_tick_count += 1 if @load_status == :ready
      tick_console
      tick_notification
      @controller_config.tick(args) unless @platform == "iOS"
      @recording.tick
      render_replay_mouse
      args.state.__touched__ = false
      if @remote_hotload_enabled
        @remote_hotload_client_wrapper.tick
        if Kernel.global_tick_count == 60
          notify_extended! message: "Remote hotload enabled.", env: :prod
        end
      end
      return if skip_tick_usr_engine?
      Kernel.tick_count += 1
      args.state.tick_count = Kernel.tick_count
      callback = @scheduled_callbacks[Kernel.tick_count]
      callback.call if callback
    end

    def skip_tick_usr_engine?
      return true if @paused
      return true if quit_after_startup_eval?
      return true if @controller_config.should_tick?
      return true if @slowmo_factor_debounce
      return true if @load_status != :ready
      return true if @is_reloading
      false
    end

    def tick_usr_engine
      return if skip_tick_usr_engine?
      @slowmo_was_invoked = false
      $perf_counter_outputs_push_count = 0
      $perf_counter_primitive_is_array = 0
      if @reset_next_tick_flag
        @reset_next_tick_flag = nil
        reset @reset_next_tick_rng_override, seed: @reset_next_tick_seed
      end
      tick_core
      @slowmo_factor = 1 unless @slowmo_was_invoked
    end

    def tick_core
      @is_inside_tick = true
      $top_level.send(:tick, args) if Kernel.tick_count >= 0
      @is_inside_tick = false
    end

    def tick_orvik_engine_after
      $http_server_secret = nil
      tick_api
      check_framerate
      args.outputs.target = nil
      args.passes << args.outputs
      args.passes.each(&:tick)
      reject_stale_http_requests
      args.audio = {} unless args.audio.is_a?(Hash)
      migrate_legacy_sounds
      next_keyboard_inputs_after_tick
      clear_inputs
      start_server! port: 9001, enable_in_prod: false
      args.inputs.touch.each { |_id, touch| touch.first_tick_down = false }
      args.temp_state.clear!
    end

    def tick_console
      @console.tick(args)
    end

    def tick_api
      @api.tick(args)
    end

    def reject_stale_http_requests
      @http_requests.each do |request|
        next unless request.respond_to?(:ignore_tick_count) && request.ignore_tick_count
        next if request.respond_to?(:responded?) && request.responded?
        request.reject if request.ignore_tick_count <= Kernel.tick_count
      end
    end

    def render_replay_mouse
      @recording.render_replay_mouse(args) if @recording.respond_to?(:render_replay_mouse)
    end

    def stage_replay_values
      @recording.stage_replay_values
    end

    # ---- draw passes and inputs between ticks ----------------------------------------

    def clear_draw_passes
      clear_draw_primitives args.outputs
      args.passes.each { |pass| clear_draw_primitives pass }
      args.passes.clear
      args.clear_render_targets
      args.clear_pixel_arrays
    end

    def clear_draw_primitives(pass)
      pass.target = nil
      pass.width = nil
      pass.height = nil
      pass.clear_non_static unless @slowmo_factor_debounce
      pass.clear_non_static_reserved
    end

    def next_keyboard_inputs_before_tick
      return if @slowmo_factor_debounce
      keyboard = args.inputs.keyboard
      keyboard.key_up.truthy_keys.each do |key|
        keyboard.key_down.set(key, false)
        keyboard.key_held.set(key, false)
      end
    end

    def next_keyboard_inputs_after_tick
      return if @slowmo_factor_debounce
      keyboard = args.inputs.keyboard
      keyboard.key_down.truthy_keys.each do |key|
        keyboard.key_down.set(key, false)
        # Through set, so a held key records the tick it was held from, like every key set.
        keyboard.key_held.set(key, true)
      end
      keyboard.key_up.clear
    end

    def clear_inputs
      @files_reloaded.clear
      @reloaded_files.clear
      return if @slowmo_factor_debounce
      inputs = args.inputs
      [inputs.controller_one, inputs.controller_two, inputs.controller_three,
       inputs.controller_four].each do |controller|
        controller.key_down.clear
        controller.key_up.clear
      end
      inputs.mouse.clear
      inputs.text.clear
      inputs.http_requests.clear
    end

    def queue_key_up(key)
      @key_up_queue << key.to_sym
    end

    # ---- lifecycle operations for the game ------------------------------------------

    def reset(rng_override = nil, seed: @seed)
      return nil if Kernel.tick_count <= 0
      unpause! if @console.visible?
      __reset__ rng_override, seed: seed
    end

    def reset_next_tick(rng_override = nil, seed: @seed)
      @reset_next_tick_flag = true
      @reset_next_tick_rng_override = rng_override
      @reset_next_tick_seed = seed
      nil
    end

    def reset_state
      state = args.state
      state.clear!
      state.set!(:entity_id, Entity.id!)
      state.set!(:entity_keys_by_ref, {})
      state
    end

    def __reset__(rng_override = nil, seed: @seed)
      return if @is_resetting == Kernel.global_tick_count
      @is_resetting = Kernel.global_tick_count
      $warn_array_primitives = false
      $warn_array_primitives_caller_lookup = {}
      nil.unassign_method_missing if !$disable_nil_coersion && nil.respond_to?(:unassign_method_missing)
      reset_framerate_calculation
      Entity.strict_entities.clear if Entity.respond_to?(:strict_entities)
      Trace.untrace_classes! if Orvik.const_defined?(:Trace)
      pin_root_values
      if @load_status == :ready && Kernel.global_tick_count > 1000
        mark_ruby_file_for_reload "app/main.rb"
      end
      if @args
        reset_state
        Kernel.tick_count = -1
        args.state.tick_count = -1
        args.outputs.clear
        args.audio.clear
        clear_draw_passes
        $top_level.send(:reset) if $top_level.respond_to?(:reset)
      end
      unpause!
      @console.hide
      @console.toast_ids.clear
      set_rng(seed || rng_override || Time.now.to_i)
      @is_resetting = false
      @pin_to_30_fps = false
      @framerate_pin_grace_period = false
      args.grid.origin_bottom_left!
      if inside_tick?
        @last_reset_global_at = Kernel.global_tick_count
        @last_reset_caller = caller
      end
      Entity.__reset_id__!
    end

    def pin_root_values
      @files_reloaded = [] unless @files_reloaded.is_a?(Array)
      @reloaded_files = [] unless @reloaded_files.is_a?(Array)
      @paused = false if @paused.nil?
      @time_per_tick = 16 if @time_per_tick.nil?
    end

    def pause!
      @paused = true
      reset_framerate_calculation
      nil
    end

    def unpause!
      @paused = false
      clear_draw_passes
      reset_framerate_calculation
      nil
    end

    def paused?
      @paused
    end

    def slowmo!(factor)
      @slowmo_was_invoked = true
      factor = factor.to_i
      factor = 1 if factor < 1
      return if factor == @slowmo_factor
      if factor != 1
        log_info "~def tick args~ SlowMo factor has been set to a factor of #{factor}."
      else
        log_info "~def tick args~ SlowMo factor has been set to normal speed."
      end
      @slowmo_factor = factor
      @slowmo_factor_debounce = nil
    end

    def schedule_callback(tick_count, &callback)
      if @scheduled_callbacks[tick_count]
        raise "Callback has already been scheduled for tick #{tick_count}. If you meant to do this, execute $orvik.scheduled_callbacks.clear first."
      end
      @scheduled_callbacks[tick_count] = callback
    end

    def request_quit
      log_info "* INFO: Quit requested (#{Kernel.global_tick_count}).", "Engine"
      @quit_requested = true
    end

    def quit_requested?
      @quit_requested
    end

    # The status the process exits with (the engine reads it at shutdown). A --test run
    # sets it: 0 only when tests ran and all of them passed, 1 otherwise.
    def exit_status
      @exit_status
    end

    def quit!
      if cli_arguments.key?(:record) && @recording.is_recording?
        stop_recording "replay_#{Time.now.to_i}.txt"
      end
      @console.save_history
      @http_requests.each do |request|
        next if request.respond_to?(:responded?) && request.responded?
        request.reject if request.respond_to?(:reject)
      end
      nil
    end

    def seed
      @seed
    end

    def set_rng(value)
      if @recording.is_recording? || @recording.is_replaying?
        log "* WARNING:\nAttempting to set the RNG was ignored because you are either in record or replay mode.\n\n"
        return nil
      end
      @seed = value
      srand(value)
      log_debug "RNG seed has been set to #{value}.", "Engine"
      value
    end

    def inside_tick?
      @is_inside_tick
    end

    def last_reset_global_at
      @last_reset_global_at || -1
    end

    def last_reset_caller
      @last_reset_caller || []
    end

    def last_tick_exception_global_at
      @last_tick_exception_global_at || -1
    end

    def load_status
      @load_status
    end

    def version
      ORVIK_VERSION
    end

    def platform_mappings
      @platform_mappings ||= PLATFORM_SYMBOLS
    end

    def platform?(value)
      # A platform name given as text (rather than a symbol) answers true everywhere.
      return true if value.is_a?(String)
      (platform_mappings[@platform] || []).include?(value)
    end

    def is_vr
      @vrmode.to_i > 0
    end

    def tests
      @tests
    end

    # ---- exceptions -----------------------------------------------------------------

    def pretty_print_exception_and_export!(e)
      @exception_occured = true
      text = if respond_to?(:__pretty_print_exception__)
               __pretty_print_exception__(e)
             else
               __runtime_exception_text__(e)
             end
      log_error "#{text} (#{Kernel.global_tick_count})"
      export! text
      show_console(@is_reloading ? :exception_on_load : :exception)
      __preset_console_command__ e
      text
    end

    # The tick path's exception text: a one-line message with its backtrace, or the
    # message on its own lines for longer ones.
    def __runtime_exception_text__(e)
      message = e.to_s
      trace = e.respond_to?(:__backtrace_to_org__) ? e.__backtrace_to_org__ : "** Backtrace:\n" + (e.backtrace || []).map { |f| "*** #{f}" }.join("\n")
      if message.include?("\n")
        "* EXCEPTION:\n#{message}\n#{trace}"
      else
        "* EXCEPTION: #{message}\n#{trace}"
      end
    end

    def __preset_console_command__(e)
      return unless @console.respond_to?(:set_command)
      return if @console.respond_to?(:command_set_at) && @console.command_set_at == Kernel.global_tick_count
      message = e.to_s
      docs = message.include?("** docs:") ? message.split("** docs: ").last.to_s.strip : ""
      if docs.empty?
        @console.set_command "$orvik.reset seed: #{@seed}"
      else
        @console.set_command docs
      end
    end

    def export!(with_comments = nil, file_name_override = nil)
      text = ""
      if with_comments
        text = with_comments.to_s.split("\n").map { |line| "# #{line.strip}" }.join("\n") + "\n\n"
      end
      text += "Game State:\n#{args.serialize}"
      file_name = file_name_override || "logs/exceptions/game_state_#{args.state.tick_count}.txt"
      write_file_root "logs/exceptions/current.txt", text
      write_file_root file_name, text
      file_name
    rescue Exception => e
      log "* ERROR:\nExporting the game state failed:\n\nExport exception: #{e}.\n\nOriginal comments: #{with_comments || '(none)'}.\n\nIf the export exception above looks confusing, you should let Velmora know about this error.\n\n"
    end

    # ---- console, recording and misc forwards ---------------------------------------

    def show_console(reason = nil)
      @console.show(reason)
    end

    def disable_console
      @console.disable
    end

    def enable_console
      @console.enable
    end

    def record_input_history(name, value_1, value_2, value_count, clear_cache = false)
      @recording.record_input_history(name, value_1, value_2, value_count, clear_cache)
    end

    def start_recording(seed)
      @console.hide
      @recording.start_recording(seed)
    end

    def stop_recording(file_name = nil)
      @recording.stop_recording(file_name)
    end

    def start_replay(file_name = "last_replay.txt")
      @console.hide if read_file(file_name)
      @recording.start_replay(file_name)
    end

    def stop_replay
      @recording.stop_replay
    end

    def serialize
      { argv: @argv, platform: @platform, required_files: @required_files,
        reload_list_history: @reload_list_history }
    end

    def inspect
      "#<Orvik::Runtime>"
    end

    def to_s
      inspect
    end

    def audio
      args.audio
    end

    def passes
      args.passes
    end

    def target(pass)
      pass ? pass.target : nil
    end

    def render_width(pass)
      pass ? pass.width : 0
    end

    def render_height(pass)
      pass ? pass.height : 0
    end

    def render_transient(pass)
      pass ? pass.transient : false
    end

    def take_screenshot
      !args.outputs.screenshots.empty?
    end

    def disable_nil_coersion!
      return if $disable_nil_coersion
      $disable_nil_coersion = true
      return unless Object.const_defined?(:NilClassFalseClass)
      NilClassFalseClass.instance_methods(false).each do |m|
        [NilClass, FalseClass].each do |klass|
          klass.send(:remove_method, m) rescue nil
        end
      end
    end

    def warn_array_primitives!
      $warn_array_primitives = true
    end

    def exec(cmd)
      IO.popen(cmd) { |io| io.read }
    end

    def system(cmd)
      output = exec(cmd)
      Kernel.print output
      output
    end

    def __global_variable_get__(name)
      Kernel.eval("$#{name}").to_s
    rescue Exception
      ""
    end

    # ---- services: logging, cvars, files ---------------------------------------------

    def log_spam(str, subsystem = nil)
      __log__ subsystem, 0, str
    end

    def log_debug(str, subsystem = nil)
      __log__ subsystem, 1, str
    end

    def log_info(str, subsystem = nil)
      __log__ subsystem, 2, str
    end

    def log_warn(str, subsystem = nil)
      __log__ subsystem, 3, str
    end

    def log_error(str, subsystem = nil)
      __log__ subsystem, 4, str
    end

    def log_unfiltered(str, subsystem = nil)
      __log__ subsystem, 2147483646, str
    end

    def __log__(subsystem, level, str)
      @ffi_misc.log(subsystem, level, str.to_s.delete("\0"))
    end

    def log(obj, sender = nil, subsystem = nil)
      if sender.nil? || (Orvik.const_defined?(:Log) && sender == Orvik::Log && @log_level == :on)
        log_info obj, subsystem
      end
      nil
    end

    def log_level
      @log_level
    end

    def log_levels
      [:on, :off]
    end

    def log_level=(value)
      value = :on unless log_levels.include?(value)
      old = @log_level
      @log_level = value
      if old != value
        message = "* IMPORTANT: Log level has been changed to: [#{value}] from [#{old}]."
        respond_to?(:log_important) ? log_important(message) : log_info(message)
      end
    end

    def register_cvar(name, desc, type, deflt)
      @ffi_misc.cvar_register(name, desc, type.to_s, deflt.to_s)
    end

    def read_file(file_name)
      @ffi_file.read(file_name)
    rescue Exception => e
      raise e.class, "* ERROR:\n~$orvik.read_file~ for #{file_name} failed.\n#{e}\n"
    end

    def write_file(file_name, text)
      result = @ffi_file.write(file_name, text.to_s)
      hotload_on_write_file file_name if result
      result
    rescue Exception => e
      raise e.class, "* ERROR:\n~$orvik.write_file~ for #{file_name} failed.\n#{e}\n"
    end

    def append_file(file_name, text)
      result = @ffi_file.append(file_name, text.to_s)
      hotload_on_write_file file_name if result
      result
    rescue Exception => e
      raise e.class, "* ERROR:\n~$orvik.append_file~ for #{file_name} failed.\n#{e}\n"
    end

    def write_file_root(file_name, text)
      result = @ffi_file.write_root(file_name, text.to_s)
      hotload_on_write_file file_name if result
      result
    end

    def append_file_root(file_name, text)
      result = @ffi_file.append_root(file_name, text.to_s)
      hotload_on_write_file file_name if result
      result
    end

    def stat_file(path)
      @ffi_file.stat(path)
    end

    def get_base_dir
      (@ffi_file.get_base_dir || "").strip
    end

    def get_game_dir
      dir = (@ffi_file.get_game_dir || "").strip
      dir = dir.gsub("//", "/") while dir.include?("//")
      dir
    end

    # The game folder as a path of the search path: its place below the base folder
    # (mygame beside the executable), or the root when it lies elsewhere (a game given
    # by path, which is mounted at the root).
    def get_relative_game_dir
      dir = get_game_dir
      base = get_base_dir
      return "" if base.empty? || !dir.start_with?(base)
      dir = dir[base.length..-1]
      dir = dir[2..-1] if dir.start_with?("./") || dir.start_with?(".\\")
      dir
    end

    def list_files(dir)
      @ffi_file.list(File.join(get_relative_game_dir, dir))
    end

    def delete_file(path)
      @ffi_file.delete(File.join(get_relative_game_dir, path))
    end

    def delete_file_if_exist(path)
      delete_file(path) if stat_file(path)
    end

    def delete_file_if_exist?(path)
      delete_file_if_exist(path)
      true
    end

    def load_image(file_name)
      @ffi_file.load_image(file_name)
    end

    def get_pixels(path)
      pixels, w, h = @ffi_file.load_image(path)
      { pixels: pixels, w: w, h: h }
    end

    def game_directory(file_name)
      dir = @production ? "" : (cli_arguments[:velmora] || "mygame")
      path = File.join(dir, file_name)
      path.start_with?("/") ? path[1..-1] : path
    end

    def get_game_dir_url(additional_directories = "")
      "file://" + File.expand_path(File.join(get_game_dir, additional_directories)).gsub(" ", "%20")
    end

    def open_game_dir(additional_directories = "")
      openurl get_game_dir_url(additional_directories)
    end

    def get_game_id
      text = read_file("metadata/game_metadata.txt") || ""
      line = text.split("\n").find { |l| l.start_with?("gameid=") } || "gameid=hello-SDL"
      line.split("=", 2)[1].to_s.strip
    end

    # ---- services: parsing, window, cursor, measurement -------------------------------

    def parse_xml(xmlstr, stripcontent = true)
      @ffi_misc.parse_xml(xmlstr, stripcontent)
    end

    def parse_xml_file(fname, stripcontent = true)
      @ffi_misc.parse_xml_file(fname, stripcontent)
    end

    def parse_json(jsonstr)
      @ffi_misc.parse_json(jsonstr)
    end

    def parse_json_file(fname)
      @ffi_misc.parse_json_file(fname)
    end

    def set_window_title(newtitle)
      @ffi_misc.set_window_title(newtitle)
    end

    def calcspritebox(str)
      @ffi_misc.calcspritebox(str)
    end

    DEFAULT_FONT = "font.ttf".freeze

    # Measured once at size 40 and scaled, so that every size shares one glyph atlas.
    def calcstringbox(str, size_enum = 0, font = DEFAULT_FONT)
      w, h = @ffi_misc.calcstringbox(str, 40, font || DEFAULT_FONT)
      real_points = 22 + 40 * 2
      target_points = 22 + size_enum.to_i * 2
      scale = target_points.to_f / real_points
      [(w * scale + str.length * 0.2).ceil, (h * scale).ceil]
    end

    def text_font
      nil
    end

    def reset_sprite(path)
      @ffi_draw.unload_sprite(path)
    end

    def show_cursor
      return if @cursor_shown
      @cursor_shown = true
      @ffi_draw.toggle_cursor(true)
    end

    def hide_cursor
      return unless @cursor_shown
      @cursor_shown = false
      @ffi_draw.toggle_cursor(false)
    end

    def cursor_shown?
      @cursor_shown
    end

    def set_system_cursor(type)
      @ffi_draw.set_system_cursor(type.to_s)
    end

    def set_cursor(fname, hot_x = 0, hot_y = 0)
      @ffi_draw.set_cursor(fname, hot_x, hot_y)
    end

    def set_mouse_grab(value)
      return if @mouse_grab == value
      @mouse_grab = value
      @ffi_draw.set_mouse_grab(value.to_i)
    end

    def set_window_fullscreen(enable = true)
      return if @window_is_fullscreen == enable
      @window_is_fullscreen = enable
      @ffi_draw.toggle_fullscreen(enable)
    end

    def openurl(url)
      @ffi_draw.openurl(url)
    end

    def dlopen(name)
      @ffi_misc.orvik_dlopen(name)
    end

    # ---- services: outgoing HTTP requests ---------------------------------------------

    # The state of one outgoing request, filled by the HTTP client while it runs.
    class HTTPCallbacks
      attr_reader :state

      def ready(result)
        @state = result
        return nil if result.nil?
        result[:cancel] = false
        result[:response_headers] = {}
        result[:response_data] = ""
        result
      end

      def http_response_header(key, value)
        return false unless @state
        @state[:response_headers][key] = value
        !@state[:cancel]
      end

      def http_response_data(newdata)
        return false unless @state
        @state[:response_data] << newdata
        !@state[:cancel]
      end

      def http_done
        @state = nil
      end
    end

    def http_get(url, extra_headers = nil)
      cb = HTTPCallbacks.new
      cb.ready(@ffi_misc.http_get(cb, url, extra_headers))
    end

    def http_head(url, extra_headers = nil)
      cb = HTTPCallbacks.new
      cb.ready(@ffi_misc.http_head(cb, url, extra_headers))
    end

    def http_post(url, form_fields = nil, extra_headers = nil)
      cb = HTTPCallbacks.new
      fields = form_fields ? form_fields.to_a.flatten.map(&:to_s) : nil
      cb.ready(@ffi_misc.http_post(cb, url, extra_headers, fields))
    end

    def http_post_body(url, body, extra_headers = nil)
      cb = HTTPCallbacks.new
      cb.ready(@ffi_misc.http_post_body(cb, url, extra_headers, body))
    end

    def http_put(url, fname, extra_headers = nil)
      cb = HTTPCallbacks.new
      cb.ready(@ffi_misc.http_put(cb, url, extra_headers, fname))
    end

    # ---- services: notifications -----------------------------------------------------

    def notify!(message, duration = 300)
      return if @production
      return if @notification_message == message && @notification_message && !@notification_message.empty?
      __set_notification__ message, duration
    end

    def notify(message, duration = 300)
      notify!(message, duration)
    end

    def notify_extended!(opts = {})
      message = opts[:message] || ""
      duration = opts[:duration] || 300
      env = opts[:env] || :dev
      return if @production && env != :prod
      return if !opts[:overwrite] && @notification_message == message && !message.empty?
      __set_notification__ message, duration
    end

    def notify_subdued!
      notify!("", 60)
    end

    def toast(id, message)
      @console.toast(id, message) if @console.respond_to?(:toast)
    end

    def __set_notification__(message, duration)
      @notification_message = message
      @notification_duration = duration
      @global_notification_at = Kernel.global_tick_count
      text = message.to_s
      @console.add_text("* NOTIFY: #{text}") unless text.strip.empty?
    end

    def tick_notification
      @notification_message = nil if @console.visible?
      return unless @notification_message
      elapsed = Kernel.global_tick_count - @global_notification_at
      if elapsed >= @notification_duration
        @notification_message = nil
        return
      end
      alpha = __notification_alpha__(elapsed)
      grid = args.grid
      reserved = args.outputs.reserved
      unless @notification_message.empty?
        reserved << { x: grid.left, y: grid.bottom, w: @logical_width, h: 40, r: 0, g: 0, b: 0,
                      a: alpha, primitive_marker: :solid }
        reserved << { x: grid.left + 60, y: grid.bottom + 30, text: @notification_message,
                      r: 255, g: 255, b: 255, a: alpha, primitive_marker: :label }
      end
      reserved << { x: grid.left + 10, y: grid.bottom, w: 40, h: 40, path: "console-logo.png",
                    a: alpha, primitive_marker: :sprite }
    end

    # Fades in over the first 15 ticks and out over the last 15 (linear).
    def __notification_alpha__(elapsed)
      fade_in = [elapsed.to_f / 15, 1.0].min
      remaining = @notification_duration - elapsed
      fade = remaining < 15 ? [remaining.to_f / 15, 0.0].max : fade_in
      (fade * 255).to_i
    end

    # ---- services: command line ------------------------------------------------------

    def __strip_argv__(text)
      text = text.to_s.delete("\0")
      text.strip
    end

    def cli_arguments
      @cli_arguments ||= Runtime.__parse_cli__(@argv, false)
    end

    def self.__parse_cli__(argv, underscore)
      result = {}
      argv.to_s.split(" --").each do |piece|
        tokens = piece.split(" ").reject(&:empty?)
        next if tokens.empty?
        first = tokens.shift
        rest = tokens.join(" ").strip
        rest = nil if rest.empty?
        if first.include?("velmora")
          value = rest.nil? ? "mygame" : rest
          value = "" if value == "./"
          result[:velmora] = value
        else
          first = first.gsub("-", "_") if underscore
          result[first.to_sym] = rest
        end
      end
      result
    end

    def self.parse_cli_argument(argv, name, default = nil)
      value = __parse_cli__(argv, true)[name.to_sym]
      value.nil? ? default : value
    end

    def self.parse_cli_argument_i(argv, name, default = 0)
      value = parse_cli_argument(argv, name)
      value.nil? ? default : value.to_i
    end

    def self.argv_window_scale(argv)
      parse_cli_argument(argv, :window_scale, "1.0").to_f
    end

    def self.argv_window_position_x(argv)
      parse_cli_argument(argv, :window_position_x, "-1").to_i
    end

    def self.argv_window_position_y(argv)
      parse_cli_argument(argv, :window_position_y, "-1").to_i
    end

    def process_argsv
      return if @argsv_processed
      @argsv_processed = true
      cli = cli_arguments
      speed = (cli[:speed] || 1).to_i.abs
      @simulation_speed = speed == 0 ? 1 : speed
      if cli.key?(:record)
        seed = cli[:seed] || 100
        log "--record switch found. Recording will be started with a seed value of #{seed} (--seed)."
        start_recording seed.to_i
      elsif cli.key?(:replay)
        file = cli[:replay] || "last_replay.txt"
        log "--replay switch found. Replay will be started using file [#{file}] (--replay FILENAME) with replay speed [#{@simulation_speed}] (--speed SPEED)."
        start_replay file
      elsif cli.key?(:eval)
        path = cli[:eval]
        log_info "--eval switch found. Executing code inside of #{path} before first tick executes.", "Engine"
        begin
          raise "File does not exist: #{path}" unless path && read_file(path)
          @eval_path = path
        rescue Exception => e
          log e.to_s
        end
        if cli.key?(:"no-tick")
          log_info "--no-tick switch found. Exiting.", "Engine"
          @no_tick = true
        end
      elsif cli.key?(:test)
        path = cli[:test]
        log "--test switch found. Executing code inside of =#{path}=."
        @exit_status = 1 # until tests have run and passed
        begin
          raise "File does not exist: #{path}" unless path && read_file(path)
          @test_path = path
        rescue Exception => e
          log e.to_s
          # Nothing will run: end the run rather than idle without ticks forever.
          request_quit
        end
        @no_tick = true
      end
    end

    def tick_cli_eval
      if @eval_path
        history = @reload_list_history[@eval_path]
        if history.nil?
          mark_ruby_file_for_reload @eval_path
        elsif __reload_completed__(history) && quit_after_startup_eval?
          @eval_path = nil
          request_quit
        end
      end
      if @test_path
        history = @reload_list_history[@test_path]
        if history.nil?
          mark_ruby_file_for_reload @test_path
        elsif __reload_completed__(history) && quit_after_startup_eval?
          @test_path = nil
          $tests.start
          @exit_status = $tests.all_passed? ? 0 : 1
          request_quit
        end
      end
    end

    def __reload_completed__(history)
      history[:history].any? { |record| record[:event] == :reload_completed }
    end

    def quit_after_startup_eval?
      return false unless @no_tick
      return true if @scheduled_callbacks.empty?
      Kernel.tick_count > @scheduled_callbacks.keys.max + 1
    end

    # ---- services: embedded server, sounds -------------------------------------------

    def start_server!(opts = {})
      return if @server_started
      return if @production && !opts[:enable_in_prod]
      return unless @ffi_misc.respond_to?(:httpserver_init)
      @ffi_misc.httpserver_init((opts[:port] || 9001).to_i)
      @server_started = true
    end

    def queue_sound(path)
      @sound_queue << [path, 0, 0]
    end

    def queue_music(path, repeat)
      return if @current_music == path
      @sound_queue << [path, 1, repeat ? 1 : 0]
      @current_music = path
    end

    def stop_music
      @sound_queue << ["", 2, 0]
      @current_music = nil
    end

    def migrate_legacy_sounds
      args.passes.each do |pass|
        next unless pass.respond_to?(:sounds)
        pass.sounds.each do |name|
          name = name.to_s
          if name.end_with?(".wav")
            queue_sound name
          elsif name.end_with?(".ogg") || name.end_with?(".mp3")
            queue_music name, true
          end
        end
        pass.sounds.clear
      end
      queue = @sound_queue
      @sound_queue = []
      queue.each do |path, kind, repeat|
        if kind == 0
          @legacy_sound_index += 1
          args.audio[:"ORVIK_LEGACY_AUDIO_API_SOUND_#{@legacy_sound_index}"] = { input: path }
        elsif kind == 1
          args.audio[:ORVIK_LEGACY_AUDIO_API_MUSIC] = { input: path, looping: repeat != 0 }
        else
          args.audio.delete(:ORVIK_LEGACY_AUDIO_API_MUSIC)
        end
      end
    end
  end
end

OrvikRuntime = Orvik::Runtime
OrvikCvar = Orvik::Cvar
