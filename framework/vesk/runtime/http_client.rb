module Orvik
  class Runtime
    # The state of one outgoing request, filled by the HTTP client while it runs.
    class HTTPCallbacks
      attr_reader :state

      def ready(result)
        @state = result
        return nil if result.nil?
        result[:cancel] = false
        result[:response_headers] = {}
        result[:response_data] = ""
        result
      end

      def http_response_header(key, value)
        return false unless @state
        @state[:response_headers][key] = value
        !@state[:cancel]
      end

      def http_response_data(newdata)
        return false unless @state
        @state[:response_data] << newdata
        !@state[:cancel]
      end

      def http_done
        @state = nil
      end
    end

    # Outgoing HTTP requests; each answers a Hash the client fills while it runs.
    module HttpClient
      def http_get(url, extra_headers = nil)
        cb = HTTPCallbacks.new
        cb.ready(@ffi_misc.http_get(cb, url, extra_headers))
      end

      def http_head(url, extra_headers = nil)
        cb = HTTPCallbacks.new
        cb.ready(@ffi_misc.http_head(cb, url, extra_headers))
      end

      def http_post(url, form_fields = nil, extra_headers = nil)
        cb = HTTPCallbacks.new
        fields = form_fields ? form_fields.to_a.flatten.map(&:to_s) : nil
        cb.ready(@ffi_misc.http_post(cb, url, extra_headers, fields))
      end

      def http_post_body(url, body, extra_headers = nil)
        cb = HTTPCallbacks.new
        cb.ready(@ffi_misc.http_post_body(cb, url, extra_headers, body))
      end

      def http_put(url, fname, extra_headers = nil)
        cb = HTTPCallbacks.new
        cb.ready(@ffi_misc.http_put(cb, url, extra_headers, fname))
      end
    end
  end
end
