module Orvik
  class Runtime
    # The game's lifecycle: reset, pause, slow motion, scheduled callbacks, quitting, the
    # random seed, and what the runtime knows of its platform.
    module Lifecycle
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
        __replay_quitting__
        if cli_arguments.key?(:record) && @recording.is_recording?
          stop_recording "replay_#{Time.now.to_i}.txt"
        end
        @console.save_history
        flush_log_files
        answer_pending_http_requests_at_quit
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
    end
  end
end
