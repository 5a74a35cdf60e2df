module Orvik
  class Runtime
    # The frame step: what __sdl_tick__ runs every frame around the game's tick.
    module FrameStep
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
          __extra_steps__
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
          __replay_raised__(e)
        end
        flush_log_files if respond_to?(:flush_log_files)
        nil
      end

      # The longest a frame spends on the extra steps of a verified replay, in seconds.
      VERIFY_FRAME_BUDGET = 0.05

      # --speed runs several steps per frame, and a verified replay as many as fit in its
      # budget. Only once the game is loaded and while nothing reloads: the steps around
      # loading depend on frames, so they run one per frame as they did when recorded.
      def __extra_steps__
        if @verify_replay
          deadline = Time.now.to_f + VERIFY_FRAME_BUDGET
          while __several_steps_allowed__? && @recording.is_replaying? && Time.now.to_f < deadline
            calc_wrapper
          end
        else
          ((@simulation_speed || 1) - 1).abs.times do
            break unless __several_steps_allowed__?
            calc_wrapper
          end
        end
      end

      def __several_steps_allowed__?
        @load_status == :ready && !@is_reloading && !@quit_requested && !@verify_finished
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
        @recording.after_step if @recorded_step
      end

      def tick_orvik_engine_before
        # A recording counts only the steps of a loaded game: the steps spent loading or
        # reloading depend on the machine and the moment, not on the game.
        @recorded_step = @load_status == :ready && !@is_reloading
        if @recorded_step
          @recording.before_step
          stage_replay_values
        end
        clear_draw_passes
        next_keyboard_inputs_before_tick
        args.inputs.http_requests = @http_requests.clone
        Kernel.global_tick_count += 1 if @load_status == :ready
        tick_console
        tick_notification
        @controller_config.tick(args) unless @platform == "iOS"
        @recording.tick if @recorded_step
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
        return true if @verify_finished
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
        start_server! port: server_port, enable_in_prod: false
        args.inputs.touch.each { |_id, touch| touch.first_tick_down = false }
        args.temp_state.clear!
      end

      def tick_console
        @console.tick(args)
      end

      def tick_api
        @api.tick(args)
      end

      def render_replay_mouse
        @recording.render_replay_mouse(args) if @recording.respond_to?(:render_replay_mouse)
      end

      def stage_replay_values
        @recording.stage_replay_values
      end
    end
  end
end
