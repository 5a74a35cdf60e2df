module Orvik
  class Runtime
    # Short ways to the console, the recorder, cvars and the process that games and the
    # console call on the runtime.
    module Forwarding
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

      def register_cvar(name, desc, type, deflt)
        @ffi_misc.cvar_register(name, desc, type.to_s, deflt.to_s)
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

      def dlopen(name)
        @ffi_misc.orvik_dlopen(name)
      end
    end
  end
end
