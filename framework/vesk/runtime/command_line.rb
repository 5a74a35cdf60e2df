module Orvik
  class Runtime
    # The command line the host hands over: its switches parsed, and --record, --replay,
    # --eval and --test acted on.
    module CommandLine
      def __strip_argv__(text)
        text = text.to_s.delete("\0")
        text.strip
      end

      def cli_arguments
        @cli_arguments ||= Runtime.__parse_cli__(@argv, false)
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
          every = cli[:"digest-every"].to_i
          @recording.digest_every = every if every > 0
          start_recording seed.to_i
        elsif cli.key?(:replay)
          file = cli[:replay] || "last_replay.txt"
          log "--replay switch found. Replay will be started using file [#{file}] (--replay FILENAME) with replay speed [#{@simulation_speed}] (--speed SPEED)."
          if cli.key?(:verify)
            __start_verified_replay__ file
          else
            start_replay file
          end
        elsif cli.key?(:verify)
          @verify_replay = true
          __replay_verification_failed__ "--verify needs a replay: velmora <game> --replay <file> --verify."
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

      # ---- --replay <file> --verify --------------------------------------------------------
      # The replay runs as fast as it can and the state's digest is compared with the one
      # recorded after each step; the process exits 0 when every digest matched and the
      # replay completed, 1 at the first difference, naming the tick.

      def __start_verified_replay__(file)
        @verify_replay = true
        @verify_compared = 0
        @exit_status = 1 # until the replay has completed with every digest matching
        @recording.verify = true
        started = begin
                    start_replay(file)
                  rescue Exception => e
                    return __replay_verification_failed__("the replay file #{file} cannot be replayed: #{e.message}")
                  end
        return __replay_verification_failed__("the replay file #{file} cannot be read.") unless started
        if @recording.replay_digest_count == 0
          return __replay_verification_failed__("the replay file #{file} holds no state digests (record it again with this version).")
        end
        log_info "* INFO: Verifying the replay #{file}: #{@recording.replay_digest_count} state digests to compare."
      end

      def __replay_digest_compared__(step, tick, expected, actual)
        return unless @verify_replay && !@verify_finished
        if expected == actual
          @verify_compared += 1
          __replay_completed__ if @recording.replay_exhausted_at?(step)
        else
          __replay_verification_failed__("args.state differs from the recording at tick #{tick} (replay step #{step}): digest #{actual}, recorded #{expected}.")
        end
      end

      def __replay_completed__
        return unless @verify_replay && !@verify_finished
        expected = @recording.replay_digest_count
        if @verify_compared < expected
          return __replay_verification_failed__("the replay ended after #{@verify_compared} of #{expected} state digests.")
        end
        @verify_finished = true
        @exit_status = 0
        log_info "* INFO: Replay verified: #{@verify_compared} state digests matched the recording."
        request_quit
      end

      # A game that quits itself on the step its recording ended on has replayed all of it.
      def __replay_quitting__
        return unless @verify_replay && !@verify_finished
        stopped_at = $replay_data ? $replay_data[:stopped_at] : nil
        if stopped_at && @recording.tick_count >= stopped_at
          __replay_completed__
        else
          __replay_verification_failed__("the game quit at tick #{Kernel.tick_count}, before the end of the replay (step #{@recording.tick_count} of #{stopped_at}).")
        end
      end

      def __replay_raised__(e)
        return unless @verify_replay && !@verify_finished
        first_line = e.message.to_s.split("\n").reject { |l| l.strip.empty? || l.start_with?("*") }.first
        __replay_verification_failed__("an exception was raised at tick #{Kernel.tick_count}: #{first_line || e.class}")
      end

      def __replay_verification_failed__(reason)
        @verify_finished = true
        @exit_status = 1
        log_error "* ERROR:\nReplay verification failed: #{reason}\n"
        request_quit
        nil
      end

      def __reload_completed__(history)
        history[:history].any? { |record| record[:event] == :reload_completed }
      end

      def quit_after_startup_eval?
        return false unless @no_tick
        return true if @scheduled_callbacks.empty?
        Kernel.tick_count > @scheduled_callbacks.keys.max + 1
      end

      def self.included(base)
        base.extend ClassMethods
      end

      # Called on the class: Orvik::Runtime.parse_cli_argument(argv, :name).
      module ClassMethods
        def __parse_cli__(argv, underscore)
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

        def parse_cli_argument(argv, name, default = nil)
          value = __parse_cli__(argv, true)[name.to_sym]
          value.nil? ? default : value
        end

        def parse_cli_argument_i(argv, name, default = 0)
          value = parse_cli_argument(argv, name)
          value.nil? ? default : value.to_i
        end

        def argv_window_scale(argv)
          parse_cli_argument(argv, :window_scale, "1.0").to_f
        end

        def argv_window_position_x(argv)
          parse_cli_argument(argv, :window_position_x, "-1").to_i
        end

        def argv_window_position_y(argv)
          parse_cli_argument(argv, :window_position_y, "-1").to_i
        end
      end
    end
  end
end
