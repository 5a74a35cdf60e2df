module Orvik
  class Runtime
    # The embedded HTTP server: started by the runtime, its requests answered by the game.
    module Server
      # Collected first, then rejected: rejecting removes a request from the list, and
      # removing while walking the same list would skip every second request.
      def reject_stale_http_requests
        stale = @http_requests.select { |request| request.ignore_tick_count <= Kernel.tick_count }
        stale.each(&:reject)
      end

      # Nothing happens before the game's main file has loaded: the runtime asks at the end
      # of every step, and the first step that finds the game ready starts the server.
      def start_server!(opts = {})
        return nil unless @load_status == :ready
        return nil if @server_started
        return nil if @production && !opts[:enable_in_prod]
        @server_started = true
        @ffi_misc.httpserver_init((opts[:port] || 9001).to_i)
      end

      # The port the runtime starts the server on by itself: the cvar httpserver.port.
      def server_port
        port = @ffi_misc.cvar_get("httpserver.port")
        port.is_a?(Integer) ? port : 9001
      end

      def new_http_request(address, method, uri, headers, body, reqcptr)
        @http_requests << HTTPRequest.new(self, address, method, uri, headers, body, reqcptr)
        nil
      end

      def http_respond(req, reqcptr, httpcode, body, headers_hash)
        @http_requests.delete(req)
        return nil if reqcptr.nil?
        headers = (headers_hash || {}).map { |name, value| "#{name}: #{value}" }
        body = body.to_s unless body.nil? || body.is_a?(String)
        @ffi_misc.http_respond(reqcptr, httpcode, body, headers)
      end

      # At quit every request still pending learns why it will not be answered.
      def answer_pending_http_requests_at_quit
        @http_requests.dup.each do |request|
          request.respond(503, "This server is shutting down, sorry.\n",
                          { "Content-Type" => "text/plain; charset=utf-8" })
        end
      end
    end
  end
end
