#pragma once
// The embedded HTTP server as Ruby, the simulation frame and shutdown drive it. Ruby
// starts it (the runtime's start_server!), so start-up has no step for it.
//
// httpserver_init and httpserver_quit live with the server (net/http_server.cpp);
// httpserver_frame hands requests to the runtime, builds Ruby values and so lives with the
// bindings (bindings/ffi_http_server.cpp).
struct ruby_host;

extern "C" {

// Opens the listening socket on `port`. 1 on success, 0 when the server cannot listen.
int httpserver_init(int port);

// Simulation frame, after the input events: hands the requests completed since the last
// frame to the runtime (`new_http_request`).
void httpserver_frame(struct ruby_host *host);

// Shutdown, after the render context is deleted: answers what is still open and closes
// every socket.
void httpserver_quit(void);

}  // extern "C"
