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
