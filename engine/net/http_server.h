#pragma once
// The embedded HTTP/1.0 server: single-threaded and non-blocking, driven once a frame from
// the simulation thread. It reads each request completely, hands complete requests to the
// game, writes back the game's answer and closes the connection.
//
// By default it listens on this machine's loopback addresses only (127.0.0.1 and ::1).
// With the cvar httpserver.listen_all it listens on every interface, and requests from
// other machines must then carry "Authorization: Bearer <token>" (the token comes from the
// cvar httpserver.token or is generated and logged). Requests whose Host, Origin or
// Sec-Fetch-Site header shows they come from a page of another site are refused.
#include <cstddef>
#include <cstdint>

#include "net/http_server_steps.h"

extern "C" {

struct HttpServerConnection;
struct HttpServerRequestStorage;

// One complete request. Its texts stay valid until the request is answered or released.
struct HttpServerRequest {
    const char *address;        // the peer's numeric address
    const char *method;         // up to the first space of the request line
    const char *uri;            // the request target (the protocol version cut off)
    const char **header_lines;  // "Name: value" as received, line ends removed
    int num_header_lines;
    const char *body;  // NUL-terminated after body_length bytes
    uint64_t body_length;
    struct HttpServerConnection *connection;  // null once the connection is gone
    struct HttpServerRequest *next;
    struct HttpServerRequestStorage *storage;  // the server's, owns the texts
};

// Registers the server's cvars (start-up): httpserver.port, httpserver.listen_all,
// httpserver.token, httpserver.max_connections, httpserver.request_timeout,
// httpserver.response_timeout. 1 on success.
int httpserver_register_cvars(void);

// httpserver_init opens the listening sockets on `port` (0: any free port);
// httpserver_quit answers what is left with 503 "This server is shutting down, sorry."
// for at most 300 ms, then closes every connection and the listening sockets
// (net/http_server_steps.h).
// The port listened on, or 0 when not running.
int httpserver_port(void);
// Accepts new connections, advances every connection and returns the requests completed in
// this call (newest first, linked through `next`) or null. The caller owns them: each one
// is given back through httpserver_respond or httpserver_release_request.
struct HttpServerRequest *httpserver_tick(void);
// Queues the answer on the request's connection and frees the request. Header lines with
// line breaks or control characters are dropped (and logged) so they cannot forge headers.
void httpserver_respond(struct HttpServerRequest *request, int status, const char **header_lines,
                        int header_count, const char *body, uint64_t body_length);
// The same with header lines given with their lengths (they may hold NUL bytes, which
// make a line unsafe like a line break does).
void httpserver_respond_lines(struct HttpServerRequest *request, int status,
                              const char *const *header_lines, const size_t *header_lengths,
                              int header_count, const char *body, uint64_t body_length);
// Frees a request nobody will answer; a connection still waiting for it gets a 500.
void httpserver_release_request(struct HttpServerRequest *request);
// Blocks until a listening socket or a connection is ready (no time-out).
void httpserver_wait(void);

// The text of a header line split at its first colon, white space around the value
// removed: writes the name length and returns the value (pointing into the line).
const char *httpserver_header_value(const char *line, int *name_length, int *value_length);

}  // extern "C"
