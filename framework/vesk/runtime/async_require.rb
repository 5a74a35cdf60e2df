module Orvik
  class Runtime
    # The reload list: every Ruby file is queued here and loaded by the host at the start
    # of a frame, in first-come first-served order.
    module AsyncRequire
      def async_require_init
        @reload_list = []
        @reload_list_history = {}
      end

      def require(file)
        file = file.to_s
        if file.end_with?(".rb") && @ffi_file.path_exists(file + "c")
          file += "c"
        elsif !@ffi_file.path_exists(file)
          raise "#{file} does not exist."
        end
        unless file.end_with?(".rbc")
          answer = @ffi_mrb.parse(@ffi_file.read(file) || "")
          raise "** Failed to load #{file}.\n#{answer}\n\n" unless answer == "Syntax OK"
        end
        mark_ruby_file_for_reload file
        @required_files << file
        @required_files.uniq!
        nil
      end

      def reload_ruby_file(file)
        return false unless file.end_with?(".rb") || file.end_with?(".rbc")
        return true if @suppress_hotload
        backup_create(file) if respond_to?(:backup_create)
        text = @ffi_file.read(file) || ""
        return true if text.strip.empty?
        answer = file.end_with?(".rb") ? @ffi_mrb.parse(text) : "Syntax OK"
        if answer == "Syntax OK"
          if file.include?("mailbox.rb")
            content = (read_file(file) || "").strip
            unless content.empty?
              new_path = file.sub("mailbox.rb", "mailbox-processed/mailbox-#{Kernel.global_tick_count}.rb")
              # The code is kept in its new place before the mailbox is emptied: when
              # that write fails, the mailbox keeps it for the next try.
              unless write_file(new_path, content)
                raise "** Failed to move #{file} to #{new_path}; the mailbox keeps its code.\n\n"
              end
              write_file file, ""
              reload_if_needed new_path, true
            end
            return true
          end
          unless mark_ruby_file_for_reload file
            # Queued or loaded less than 60 frames ago: this change is taken up at the
            # next scan instead of being lost.
            @reload_deferred = true
            return false
          end
          log_debug "Marked #{file} for reload. (#{Kernel.global_tick_count})", "Engine"
          notify_subdued!
          true
        elsif @load_status == :velmora_started || @load_status == :main_rb_first_time_load
          mark_ruby_file_for_reload file
          @main_rb_load_exception = { file: file, error: answer }
          true
        else
          raise "** Failed to reload #{file}.\n#{answer}\n\n"
        end
      rescue Exception => e
        pretty_print_exception_and_export! e
        pause!
        show_console :exception
        false
      end

      def mark_ruby_file_for_reload(path)
        history = (@reload_list_history[path] ||= { current: {}, history: [] })
        recent = most_recent_reload_history(path)
        return nil if recent && (recent[:global_at] || 0) + 60 > Kernel.global_tick_count
        __record_reload_event__ path, :reload_queued
        log_info "** INFO: =#{path}= queued to load via ~require~. (#{Kernel.global_tick_count}, #{Kernel.tick_count})", "Engine"
        @reload_list << path
        @reload_list.uniq!
        true
      rescue Exception => e
        raise e.class, "* EXCEPTION: ~Runtime#mark_ruby_file_for_reload~ failed for =#{path}=.\n#{e}"
      end

      def most_recent_reload_history(path)
        entry = @reload_list_history[path]
        entry ? entry[:history].last : nil
      end

      def __record_reload_event__(path, event)
        entry = (@reload_list_history[path] ||= { current: {}, history: [] })
        entry[:current] = { path: path, global_at: Kernel.global_tick_count, event: event }
        entry[:history] << { path: path, global_at: Kernel.global_tick_count, event: event }
      end

      def get_ruby_reload_list
        return [] if @reload_list.empty?
        @reload_list.each { |path| __record_reload_event__ path, :processing }
        @exception_occured = false
        @is_reloading = true
        @reload_list
      end

      def reload_complete
        return unless @is_reloading == true
        @is_reloading = false
        unless @exception_occured
          unpause!
          if @console.visible? && [:exception, :exception_on_load].include?(@console.show_reason)
            @console.hide
          end
        end
        @reload_list_history.each do |path, entry|
          event = entry[:current][:event]
          next unless event == :processing || event == :reload_queued
          log_info "* INFO: =#{path}= reloaded. (#{Kernel.global_tick_count}, #{Kernel.tick_count})", "Engine"
          __record_reload_event__ path, :reload_completed
        end
        $layout.reset if $layout && $layout.respond_to?(:reset)
        main_rb_loaded!
      end

      def main_rb_reload_completed?
        entry = @reload_list_history["app/main.rb"] || @reload_list_history["app/main.rbc"]
        return false unless entry
        entry[:history].any? { |record| record[:event] == :reload_completed }
      end

      def pending_reload?
        @reload_list_history.any? do |_path, entry|
          event = entry[:current][:event]
          event == :reload_queued || event == :processing
        end
      end

      def main_rb_loaded!
        @new_methods ||= important_instance_methods
        added = important_instance_methods - @new_methods
        unless added.empty?
          log_info "* INFO: New methods discovered.\n" + added.map { |m| "** #{m.inspect}" }.join("\n") + "\n"
          @new_methods = important_instance_methods
        end
        process_load_status
      end

      def important_instance_methods
        Object.instance_methods + dollar_sign_game_methods
      end

      def dollar_sign_game_methods
        $game ? $game.class.instance_methods : []
      end

      def process_load_status
        return if @load_status == :ready
        return if pending_reload?
        return unless main_rb_reload_completed?
        @load_status = :ready
        log_info "* INFO: ~Orvik::Runtime#load_status~ set to ~:ready~.", "Engine"
        Kernel.tick_count = -1
        Kernel.global_tick_count = -1
        write_file_root "tmp/src_backup/boot.txt", Time.now.to_i.to_s
        $top_level.send(:boot, args) if $top_level.respond_to?(:boot)
        reset_all_mtimes
        pixel = args.outputs[:pixel]
        pixel.width = 1280
        pixel.height = 1280
        pixel.solids << { x: 0, y: 0, w: 1280, h: 1280, r: 255, g: 255, b: 255 }
      end

      def reload_history
        @reload_list_history
      end

      def reload_history_pending
        @reload_list_history.select { |_path, entry| entry[:current][:event] != :reload_completed }.to_a
      end
    end
  end
end
