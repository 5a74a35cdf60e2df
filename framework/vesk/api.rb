module Orvik
  # The developer web API: after the game's tick, every request the game left unanswered
  # is matched against the route table and answered by one handler (or 404).
  #
  # Evaluation and code updates run code and write files on the developer's machine, so
  # they only ever answer the developer: the server itself listens on loopback unless
  # told otherwise (then a token is required) and refuses requests whose Host or Origin
  # names another site; here, actions run only for a JSON body (a page of another site
  # cannot send one without the browser asking first), file names are confined to the
  # game's Ruby files under app/ and to the backup folder, and everything a page shows is
  # escaped.
  class Api
    STATIC_FILES = {
      "/vesk/boot/" => { source: "tmp/src_backup/boot.txt", content_type: "text/plain" },
      "/docs.html" => { source: "docs/docs.html", content_type: "text/html" },
      "/docs.css" => { source: "docs/docs.css", content_type: "text/css", cached: true },
      "/docs_search.gif" => { source: "docs/docs_search.gif", content_type: "image/gif", cached: true },
      "/src_backup_index.html" => { source: "tmp/src_backup/src_backup_index.html", content_type: "text/html" },
      "/src_backup_index.txt" => { source: "tmp/src_backup/src_backup_index.txt", content_type: "text/plain" },
      "/src_backup_changes.html" => { source: "tmp/src_backup/src_backup_changes.html", content_type: "text/html" },
      "/src_backup_changes.txt" => { source: "tmp/src_backup/src_backup_changes.txt", content_type: "text/plain" },
      "/src_backup.css" => { source: "tmp/src_backup/src_backup.css", content_type: "text/css", cached: true },
      "/favicon.ico" => { source: "docs/favicon.ico", content_type: "image/x-icon", cached: true }
    }.freeze

    BACKUP_DIRECTORY = "tmp/src_backup".freeze

    # Header values the log of an unknown route leaves out: the server's token and cookies.
    SECRET_HEADERS = ["authorization", "cookie", "proxy-authorization"].freeze

    # Sent with every page: no other site may frame the control panel or the editor and
    # trick a click out of the developer.
    PAGE_HEADERS = {
      "Content-Type" => "text/html; charset=utf-8",
      "X-Frame-Options" => "DENY",
      "Content-Security-Policy" => "frame-ancestors 'none'",
      "X-Content-Type-Options" => "nosniff"
    }.freeze

    TEXT_HEADERS = {
      "Content-Type" => "text/plain; charset=utf-8",
      "X-Content-Type-Options" => "nosniff"
    }.freeze

    # A request the game answered in its own tick is done: routing it again would run an
    # action twice (an evaluation, a file write) for one request.
    def tick(args)
      args.inputs.http_requests.each do |req|
        next if req.reqcptr.nil?
        process!(routes: routes, context: { args: args, req: req, candidate: match_candidate(req) })
      end
      nil
    end

    def match_candidate(req)
      uri, query_string = get_uri_and_query_string(req)
      candidate = {
        method: req.method.to_s.downcase.to_sym,
        uri: uri,
        query_string: query_string,
        has_query_string: !query_string.nil?,
        end_with_rb: uri.end_with?(".rb"),
        has_file_extension: file_extensions.find { |ext| uri.include?(ext) },
        has_trailing_slash: uri.end_with?("/")
      }
      candidate[:uri] = uri + "/" if !candidate[:has_file_extension] && !candidate[:has_trailing_slash]
      candidate
    end

    def process!(opts)
      context = opts[:context]
      matched = opts[:routes].any? { |route| process_single!(route: route, context: context) }
      get_not_found(context[:args], context[:req]) unless matched
      nil
    rescue Exception => e
      answer_exception context[:req], e
      nil
    end

    def process_single!(opts)
      route = opts[:route]
      context = opts[:context]
      candidate = context[:candidate]
      return false if route[:match_criteria].any? { |key, value| candidate[key] != value }
      send(route[:handler], context[:args], context[:req])
      true
    end

    # A handler that raised answers 500: the request did not do what it asked.
    def answer_exception(req, e)
      trace = e.respond_to?(:__backtrace_to_org__) ? e.__backtrace_to_org__ : (e.backtrace || []).join("\n")
      req.respond 500, "#{e.message}\n#{trace}", TEXT_HEADERS
    end

    def routes
      @routes ||= [
        { match_criteria: { method: :get, uri: "/" }, handler: :get_index },
        { match_criteria: { method: :get, uri: "/vesk/" }, handler: :get_index },
        { match_criteria: { method: :get, uri: "/vesk/log/" }, handler: :get_api_log },
        { match_criteria: { method: :post, uri: "/vesk/log/" }, handler: :post_api_log },
        { match_criteria: { method: :get, uri: "/vesk/eval/" }, handler: :get_api_eval },
        { match_criteria: { method: :post, uri: "/vesk/eval/" }, handler: :post_api_eval },
        { match_criteria: { method: :get, uri: "/vesk/control_panel/" }, handler: :get_api_control_panel },
        { match_criteria: { method: :post, uri: "/vesk/reset/" }, handler: :post_api_reset },
        { match_criteria: { method: :post, uri: "/vesk/record/" }, handler: :post_api_record },
        { match_criteria: { method: :post, uri: "/vesk/record_stop/" }, handler: :post_api_record_stop },
        { match_criteria: { method: :post, uri: "/vesk/replay/" }, handler: :post_api_replay },
        { match_criteria: { method: :post, uri: "/vesk/show_console/" }, handler: :post_api_show_console },
        { match_criteria: { method: :post, uri: "/vesk/pause/" }, handler: :post_api_pause },
        { match_criteria: { method: :get, uri: "/vesk/code/" }, handler: :get_api_code },
        { match_criteria: { method: :get, uri: "/vesk/autocomplete/" }, handler: :get_api_autocomplete },
        { match_criteria: { method: :post, uri: "/vesk/autocomplete/" }, handler: :post_api_autocomplete },
        { match_criteria: { method: :get, uri: "/vesk/code/edit/", has_query_string: true }, handler: :get_api_code_edit },
        { match_criteria: { method: :post, uri: "/vesk/code/update/", has_query_string: true }, handler: :post_api_code_update },
        { match_criteria: { method: :get, end_with_rb: true }, handler: :get_src_backup },
        { match_criteria: { method: :get, uri: "/vesk/changes/" }, handler: :get_api_changes }
      ] + static_file_routes
    end

    def static_file_routes
      STATIC_FILES.map do |uri, entry|
        { match_criteria: { method: :get, uri: uri },
          handler: entry[:cached] ? :get_cached_static_file : :get_static_file }
      end
    end

    def file_extensions
      [".html", ".css", ".gif", ".txt", ".ico", ".rb"]
    end

    def get_uri_and_query_string(req)
      uri, query_string = req.uri.to_s.split("?", 2)
      [uri.to_s, query_string]
    end

    # Values are percent-decoded: the pages link files with their names URL-encoded.
    def get_query_params(req)
      _uri, query_string = get_uri_and_query_string(req)
      params = {}
      (query_string || "").split("&").each do |part|
        name, value = part.split("=", 2)
        params[percent_decode(name.to_s)] = percent_decode(value.to_s)
      end
      params
    end

    # The media type is what counts, whatever the header's case and parameters.
    def json?(req)
      (req.headers || {}).any? do |name, value|
        name.to_s.downcase == "content-type" &&
          value.to_s.split(";").first.to_s.strip.downcase == "application/json"
      end
    end

    # The JSON object of the body, or nil when the request is not JSON; a JSON request
    # whose body is not an object is answered 400 here and raises nothing.
    def json_body(req)
      return nil unless json?(req)
      value = $orvik.parse_json(req.raw_body.to_s)
      return value if value.is_a?(Hash)
      req.respond 400, "The body is not a JSON object.\n", TEXT_HEADERS
      :answered
    end

    def url_decode(args, string)
      args.fn.gsub(string,
                   "+", " ", "%27", "'", "%22", "\"", "%0D%0A", "\n", "%3D", "=", "%3B", ";",
                   "%7C", "|", "%28", "(", "%29", ")", "%7B", "{", "%7D", "}", "%2C", ",",
                   "%3A", ":", "%5B", "[", "%5D", "]", "%23", "#", "%21", "!", "%3C", "<",
                   "%3E", ">", "%2B", "+", "%2F", "/", "%40", "@", "%3F", "?", "%26", "&",
                   "%24", "$", "%5C", "\\", "%60", "`", "%7E", "~", "%C2%B2", "²", "%5E", "^",
                   "%C2%BA", "º", "%C2%A7", "§", "%20", " ", "%0A", "\n", "%25", "%", "%2A", "*")
    end

    def percent_decode(text)
      out = ""
      i = 0
      while i < text.length
        c = text[i]
        hex = text[i + 1, 2]
        if c == "%" && hex && hex.length == 2 && hex.each_char.all? { |h| "0123456789abcdefABCDEF".include?(h) }
          out << hex.to_i(16).chr
          i += 3
        else
          out << (c == "+" ? " " : c)
          i += 1
        end
      end
      out
    end

    # Text shown in a page: the five characters markup gives a meaning to, escaped. Also
    # used by the backup pages and the remote hot-load client.
    def self.html_escape(text)
      text.to_s.gsub("&", "&amp;").gsub("<", "&lt;").gsub(">", "&gt;").gsub("\"", "&quot;").gsub("'", "&#39;")
    end

    # A name in a URL: every byte but letters, digits and "-._~" percent-encoded, and "/"
    # kept as the separator unless the name is one path segment.
    def self.url_escape(text, keep_slash: true)
      out = ""
      text.to_s.each_byte do |b|
        out << if (b >= 48 && b <= 57) || (b >= 65 && b <= 90) || (b >= 97 && b <= 122) ||
                  b == 45 || b == 46 || b == 95 || b == 126 || (keep_slash && b == 47)
                 b.chr
               else
                 format("%%%02X", b)
               end
      end
      out
    end

    def html_escape(text)
      Api.html_escape(text)
    end

    def url_escape(text)
      Api.url_escape(text)
    end

    # A relative path of plain names: no absolute path, no "." or "..", no empty name, no
    # backslash and no control character (a NUL would cut the name short in the engine).
    def plain_relative_path?(path)
      return false unless path.is_a?(String) && !path.empty?
      return false if path.start_with?("/") || path.include?("\\")
      return false if path.each_byte.any? { |b| b < 32 || b == 127 }
      path.split("/", -1).all? { |part| !part.empty? && part != "." && part != ".." }
    end

    # The editor reads and writes only Ruby files under app/ that the game has loaded.
    def editable_file?(args, file)
      return false unless plain_relative_path?(file)
      return false unless file.start_with?("app/") && file.end_with?(".rb")
      runtime = args.orvik
      known = (runtime.reload_list_history || {}).keys + (runtime.required_files || [])
      known.include?(file)
    end

    def refuse_file(req, file, why)
      req.respond 403, "Refusing #{file.inspect}: #{why}\n", TEXT_HEADERS
    end

    def page(title, body)
      <<~HTML
        <!DOCTYPE html>
        <html>
          <head>
            <meta charset="utf-8">
            <title>#{html_escape(title)}</title>
            <style>
              body { font-family: sans-serif; margin: 2em; max-width: 70em; color: #222; }
              textarea { width: 100%; font-family: monospace; font-size: 0.95em; }
              pre { background: #f3f3f3; padding: 0.6em; white-space: pre-wrap; }
              button { padding: 0.4em 1em; margin: 0.2em 0.2em 0.2em 0; }
              .notice { color: #070; font-weight: bold; min-height: 1.2em; }
            </style>
            <script>
              function escapeHtml(text) {
                return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                           .replace(/"/g, "&quot;").replace(/'/g, "&#39;");
              }
              function postJson(url, object) {
                return fetch(url, { method: "POST", headers: { "Content-Type": "application/json" },
                                    body: JSON.stringify(object) });
              }
              function flash(id, text) {
                const element = document.getElementById(id);
                element.textContent = text;
                setTimeout(function () { element.textContent = ""; }, 3000);
              }
            </script>
          </head>
          <body>
        #{body}
        #{links}
          </body>
        </html>
      HTML
    end

    def links
      items = [["Home", "/"], ["Docs", "/docs.html"], ["Source Code Backup", "/src_backup_changes.html"],
               ["Control Panel", "/vesk/control_panel/"], ["Console", "/vesk/eval/"], ["Logs", "/vesk/log/"],
               ["Code", "/vesk/code/"]]
      "<ul>\n" + items.map { |text, href| "  <li><a href=\"#{href}\">#{text}</a></li>\n" }.join + "</ul>"
    end

    def source_code_links(args)
      files = (args.orvik.reload_list_history || {}).keys.select { |f| editable_file?(args, f) }
      items = files.map do |file|
        "  <li><a href=\"/vesk/code/edit/?file=#{html_escape(url_escape(file))}\">#{html_escape(file)}</a></li>\n"
      end
      "<h2>Source files</h2>\n<ul id=\"source-files\">\n" + items.join + "</ul>"
    end

    def get_index(args, req)
      req.respond 200, page("Velmora Game Toolkit Documentation", "<h1>Velmora Game Toolkit</h1>"), PAGE_HEADERS
    end

    def get_api_log(args, req)
      game_id = args.orvik.get_game_id.to_s
      return refuse_file(req, game_id, "not a game id") unless plain_relative_path?(game_id) && !game_id.include?("/")
      text = args.orvik.read_file("logs/#{game_id}.log")
      return get_not_found(args, req) if text.nil?
      req.respond 200, text, TEXT_HEADERS
    end

    def post_api_log(args, req)
      Log.log req.body.to_s
      req.respond 200, "ok", TEXT_HEADERS
    end

    def server_address(req)
      host = (req.headers || {}).find { |name, _| name.to_s.downcase == "host" }
      host ? host[1].to_s : "localhost:9001"
    end

    def get_api_eval(args, req)
      sample = "curl -H \"Content-Type: application/json\" --data '{\"code\": \"$args.state\"}' " \
               "http://#{server_address(req)}/vesk/eval/"
      body = <<~HTML
        <h1>Eval</h1>
        <form id="eval-form" onsubmit="submitCode(); return false;">
          <textarea id="code" name="code" rows="12"># write your code here
        $orvik.args.state</textarea>
          <button id="submit" type="submit">submit</button>
        </form>
        <h2>Result</h2>
        <pre id="eval-result"></pre>
        <h2>From the command line</h2>
        <pre id="sample">#{html_escape(sample)}</pre>
        <script>
          function submitCode() {
            postJson("/vesk/eval/", { code: document.getElementById("code").value })
              .then(function (response) { return response.text(); })
              .then(function (text) { document.getElementById("eval-result").innerHTML = escapeHtml(text); })
              .catch(function (error) { document.getElementById("eval-result").innerHTML = escapeHtml(String(error)); });
          }
        </script>
      HTML
      req.respond 200, page("Eval", body), PAGE_HEADERS
    end

    def post_api_eval(args, req)
      json = json_body(req)
      return if json == :answered
      return req.respond(200, "", TEXT_HEADERS) unless json
      code = json["code"]
      return req.respond(400, "The JSON object has no \"code\" string.\n", TEXT_HEADERS) unless code.is_a?(String)
      result = begin
        Object.new.instance_eval { Kernel.eval(code) }
      rescue Exception => e
        e
      end
      req.respond 200, result.to_s, TEXT_HEADERS
    end

    def control_panel_view
      buttons = [["show-console", "Show Console", "/vesk/show_console/"],
                 ["reset-game", "Reset Game", "/vesk/reset/"],
                 ["record-gameplay", "Record Gameplay", "/vesk/record/"],
                 ["stop-recording", "Stop Recording", "/vesk/record_stop/"],
                 ["replay-recording", "Replay Recording", "/vesk/replay/"],
                 ["pause-game", "Pause or Resume", "/vesk/pause/"]]
      html = buttons.map do |id, label, url|
        "  <button id=\"#{id}\" onclick=\"controlPanel('#{url}')\">#{label}</button>\n"
      end.join
      body = <<~HTML
        <h1>Control Panel</h1>
        <div>
        #{html}</div>
        <p id="success-notification" class="notice"></p>
        <script>
          function controlPanel(url) {
            postJson(url, {}).then(function (response) {
              if (response.ok) flash("success-notification", "successful");
            });
          }
        </script>
      HTML
      page("console", body)
    end

    def get_api_control_panel(args, req)
      req.respond 200, control_panel_view, PAGE_HEADERS
    end

    # Control-panel actions run only for a JSON request; each answers the panel.
    def control_panel_action(req)
      json = json_body(req)
      return if json == :answered
      yield if json
      req.respond 200, control_panel_view, PAGE_HEADERS
    end

    def post_api_reset(args, req)
      control_panel_action(req) { $orvik.reset }
    end

    def post_api_record(args, req)
      control_panel_action(req) { recording_call(:start, :start_recording, 100) }
    end

    def post_api_record_stop(args, req)
      control_panel_action(req) { recording_call(:stop, :stop_recording, "replay.txt") }
    end

    def post_api_replay(args, req)
      control_panel_action(req) do
        if $replay && $replay.respond_to?(:start)
          $replay.start("replay.txt")
        else
          $recording.start_replay("replay.txt")
        end
      end
    end

    def post_api_show_console(args, req)
      control_panel_action(req) { $orvik.console.show }
    end

    def post_api_pause(args, req)
      control_panel_action(req) do
        if $orvik.paused?
          $orvik.unpause!
          $orvik.log_info "* INFO: Game resumed from the control panel.", "Game"
        else
          $orvik.pause!
          $orvik.log_info "* INFO: Game paused from the control panel.", "Game"
        end
      end
    end

    def recording_call(name, fallback, argument)
      target = $recording
      target.respond_to?(name) ? target.send(name, argument) : target.send(fallback, argument)
    end

    def get_api_code(args, req)
      body = "<h1>Code</h1>\n#{source_code_links(args)}"
      req.respond 200, page("Velmora Game Toolkit Documentation", body), PAGE_HEADERS
    end

    def code_edit_view(args, file)
      text = args.orvik.read_file(file).to_s
      update_url = "/vesk/code/update/?file=#{url_escape(file)}"
      body = <<~HTML
        <h1 id="file-name">#{html_escape(file)}:</h1>
        <textarea id="code" name="code" rows="30">#{html_escape(text)}</textarea>
        <button id="update" onclick="updateCode()">Update</button>
        <p id="update-notification" class="notice"></p>
        <script>
          function updateCode() {
            postJson("#{html_escape(update_url)}", { code: document.getElementById("code").value })
              .then(function (response) {
                if (response.ok) flash("update-notification", "update successful");
                else response.text().then(function (text) { flash("update-notification", "update failed: " + text); });
              });
          }
        </script>
        #{source_code_links(args)}
      HTML
      page("Velmora Game Toolkit Documentation", body)
    end

    def get_api_code_edit(args, req)
      file = get_query_params(req)["file"].to_s
      return refuse_file(req, file, "only Ruby files under app/ that the game loads can be edited") unless editable_file?(args, file)
      req.respond 200, code_edit_view(args, file), PAGE_HEADERS
    end

    def post_api_code_update(args, req)
      file = get_query_params(req)["file"].to_s
      return refuse_file(req, file, "only Ruby files under app/ that the game loads can be edited") unless editable_file?(args, file)
      json = json_body(req)
      return if json == :answered
      if json
        code = json["code"]
        return req.respond(400, "The JSON object has no \"code\" string.\n", TEXT_HEADERS) unless code.is_a?(String)
        raise "Couldn't write #{file}." unless args.orvik.write_file(file, code)
        args.orvik.log_info "* INFO: =#{file}= was updated from the code editor.", "Game"
      end
      req.respond 200, code_edit_view(args, file), PAGE_HEADERS
    end

    def get_api_autocomplete(args, req)
      body = <<~HTML
        <h1>Autocomplete</h1>
        <input id="index" name="index" value="27">
        <textarea id="text" name="text" rows="8">def tick args
          args.state.
        end</textarea>
        <button id="get-suggestions" onclick="suggest()">Get Suggestions</button>
        <pre id="autocomplete-results"></pre>
        <script>
          function suggest() {
            postJson("/vesk/autocomplete/", { index: document.getElementById("index").value,
                                              text: document.getElementById("text").value })
              .then(function (response) { return response.text(); })
              .then(function (text) { document.getElementById("autocomplete-results").innerHTML = escapeHtml(text); });
          }
        </script>
      HTML
      req.respond 200, page("Velmora Game Toolkit Documentation", body), PAGE_HEADERS
    end

    def post_api_autocomplete(args, req)
      json = json_body(req)
      return if json == :answered
      return req.respond(400, "Autocompletion takes a JSON object with index and text.\n", TEXT_HEADERS) unless json
      runtime = args.orvik
      unless runtime.respond_to?(:suggest_autocompletion)
        return req.respond(501, "Autocompletion is not available in this build.\n", TEXT_HEADERS)
      end
      suggestions = runtime.suggest_autocompletion(index: json["index"].to_i, text: json["text"].to_s)
      suggestions = [suggestions] unless suggestions.is_a?(Array)
      req.respond 200, suggestions.join("\n"), TEXT_HEADERS
    end

    # Only files of the backup folder are served, whatever the path says.
    def get_src_backup(args, req)
      uri, _query = get_uri_and_query_string(req)
      name = percent_decode(uri.gsub("/vesk/", ""))
      name = name[1..-1] while name.start_with?("/")
      return refuse_file(req, name, "only files of the backup folder are served") unless plain_relative_path?(name)
      text = args.orvik.read_file("#{BACKUP_DIRECTORY}/#{name}")
      return get_not_found(args, req) if text.nil?
      req.respond 200, text, TEXT_HEADERS
    end

    def get_api_changes(args, req)
      text = args.orvik.read_file("#{BACKUP_DIRECTORY}/src_backup_changes.txt")
      return get_not_found(args, req) if text.nil?
      req.respond 200, text, TEXT_HEADERS
    end

    def get_static_file(args, req)
      uri, _query = get_uri_and_query_string(req)
      entry = STATIC_FILES[uri] || STATIC_FILES[uri + "/"]
      return get_not_found(args, req) unless entry
      text = args.orvik.read_file(entry[:source])
      return get_not_found(args, req) if text.nil?
      send_static req, entry, text
    end

    def get_cached_static_file(args, req)
      uri, _query = get_uri_and_query_string(req)
      entry = STATIC_FILES[uri]
      return get_not_found(args, req) unless entry
      @static_file_cache ||= {}
      @static_file_cache[uri] ||= args.orvik.read_file(entry[:source])
      return get_not_found(args, req) if @static_file_cache[uri].nil?
      send_static req, entry, @static_file_cache[uri]
    end

    def send_static(req, entry, text)
      headers = { "Content-Type" => entry[:content_type], "X-Content-Type-Options" => "nosniff" }
      headers = PAGE_HEADERS if entry[:content_type] == "text/html"
      req.respond 200, text, headers
    end

    def get_not_found(args, req)
      uri, _query = get_uri_and_query_string(req)
      puts "METHOD: #{req.method}"
      puts "URI: #{req.uri}"
      puts "HEADERS:"
      (req.headers || {}).each do |name, value|
        value = "(not shown)" if SECRET_HEADERS.include?(name.to_s.downcase)
        puts "  #{name}: #{value}"
      end
      req.respond 404, "not found: #{uri}", TEXT_HEADERS
    end
  end
end
