module Orvik
  class Runtime
    # One request of the embedded HTTP server. The game sees it in
    # args.inputs.http_requests during its tick and may answer it with respond or reject;
    # what the game leaves is routed by the developer web API, and a request nobody
    # answers is rejected 1800 ticks (30 seconds) after it arrived.
    class HTTPRequest
      attr_reader :id, :runtime, :address, :method, :uri, :headers, :body,
                  :ignore_tick_count, :raw_body
      attr_accessor :reqcptr

      # Ids come from a generator of their own: drawing them from the game's random
      # numbers would change what a seeded game (or a replay) draws next.
      def self.id_generator
        @id_generator ||= Random.new
      end

      def initialize(runtime, address, method, uri, headers, raw_body, reqcptr)
        generator = HTTPRequest.id_generator
        parts = [Time.now.to_i] + Array.new(3) { generator.rand(100000) + 100000 }
        @id = parts.join("-")
        @runtime = runtime
        @address = address
        @method = method
        @uri = uri
        @headers = headers
        @raw_body = raw_body
        @body = raw_body && raw_body.each_line.reject do |line|
          line.start_with?("--------------------------") || line.start_with?("Content-Disposition")
        end.join
        @ignore_tick_count = Kernel.tick_count + 60 * 30
        @reqcptr = reqcptr
      end

      def respond(httpcode, body = nil, headers = nil)
        headers ||= {}
        @runtime.http_respond(self, @reqcptr, httpcode, body, headers)
        @reqcptr = nil
      end

      def reject
        respond(400, "This request was rejected, sorry.\n",
                { "Content-Type" => "text/plain; charset=utf-8" })
      end

      def serialize
        { id: @id, uri: @uri, address: @address, method: @method, headers: @headers,
          raw_body: @raw_body, body: @body }
      end

      def inspect
        serialize.to_s
      end

      def to_s
        text = "* HTTPRequest\n"
        [[:id, @id], [:uri, @uri], [:address, @address], [:method, @method]].each do |name, value|
          text += "** #{name}\n#{value}\n"
        end
        text += "** headers\n"
        text += (@headers || {}).map { |name, value| "*** #{name}\n#{value}" }.join("\n")
        text += "\n" unless (@headers || {}).empty?
        text += "** raw_body\n#{@raw_body}\n"
        text + "** body\n#{@body}\n"
      end
    end
  end
end
