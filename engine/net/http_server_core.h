#pragma once
// The embedded server's engine: listening sockets, the connection state machine and
// answers. http_server.cpp keeps the one process-wide instance behind the exported C
// functions; tests make their own with a clock and limits of their choosing.
#include <poll.h>
#include <sys/socket.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_request_parser.h"
#include "net/http_server.h"

namespace velmora::net {

struct ServerConfig {
    bool listen_all = false;      // every interface instead of loopback only
    std::string token;            // required from other machines (listen_all)
    size_t max_connections = 64;  // more are answered 503 and closed
    size_t accepts_per_tick = 32;
    int backlog = 64;
    uint32_t request_timeout_ms = 60000;   // from accept until the whole request arrived
    uint32_t response_timeout_ms = 60000;  // from the answer until it is written
    uint32_t linger_ms = 1000;             // reading what the client still sends after the answer
    uint32_t shutdown_ms = 300;
    RequestLimits limits;
    std::string revision = "unknown";  // Server: velmora-httpd/<revision>
    uint64_t (*now_ms)() = nullptr;    // monotonic milliseconds; null: the system's clock
};

enum class ConnectionState {
    reading_head,
    reading_body,
    waiting_for_game,
    writing,
    draining,  // answer written, write side shut, reading until the client closes
    closing,
    closed,
};

}  // namespace velmora::net

struct HttpServerConnection {
    int fd = -1;
    velmora::net::ConnectionState state = velmora::net::ConnectionState::reading_head;
    std::vector<char> in;  // the request while it is read
    size_t received = 0;
    size_t head_resume = 0;
    velmora::net::HeadInfo head;
    std::string out;  // the answer while it is written
    size_t written = 0;
    uint64_t deadline = 0;     // absolute: a stalled client cannot renew it by trickling
    bool head_method = false;  // a HEAD request: the answer announces its body, sends none
    bool peer_is_loopback = false;
    char peer_name[64] = "???";
    sockaddr_storage peer{};
    HttpServerRequest *request = nullptr;  // handed out, waiting for the game
    bool ready = false;                    // the socket has something this tick
};

namespace velmora::net {

class HttpServer {
  public:
    explicit HttpServer(ServerConfig config);
    ~HttpServer();  // closes everything at once; quit() answers first
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    bool start(int port);
    bool running() const { return running_; }
    int port() const { return port_; }
    size_t connection_count() const { return connections_.size(); }
    size_t listener_count() const { return listeners_.size(); }

    HttpServerRequest *tick();
    void respond(HttpServerRequest *request, int status,
                 const std::vector<std::string_view> &header_lines, std::string_view body);
    void release(HttpServerRequest *request);
    void quit();
    // Waits until something is ready, at most timeout_ms (-1: no limit).
    void wait(int timeout_ms);

  private:
    struct Listener {
        int fd;
        std::string label;
    };

    uint64_t now() const;
    bool open_loopback(int port, std::vector<std::string> *errors);
    bool open_any(int port, std::vector<std::string> *errors);
    bool open_listener(int family, const sockaddr *address, socklen_t length, bool v6only,
                       std::vector<std::string> *errors);
    void accept_new(uint64_t now);
    void add_connection(int fd, const sockaddr_storage &peer, uint64_t now);
    void advance(HttpServerConnection &c, uint64_t now, HttpServerRequest **done);
    void read_request(HttpServerConnection &c, uint64_t now, HttpServerRequest **done);
    void complete_request(HttpServerConnection &c, uint64_t now, HttpServerRequest **done);
    void write_answer(HttpServerConnection &c, uint64_t now);
    void drain(HttpServerConnection &c, uint64_t now);
    void close_connection(HttpServerConnection &c);
    void start_answer(HttpServerConnection &c, std::string bytes, uint64_t now);
    void answer_plain(HttpServerConnection &c, int status, const char *reason, uint64_t now);
    void detach(HttpServerConnection &c);
    void log_problem(uint32_t level, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

    ServerConfig config_;
    std::vector<Listener> listeners_;
    std::vector<pollfd> poll_fds_;
    std::list<HttpServerConnection> connections_;  // newest first
    bool running_ = false;
    int port_ = 0;
    std::string machine_name_;
    uint64_t log_second_ = 0;
    int logged_this_second_ = 0;
    int suppressed_ = 0;
};

// Frees a request record without touching any connection.
void discard_request(HttpServerRequest *request);

// Formats a peer address numerically ("???" when that fails); an IPv4-mapped IPv6 address
// loses its "::ffff:" prefix.
void format_peer_name(const sockaddr_storage &peer, char *out, size_t size);

}  // namespace velmora::net
