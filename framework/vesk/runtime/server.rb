module Orvik
  class Runtime
    # The embedded HTTP server: started by the runtime, its requests answered by the game.
    module Server
      def reject_stale_http_requests
        @http_requests.each do |request|
          next unless request.respond_to?(:ignore_tick_count) && request.ignore_tick_count
          next if request.respond_to?(:responded?) && request.responded?
          request.reject if request.ignore_tick_count <= Kernel.tick_count
        end
      end

      # Nothing happens before the game's main file has loaded: the runtime asks at the end
      # of every step, and the first step that finds the game ready starts the server.
      def start_server!(opts = {})
        return nil unless @load_status == :ready
        return if @server_started
        return if @production && !opts[:enable_in_prod]
        return unless @ffi_misc.respond_to?(:httpserver_init)
        @ffi_misc.httpserver_init((opts[:port] || 9001).to_i)
        @server_started = true
      end
    end
  end
end
