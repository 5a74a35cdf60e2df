# Requests of the embedded server as the runtime keeps them: their fields, their text
# forms, the rejection of stale ones and the answers at quit. Requests made here have no
# server-side handle (nil), so answering them only removes them from the runtime's list.

def make_request(uri = "/", body = "", headers = { "Host" => "localhost" })
  $orvik.new_http_request("127.0.0.1", "POST", uri, headers, body, nil)
  $orvik.instance_variable_get(:@http_requests).last
end

def clear_requests
  $orvik.instance_variable_get(:@http_requests).clear
end

def test_request_fields_and_derived_body(args, assert)
  clear_requests
  raw = "--------------------------abc\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nvalue\r\n" \
        "--------------------------abc--\r\n"
  r = make_request("/vesk/eval/?x=1", raw)
  assert.equal! r.uri, "/vesk/eval/?x=1"
  assert.equal! r.address, "127.0.0.1"
  assert.equal! r.method, "POST"
  assert.equal! r.raw_body, raw
  assert.equal! r.body, "\r\nvalue\r\n"
  assert.equal! r.ignore_tick_count, Kernel.tick_count + 1800
  parts = r.id.split("-")
  assert.equal! parts.length, 4
  parts.drop(1).each { |n| assert.true! (100000...200000).include?(n.to_i), n }
  $orvik.new_http_request("::1", "GET", "/", {}, nil, nil)
  assert.nil! $orvik.instance_variable_get(:@http_requests).last.body
  clear_requests
end

def test_request_text_forms(args, assert)
  clear_requests
  r = make_request("/u", "b", { "Host" => "localhost", "X-A" => "1" })
  assert.equal! r.serialize.keys, [:id, :uri, :address, :method, :headers, :raw_body, :body]
  assert.equal! r.inspect, r.serialize.to_s
  assert.equal! r.to_s, "* HTTPRequest\n** id\n#{r.id}\n** uri\n/u\n** address\n127.0.0.1\n" \
                        "** method\nPOST\n** headers\n*** Host\nlocalhost\n*** X-A\n1\n" \
                        "** raw_body\nb\n** body\nb\n"
  clear_requests
end

# A game seeded for a replay must draw the same numbers whether or not requests arrive.
def test_request_ids_leave_the_game_random_numbers_alone(args, assert)
  srand(1234)
  expected = Array.new(5) { rand(1000) }
  srand(1234)
  drawn = []
  5.times do
    make_request
    drawn << rand(1000)
  end
  assert.equal! drawn, expected
  clear_requests
end

def test_stale_requests_are_all_rejected(args, assert)
  clear_requests
  requests = Array.new(6) { make_request }
  requests.each { |r| r.instance_variable_set(:@ignore_tick_count, Kernel.tick_count) }
  fresh = make_request("/fresh")
  $orvik.reject_stale_http_requests
  assert.equal! $orvik.instance_variable_get(:@http_requests), [fresh]
  clear_requests
end

def test_every_pending_request_is_answered_at_quit(args, assert)
  clear_requests
  5.times { make_request }
  $orvik.answer_pending_http_requests_at_quit
  assert.equal! $orvik.instance_variable_get(:@http_requests), []
end

def test_respond_forgets_the_handle(args, assert)
  clear_requests
  r = make_request
  r.reqcptr = :placeholder
  sent = []
  misc = $orvik.ffi_misc
  misc.define_singleton_method(:http_respond) { |*a| sent << a; nil }
  r.respond(201, 42, { "X-A" => "1", "Content-Type" => "text/plain" })
  r.respond(500, "again")
  misc.singleton_class.send(:remove_method, :http_respond)
  assert.equal! sent, [[:placeholder, 201, "42", ["X-A: 1", "Content-Type: text/plain"]]]
  assert.nil! r.reqcptr
  assert.equal! $orvik.instance_variable_get(:@http_requests), []
end

def raised(klass)
  yield
  nil
rescue klass => e
  e.class
end

# Bad arguments from a game are clear errors; refused URLs never start a transfer.
def test_client_arguments(args, assert)
  misc = $orvik.ffi_misc
  cb = Orvik::Runtime::HTTPCallbacks.new
  assert.equal! raised(TypeError) { misc.http_get(cb, "http://127.0.0.1:1/", [1]) }, TypeError
  assert.equal! raised(ArgumentError) { misc.http_get(cb, "http://127.0.0.1:1/", ["X: a\0b"]) }, ArgumentError
  assert.equal! raised(TypeError) { misc.http_post(cb, "http://127.0.0.1:1/", nil, [:name, "v"]) }, TypeError
  assert.nil! $orvik.http_get("ftp://127.0.0.1/file")
  assert.nil! $orvik.http_get("file:///etc/hostname")
  assert.nil! $orvik.http_get("http://127.0.0.1:1/", ["X-Injected: a\r\nHost: elsewhere"])
  assert.nil! misc.http_respond("not a request", 200, "body", [])
  assert.nil! misc.http_respond(FFI::CPtr.new, 200, "body", [])
end
