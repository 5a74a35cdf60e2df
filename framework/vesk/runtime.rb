module Orvik
  # The one object through which the engine drives the game. The host creates it once at
  # start-up and calls __sdl_tick__ every frame; everything here runs on the simulation
  # thread.
  class Runtime
    [:FrameStep, :Passes, :Lifecycle, :Exceptions, :Forwarding, :Logging, :Files, :Parsing,
     :Window, :HttpClient, :Notifications, :CommandLine, :Server, :Sound, :CBridge,
     :Deprecated, :Hotload, :FramerateDiagnostics, :Framerate, :Draw, :DrawVR, :Backup,
     :AsyncRequire, :Autocomplete, :SourceSearch, :Benchmark, :SaveStateLoadState,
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

    def inspect
      "#<Orvik::Runtime>"
    end

    def to_s
      inspect
    end
  end
end

OrvikRuntime = Orvik::Runtime
