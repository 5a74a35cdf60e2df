# HTTP fetch: asking a web server for data while the game keeps running.
#
# args.orvik.http_get(url) starts a request and answers at once with a Hash that the
# engine fills in the background: the game looks at it each tick until :complete is true,
# then reads :http_response_code and :response_data. The game never waits.
#
# So that this sample works without internet, it fetches from itself: while you develop,
# every game also runs a small web server on this machine (port 9001 unless the setting
# httpserver.port says otherwise), and the requests it receives arrive in
# args.inputs.http_requests. Put any http:// or https:// address in the URL to fetch from
# elsewhere.

FORTUNES = ["A bug found is a bug fixed.", "Sixty ticks make a second.",
            "Every pixel counts.", "Save early, save often."]

def tick args
  args.state.url ||= "http://127.0.0.1:#{args.orvik.server_port}/fortune"
  args.state.answers ||= []

  serve args
  fetch args
  draw args
end

# The server side: answer the requests for /fortune that the game's own server received.
# Requests the game leaves alone go on to the engine's developer pages (/vesk/...).
def serve args
  args.inputs.http_requests.each do |request|
    next unless request.uri == "/fortune"
    text = FORTUNES[Kernel.tick_count / 60 % FORTUNES.length]
    request.respond 200, text, { "Content-Type" => "text/plain" }
  end
end

# The client side: one request at a time, a new one every two seconds or on Space.
def fetch args
  pending = args.state.request
  if pending.nil?
    if Kernel.tick_count % 120 == 30 || args.inputs.keyboard.key_down.space
      # nil means the request could not even start (for example a malformed URL).
      args.state.request = args.orvik.http_get(args.state.url)
      args.state.error = "could not start a request to #{args.state.url}" unless args.state.request
    end
  elsif pending[:complete]
    if pending[:http_response_code] == 200
      args.state.answers.unshift pending[:response_data]
      args.state.answers = args.state.answers.take(5)
      args.state.error = nil
    else
      # -1: no answer at all (no network, no server, refused); other codes come from the server.
      args.state.error = "request failed with code #{pending[:http_response_code]}"
    end
    args.state.request = nil
  end
end

def draw args
  args.outputs.background_color = [20, 30, 30]
  args.outputs.labels << { x: 40, y: 690, text: "GET #{args.state.url}", r: 255, g: 255, b: 255 }
  status = if args.state.error then "Error: #{args.state.error}"
           elsif args.state.request then "Waiting for the answer..."
           else "Idle. Space fetches again."
           end
  args.outputs.labels << { x: 40, y: 650, text: status, r: 200, g: 200, b: 200 }

  # Each answer received, newest first, on a green card.
  args.state.answers.each_with_index do |answer, i|
    card = { x: 40, y: 520 - i * 90, w: 1200, h: 70 }
    args.outputs.solids << card.merge(r: 40, g: 140, b: 90)
    args.outputs.labels << { x: 60, y: card[:y] + 35, text: answer, size_enum: 2,
                             vertical_alignment_enum: 1, r: 255, g: 255, b: 255 }
  end
end
