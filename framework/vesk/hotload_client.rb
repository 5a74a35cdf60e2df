module Orvik
  # Remote hot loading: a packaged game whose package names a developer machine (in
  # metadata/VELMORA_REMOTE_HOTLOAD, "host" or "host:port") polls that machine's change
  # list and writes each changed Ruby file into its own game folder, where its change
  # scan reloads it like a local edit.
  class RemoteHotloadClientWrapper
    attr_reader :remote_hotload_client

    def initialize(runtime)
      @runtime = runtime
      @remote_hotload_client = nil
    end

    def start
      return nil if @remote_hotload_client
      address = (@runtime.read_file("metadata/VELMORA_REMOTE_HOTLOAD") || "").strip
      @remote_hotload_client = RemoteHotloadClient.new(address)
      nil
    end

    def started?
      !@remote_hotload_client.nil?
    end

    def tick
      return nil unless @remote_hotload_client
      @remote_hotload_client.args = @runtime.args
      @remote_hotload_client.tick
    end
  end

  class RemoteHotloadClient
    DEFAULT_PORT = 9001
    BOOT_RETRY_STEPS = 120
    # A failed download is tried again after 60, 120, 240 and 480 steps, then dropped.
    DOWNLOAD_ATTEMPTS = 5

    attr_accessor :args

    def initialize(server_ip_address)
      @server_ip_address = server_ip_address.to_s
      @host, @port = parse_address(@server_ip_address)
      if !@server_ip_address.empty? && @host.nil?
        puts "* ERROR: Remote Hotload Client: #{@server_ip_address.inspect} is not a host or host:port."
      end
      puts "* INFO: Remote Hotload Client server_available? #{server_available?}"
    end

    # "host" or "host:port" (an IPv6 address in brackets); a name with anything a URL
    # could read as a path, a query or credentials is refused, so requests go only where
    # the marker says.
    def parse_address(text)
      return [nil, nil] if text.empty?
      host = text
      port = DEFAULT_PORT
      if text.start_with?("[")
        close = text.index("]")
        return [nil, nil] unless close
        host = text[0..close]
        rest = text[(close + 1)..-1]
        return [nil, nil] unless rest.empty? || rest.start_with?(":")
        port = rest[1..-1] unless rest.empty?
      elsif text.count(":") == 1
        host, port = text.split(":", 2)
      end
      allowed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:[]"
      return [nil, nil] if host.empty? || !host.each_char.all? { |c| allowed.include?(c) }
      port_text = port.to_s
      return [nil, nil] if port_text.empty? || !port_text.each_char.all? { |c| "0123456789".include?(c) }
      port = port_text.to_i
      return [nil, nil] unless port > 0 && port < 65536
      [host, port]
    end

    def server_available?
      return false if orvik_platform == "Emscripten"
      !@host.nil?
    end

    def orvik_platform
      $orvik ? $orvik.platform : nil
    end

    def base_url
      "http://#{@host}:#{@port}"
    end

    def get_server_ip_address
      local_state.server_ip_address
    end

    def local_state
      return @local_state if @local_state
      entity = OpenEntity.new
      entity.notes = "This entity is used by Velmora Game Toolkit to provide you hotloading on remote machines."
      entity.changes = {}
      entity.changes_queue = []
      entity.write_file_queue = []
      entity.server_ip_address = @server_ip_address
      @local_state = entity
    end

    def state
      local_state
    end

    def game_state
      args.state
    end

    def orvik
      args.orvik
    end

    def should_tick?
      tick_count = game_state.tick_count.to_i
      tick_count % 60 == 0 && tick_count > 300
    end

    def tick
      return nil unless server_available?
      if should_tick? && !local_state.notified
        log_spam "* REMOTE HOTLOAD INFO: Hotload server found at #{@host}:#{@port}."
        local_state.notified = true
      end
      tick_write_file
      tick_process_file_retrieval
      tick_process_queue
      tick_changes
      tick_http_boot
      nil
    end

    def tick_http_boot
      s = local_state
      return if s.booted_at
      s.http_boot_debounce = [[(s.http_boot_debounce || 0) - 1, 0].max, BOOT_RETRY_STEPS].min
      return if s.http_boot_debounce > 0
      unless s.http_boot
        url = "#{base_url}/vesk/boot/"
        log_spam "* REMOTE HOTLOAD INFO: Attempting http_get of #{url}"
        s.http_boot = orvik.http_get(url)
        # No HTTP client on this machine: try again later rather than every step.
        s.http_boot_debounce = BOOT_RETRY_STEPS unless s.http_boot
        return
      end
      request = s.http_boot
      if request[:http_response_code] == 200 && request[:complete]
        text = request[:response_data].to_s.strip
        if text.empty? || !text.each_char.all? { |c| "0123456789".include?(c) }
          log_warn "* REMOTE HOTLOAD WARNING: The boot time #{text[0, 40].inspect} is not a number. Retrying."
          s.http_boot = nil
          s.http_boot_debounce = BOOT_RETRY_STEPS
          return
        end
        t = text.to_i
        s.last_greatest_tick = t
        s.greatest_tick = t
        s.booted_at = t
        log_spam "* REMOTE HOTLOAD INFO: HTTP GET for local_state. boot.txt succeeded."
        log_spam "* REMOTE HOTLOAD INFO: Looking for changes after: #{t}."
      elsif request[:complete]
        # Any failed answer is tried again: the developer's game may simply not run yet.
        log_spam "* REMOTE HOTLOAD INFO: HTTP GET for boot.txt failed. Retrying."
        s.http_boot = nil
        s.http_boot_debounce = BOOT_RETRY_STEPS
      end
    end

    def tick_changes
      return unless should_tick?
      s = local_state
      s.greatest_tick ||= 0
      s.last_greatest_tick ||= 0
      tick_http_changes
    end

    def tick_http_changes
      s = local_state
      return unless s.booted_at
      unless s.http_changes
        url = "#{base_url}/vesk/changes/"
        log_spam "* REMOTE HOTLOAD INFO: Attempting http_get of #{url}"
        s.http_changes = orvik.http_get(url)
        return
      end
      request = s.http_changes
      return unless request[:complete]
      if request[:http_response_code] == 200
        s.last_greatest_tick = s.greatest_tick
        request[:response_data].to_s.each_line { |line| process_change_line line }
      end
      s.http_changes = nil
    end

    def process_change_line(line)
      s = local_state
      return if line.strip.empty?
      latest_file, time, key = line.strip.split(",", 3).map { |part| part.to_s.strip }
      latest_file = latest_file.to_s.gsub("tmp/src_backup/", "")
      time = time.to_i
      return unless time > s.greatest_tick
      s.greatest_tick = time
      unless acceptable_change?(key, latest_file)
        log_warn "* REMOTE HOTLOAD WARNING: Ignoring the change of #{key.to_s[0, 200].inspect} " \
                 "(#{latest_file.to_s[0, 200].inspect}): only Ruby files inside the game are loaded."
        return
      end
      known = s.changes[key]
      return unless time > (known ? known[:updated_at] : 0)
      log_spam "* REMOTE HOTLOAD INFO: Queueing file #{latest_file} for update."
      change = { key: key, latest_file: latest_file, updated_at: time, attempts: 0, retry_at: 0 }
      s.changes[key] = change
      s.changes_queue << change
    end

    # The change list comes from another machine: its names decide which file is written
    # here, so only plain relative paths of Ruby files are taken.
    def acceptable_change?(key, latest_file)
      plain_relative_path?(key) && key.end_with?(".rb") && plain_relative_path?(latest_file)
    end

    def plain_relative_path?(path)
      return false unless path.is_a?(String) && !path.empty?
      return false if path.start_with?("/") || path.include?("\\") || path.include?(":")
      return false if path.each_byte.any? { |b| b < 32 || b == 127 }
      path.split("/", -1).all? { |part| !part.empty? && part != "." && part != ".." }
    end

    # Downloads one at a time; a change waiting for a retry lets the ones behind it go.
    def tick_process_queue
      s = local_state
      return if s.http_file_changes || s.processing_file_changes
      now = Kernel.global_tick_count
      change = s.changes_queue.find { |c| c[:retry_at] <= now }
      return unless change
      s.changes_queue.delete(change)
      s.processing_file_changes = change
      url = "#{base_url}/vesk/#{Api.url_escape(change[:latest_file])}"
      log_spam "* REMOTE HOTLOAD INFO: Getting new version of #{change[:latest_file]} (#{url})."
      s.http_file_changes = orvik.http_get(url)
      download_failed(change, "no HTTP client") unless s.http_file_changes
    end

    def tick_process_file_retrieval
      s = local_state
      request = s.http_file_changes
      return unless request && request[:complete]
      change = s.processing_file_changes
      if request[:http_response_code] == 200
        log_info "* REMOTE HOTLOAD INFO: Loading #{change[:key]}: #{change[:latest_file]}"
        log_info request[:response_data].to_s
        s.write_file_queue << { path: change[:key], text: request[:response_data].to_s }
        s.http_file_changes = nil
        s.processing_file_changes = nil
      else
        download_failed(change, "status #{request[:http_response_code]}")
      end
    end

    def download_failed(change, why)
      s = local_state
      s.http_file_changes = nil
      s.processing_file_changes = nil
      change[:attempts] += 1
      # A newer version of the file was queued meanwhile: this one is not needed any more.
      return if s.changes[change[:key]] != change
      if change[:attempts] >= DOWNLOAD_ATTEMPTS
        log_warn "* REMOTE HOTLOAD WARNING: Getting #{change[:latest_file]} failed #{change[:attempts]} times (#{why}). Giving up on this version of #{change[:key]}."
        return
      end
      delay = 60 * (2**(change[:attempts] - 1))
      change[:retry_at] = Kernel.global_tick_count + delay
      log_warn "* REMOTE HOTLOAD WARNING: Getting #{change[:latest_file]} failed (#{why}). Retrying in #{delay} steps."
      s.changes_queue << change
    end

    def tick_write_file
      s = local_state
      s.write_file_queue.each do |entry|
        log_info "* REMOTE HOTLOAD INFO: writing file #{entry[:path]}"
        unless orvik.write_file(entry[:path], entry[:text])
          log_warn "* REMOTE HOTLOAD WARNING: Couldn't write #{entry[:path]}."
        end
      end
      s.write_file_queue = []
    end

    def log_spam(text)
      orvik.log_spam text, "Game"
    end

    def log_info(text)
      orvik.log_info text, "Game"
    end

    def log_warn(text)
      orvik.log_warn text, "Game"
    end
  end
end
