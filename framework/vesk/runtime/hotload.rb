module Orvik
  class Runtime
    # Watching the game's (and, in a development install, the framework's) Ruby files and
    # queueing every changed one for the host to load at the start of a frame.
    module Hotload
      FRAMEWORK_FILES = %w[
        docs help kernel_docs kernel easing top_level log geometry attr_orvik attr_sprite object
        object_matrix class string entity strict_entity open_entity serialize primitive
        nil_class_false_class symbol numeric_deprecated numeric hash_deprecated hash
        outputs_deprecated array_docs array outputs inputs mouse_docs recording grid layout
        args_deprecated fn args args_docs console_prompt console_menu console_evaluator console
        assert tests controller_config cvar runtime/draw runtime/deprecated runtime/framerate
        runtime/c_bridge runtime/hotload runtime/backup runtime/async_require
        runtime/autocomplete runtime/source_search runtime/texture_atlas runtime/frame_step
        runtime/passes
        runtime/lifecycle runtime/exceptions runtime/forwarding runtime/logging runtime/files
        runtime/parsing runtime/window runtime/http_client runtime/notifications
        runtime/command_line runtime/http_request runtime/server runtime/sound api runtime
        runtime_docs trace readme_docs hotload_client wizards ios_wizard itch_wizard
        runtime/benchmark
      ].freeze

      CORE_FILES = ["repl.rb", "app/main.rb", "app/repl.rb", "app/tests.rb", "app/test.rb",
                    "app/stdin.rb"].freeze

      MAILBOX = "app/mailbox.rb".freeze

      def hotload_init
        @hotload_if_needed = 0
        @mailbox_if_needed = 0
        @file_mtimes = {}
        @suppress_mailbox = true
        # Change notification lets the scan run as soon as a watched Ruby file is saved
        # instead of at its next once-a-second turn; without it the pace stays.
        @file_watch = FFI.const_defined?(:FileWatch) ? FFI::FileWatch.new : nil
        files_to_reload.each { |f| init_mtimes f }
        init_mtimes MAILBOX
      end

      def init_mtimes(file)
        @file_mtimes[file] ||= begin
          @file_watch.watch(file) if @file_watch
          t = @ffi_file.mtime(file)
          __content_baseline__({ current: t, last: t }, file)
        end
      end

      # Modification times are whole seconds, so a second save within the same second as
      # the last one handled leaves the time unchanged. A file whose time is not older
      # than the moment its content was last looked at is therefore compared by content
      # (a digest of it); older files cannot have changed unseen, and are not read.
      def __content_baseline__(entry, file)
        now = Time.now.to_i
        entry[:seen_at] = now
        entry[:digest] = entry[:current].to_i >= now ? __content_digest__(file) : nil
        entry
      end

      def __content_digest__(file)
        text = @ffi_file.read(file)
        text ? FFI::Literal.digest(text) : nil
      end

      def __file_changed__(file, entry)
        return true if entry[:current] != entry[:last]
        return false if entry[:current].to_i < entry[:seen_at].to_i
        return false if entry[:digest].nil? && entry[:current].to_i < 0
        __content_digest__(file) != entry[:digest]
      end

      def core_files_to_reload
        CORE_FILES
      end

      def files_to_reload
        framework = @rcb_release_mode ? [] : FRAMEWORK_FILES.map { |f| "vesk/#{f}.rb" }
        framework + core_files_to_reload + (@required_files || [])
      end

      def hotload_if_needed
        return if Kernel.tick_count < 0
        hotload_source_files
        check_mailbox
      end

      def hotload_source_files
        @hotload_if_needed += 1
        @hotload_if_needed = 60 if @hotload_if_needed < 60 && @file_watch && @file_watch.changed?
        return unless @hotload_if_needed == 60
        @hotload_if_needed = 0
        files_to_reload.each { |f| reload_if_needed f }
        @console.enable
      end

      def mailbox_timeout
        @suppress_mailbox ? 60 : 3
      end

      def check_mailbox
        if @mailbox_if_needed == :force
          reload_if_needed MAILBOX, true
          @mailbox_if_needed = 1
        else
          @mailbox_if_needed += 1
          if @mailbox_if_needed % mailbox_timeout == 0
            @mailbox_if_needed = 1
            reload_if_needed MAILBOX
          end
        end
      end

      def hotload_on_write_file(file_name)
        @mailbox_if_needed = :force if file_name.to_s.include?("mailbox.rb")
      end

      def reload_if_needed(file, force = false)
        entry = init_mtimes(file)
        entry[:current] = @ffi_file.mtime(file)
        return nil if !force && !__file_changed__(file, entry)
        @reload_deferred = false
        handled = reload_ruby_file(file)
        return nil if @reload_deferred
        on_load_succeeded(file) if handled
        entry[:last] = entry[:current]
        __content_baseline__(entry, file)
        entry[:current]
      end

      def on_load_succeeded(file)
        @files_reloaded << file
        @reloaded_files << file
        Trace.untrace_classes! if Orvik.const_defined?(:Trace)
      end

      def reset_all_mtimes
        (@file_mtimes.keys + files_to_reload).uniq.each do |file|
          entry = init_mtimes(file)
          t = @ffi_file.mtime(file)
          entry[:current] = t
          entry[:last] = t
          __content_baseline__(entry, file)
        end
      end
    end
  end
end
