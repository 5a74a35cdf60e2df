module Orvik
  class Runtime
    # Exceptions of the game's tick: logged in the outline style, exported with the game
    # state to logs/exceptions/, and shown in the console.
    module Exceptions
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
    end
  end
end
