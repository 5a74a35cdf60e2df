/*
 * Runs the embedded HTTP/1.0 server as non-blocking sockets advanced from tick(). start opens
 * either the loopback pair or one socket on every interface. tick polls listeners and connections
 * without waiting and accepts new peers. It moves each connection through reading, waiting for the
 * game, writing the answer, draining the client's leftover bytes and closing. A completed request
 * takes over the connection's input buffer, and the request and connection point at each other
 * until respond, release, detach or quit breaks the link, so either side may go first.
 */
#include "net/http_server_core.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

#include "host/core/log.h"
#include "host/core/sigpipe.h"
#include "net/http_access.h"
#include "net/http_response.h"

// Owns everything a handed-out request points into: the input buffer split in place (method, URI,
// header lines and body), the array of header line pointers and a copy of the peer's name.
struct HttpServerRequestStorage {
    std::vector<char> buffer;  // the request's bytes, split in place
    std::vector<const char *> header_lines;
    char address[64];
};

namespace velmora::net {

namespace {

constexpr const char *kSubsystem = "HTTPServer";
// Reads are at most this size; the input buffer grows when less than half of it plus one byte is
// free.
constexpr size_t kReadStep = 1024;
// Caps how much is read and thrown away while draining, whatever linger time remains.
constexpr size_t kDrainLimit = 1 << 20;  // bytes read after an answer before giving up
constexpr int kProblemLinesPerSecond = 50;
// Sent as is when the connection limit is reached; its Content-Length of 30 is the size of the
// body line.
constexpr const char kBusyAnswer[] =
    "HTTP/1.0 503 sad face\r\nContent-Type: text/plain; charset=utf-8\r\n"
    "Content-Length: 30\r\nConnection: close\r\n\r\n503 Too many open connections\n";

// A monotonic clock, so deadlines do not move when the wall clock is changed.
uint64_t steady_now_ms() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Every socket the server owns is closed here and only here, exactly once: the descriptor
// is forgotten whatever close() reports (on Linux it is released even on EINTR, and
// closing it again could close a descriptor opened meanwhile).
int close_socket(int *fd) {
    const int result = ::close(*fd);
    *fd = -1;
    return result;
}

// Errors after which accept is simply tried again; each retry still counts against
// accepts_per_tick.
bool accept_error_is_transient(int error) {
    switch (error) {
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
        case ENETDOWN:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case ENONET:
        case EHOSTUNREACH:
        case EOPNOTSUPP:
        case ENETUNREACH:
        case EPERM:
        case ETIMEDOUT:
            return true;
        default:
            return false;
    }
}

// Out of descriptors or memory: accepting stops for this listener until the next tick, and the
// listener stays open.
bool accept_error_is_exhaustion(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

std::string address_label(const sockaddr *address) {
    char host[INET6_ADDRSTRLEN] = "?";
    char service[16] = "?";
    const socklen_t length =
        address->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    getnameinfo(address, length, host, sizeof host, service, sizeof service,
                NI_NUMERICHOST | NI_NUMERICSERV);
    if (address->sa_family == AF_INET6) return std::string("[") + host + "]:" + service;
    return std::string(host) + ":" + service;
}

// `what` is a printf format with one %s, filled with the errno text; the result is cut at 255
// characters.
std::string error_text(const char *what, int error) {
    char line[256];
    std::snprintf(line, sizeof line, what, std::strerror(error));
    return line;
}

}  // namespace

// Every text of the request points into its storage, so none of them may be used after this.
void discard_request(HttpServerRequest *request) {
    delete request->storage;
    delete request;
}

void format_peer_name(const sockaddr_storage &peer, char *out, size_t size) {
    char host[NI_MAXHOST];
    const socklen_t length =
        peer.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if ((peer.ss_family != AF_INET && peer.ss_family != AF_INET6) ||
        getnameinfo(reinterpret_cast<const sockaddr *>(&peer), length, host, sizeof host, nullptr,
                    0, NI_NUMERICHOST) != 0) {
        std::snprintf(out, size, "???");
        return;
    }
    const char *name = host;
    if (std::strncmp(name, "::ffff:", 7) == 0 && std::strchr(name + 7, '.')) name += 7;
    std::snprintf(out, size, "%.63s", name);
}

HttpServer::HttpServer(ServerConfig config) : config_(std::move(config)) {
    char name[256] = "";
    // The array starts all zero and gethostname may fill one byte less than its size, so the name
    // stays terminated even when cut. On failure the machine name stays empty.
    if (gethostname(name, sizeof name - 1) == 0) machine_name_ = name;
}

// Closes everything without answering. detach first clears the connection pointer of any request
// the game still holds, so a later respond or release of it only frees it.
HttpServer::~HttpServer() {
    for (Listener &l : listeners_) close_socket(&l.fd);
    listeners_.clear();
    for (HttpServerConnection &c : connections_) {
        detach(c);
        if (c.fd >= 0) close_socket(&c.fd);
    }
    connections_.clear();
}

// config_.now_ms, when set, replaces the steady clock for every deadline.
uint64_t HttpServer::now() const { return config_.now_ms ? config_.now_ms() : steady_now_ms(); }

// Allows up to kProblemLinesPerSecond lines per steady-clock second. Example: 60 problems in one
// second log 50. The first problem of a later second first reports the 10 others. A suppressed
// count is reported only when another problem arrives.
void HttpServer::log_problem(uint32_t level, const char *fmt, ...) {
    // A hostile peer must not be able to flood the log: at most so many lines a second.
    const uint64_t second = steady_now_ms() / 1000;
    if (second != log_second_) {
        if (suppressed_ > 0) {
            log_warn(kSubsystem, "%d more connection problems were not logged.", suppressed_);
        }
        log_second_ = second;
        logged_this_second_ = 0;
        suppressed_ = 0;
    }
    if (logged_this_second_ >= kProblemLinesPerSecond) {
        ++suppressed_;
        return;
    }
    ++logged_this_second_;
    char message[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(message, sizeof message, fmt, ap);
    va_end(ap);
    vlm_log_write(kSubsystem, level, message);
}

// Creates, configures, binds and listens on one socket. A failed step adds a message to `errors`,
// closes the socket and returns false. On success the listener is kept, and port_ becomes the port
// actually bound, which differs from the one asked for when that was 0.
bool HttpServer::open_listener(int family, const sockaddr *address, socklen_t length, bool v6only,
                               std::vector<std::string> *errors) {
    int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        errors->push_back(error_text(
            "socket() didn't create a listen socket! Will try other options! (%s)", errno));
        return false;
    }
    auto fail = [&](const char *what) {
        errors->push_back(error_text(what, errno));
        close_socket(&fd);
        return false;
    };
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        return fail("Failed to make the listen socket non-blocking! Will try other options! (%s)");
    }
    const int one = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) < 0) {
        return fail(
            "Failed to setsockopt(SO_REUSEADDR) the listen socket! Will try other options! (%s)");
    }
    if (family == AF_INET6) {
        const int value = v6only ? 1 : 0;
        if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &value, sizeof value) < 0) {
            return fail(v6only ? "Failed to setsockopt(IPV6_V6ONLY, 1) the listen socket! Will try "
                                 "other options! (%s)"
                               : "Failed to setsockopt(IPV6_V6ONLY, 0) the listen socket! Will try "
                                 "other options! (%s)");
        }
    }
    if (bind(fd, address, length) < 0) {
        return fail("Failed to bind() the listen socket! Will try other options! (%s)");
    }
    if (listen(fd, config_.backlog) < 0) {
        return fail("Failed to listen() on the listen socket! Will try other options! (%s)");
    }
    sockaddr_storage bound{};
    socklen_t bound_length = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &bound_length);
    port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 &>(bound).sin6_port
                                              : reinterpret_cast<sockaddr_in &>(bound).sin_port);
    listeners_.push_back({fd, address_label(reinterpret_cast<sockaddr *>(&bound))});
    return true;
}

// 127.0.0.1 and ::1, each on its own socket. Either one is enough: a machine without IPv6
// (or with it switched off) is served on IPv4 alone, and the other way round.
bool HttpServer::open_loopback(int port, std::vector<std::string> *errors) {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    v4.sin_port = htons(static_cast<uint16_t>(port));
    open_listener(AF_INET, reinterpret_cast<sockaddr *>(&v4), sizeof v4, false, errors);
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_addr = in6addr_loopback;
    // With port 0 both sockets share the port the first one was given.
    v6.sin6_port = htons(static_cast<uint16_t>(listeners_.empty() ? port : port_));
    open_listener(AF_INET6, reinterpret_cast<sockaddr *>(&v6), sizeof v6, true, errors);
    return !listeners_.empty();
}

// Every interface: the passive IPv6 address accepting IPv4 too, else the passive IPv4 one.
bool HttpServer::open_any(int port, std::vector<std::string> *errors) {
    char service[16];
    std::snprintf(service, sizeof service, "%d", port);
    for (int family : {AF_INET6, AF_INET}) {
        addrinfo hints{};
        hints.ai_family = family;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
        addrinfo *found = nullptr;
        const int rc = getaddrinfo(nullptr, service, &hints, &found);
        if (rc != 0) {
            // A failed IPv6 lookup is not logged, since the IPv4 one may still work.
            if (family == AF_INET) {
                log_error(kSubsystem, "getaddrinfo() failed to find where we should bind! (%s)",
                          gai_strerror(rc));
            }
            continue;
        }
        for (addrinfo *a = found; a && listeners_.empty(); a = a->ai_next) {
            open_listener(a->ai_family, a->ai_addr, a->ai_addrlen, false, errors);
        }
        freeaddrinfo(found);
        if (!listeners_.empty()) return true;
    }
    return false;
}

// A running server reports success without opening anything. A port outside 0 to 65535 is refused
// before any socket is made.
bool HttpServer::start(int port) {
    if (running_) return true;
    ignore_sigpipe();
    if (port < 0 || port > 65535) {
        log_error(kSubsystem, "Can't listen on port %d: ports are 0 to 65535.", port);
        return false;
    }
    std::vector<std::string> errors;
    const bool ok = config_.listen_all ? open_any(port, &errors) : open_loopback(port, &errors);
    for (const std::string &e : errors) {
        // A missing IPv6 (or IPv4) stack is normal when the other address worked.
        vlm_log_write(kSubsystem, ok ? LOG_LEVEL_DEBUG : LOG_LEVEL_ERROR, e.c_str());
    }
    if (!ok) {
        log_error(kSubsystem, "Failed to create a listen socket on any reasonable interface.");
        return false;
    }
    std::string where;
    for (const Listener &l : listeners_) where += (where.empty() ? "" : " and ") + l.label;
    log_info(kSubsystem, "Listening for HTTP requests on %s.", where.c_str());
    running_ = true;
    return true;
}

// Accepts up to accepts_per_tick connections per listener per tick. An unexpected error closes
// that listener for good; the server keeps running with any other listener and its open
// connections.
void HttpServer::accept_new(uint64_t now) {
    for (Listener &l : listeners_) {
        for (size_t i = 0; l.fd >= 0 && i < config_.accepts_per_tick; ++i) {
            sockaddr_storage peer{};
            socklen_t length = sizeof peer;
            const int fd = accept4(l.fd, reinterpret_cast<sockaddr *>(&peer), &length,
                                   SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0) {
                add_connection(fd, peer, now);
                continue;
            }
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK) break;
            // A client that gave up during the handshake, or a full descriptor table, is
            // no reason to stop listening: try again next frame.
            if (accept_error_is_transient(error)) continue;
            if (accept_error_is_exhaustion(error)) {
                log_problem(LOG_LEVEL_ERROR, "accept() failed (%s); trying again next frame.",
                            std::strerror(error));
                break;
            }
            log_error(kSubsystem,
                      "Error in accept()!! Closing listen socket. No more HTTP requests! (%s)",
                      std::strerror(error));
            close_socket(&l.fd);
        }
    }
    // Listeners closed above are removed only after the loop, so the vector is not changed while
    // it is walked.
    std::erase_if(listeners_, [](const Listener &l) { return l.fd < 0; });
}

// Over max_connections, the peer gets the prebuilt 503 and is closed without being listed.
// Otherwise it goes to the front of the list with the request deadline and marked ready, so the
// rest of the same tick tries to read it.
void HttpServer::add_connection(int fd, const sockaddr_storage &peer, uint64_t now) {
    char name[64];
    format_peer_name(peer, name, sizeof name);
    log_debug(kSubsystem, "New HTTP connection from %s!", name);
    if (connections_.size() >= config_.max_connections) {
        log_problem(LOG_LEVEL_WARN, "%s: already %zu open connections, answering 503.", name,
                    connections_.size());
        // Best effort: the socket's buffer is empty, so this short answer fits at once.
        (void)!send(fd, kBusyAnswer, sizeof kBusyAnswer - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        shutdown(fd, SHUT_WR);
        close_socket(&fd);
        return;
    }
    HttpServerConnection &c = connections_.emplace_front();
    c.fd = fd;
    c.peer = peer;
    // Kept for check_access, which receives it with each complete request.
    c.peer_is_loopback = is_loopback_address(peer);
    std::memcpy(c.peer_name, name, sizeof c.peer_name);
    c.deadline = now + config_.request_timeout_ms;
    c.ready = true;
}

HttpServerRequest *HttpServer::tick() {
    if (!running_) return nullptr;
    const uint64_t t = now();
    // One poll tells which sockets have something to do, so idle connections cost no
    // system call of their own each frame.
    std::vector<pollfd> &fds = poll_fds_;
    // The poll array holds the listeners first, then the connections in list order, so index walks
    // both in that order below.
    fds.clear();
    for (const Listener &l : listeners_) fds.push_back({l.fd, POLLIN, 0});
    for (const HttpServerConnection &c : connections_) {
        const short events = c.state == ConnectionState::writing ? POLLOUT : POLLIN;
        // A connection waiting for the game keeps its slot with fd -1, which poll ignores, so the
        // indexes still line up.
        fds.push_back({c.state == ConnectionState::waiting_for_game ? -1 : c.fd, events, 0});
    }
    // With a zero time-out poll never blocks the frame. If it fails, every listener and connection
    // is treated as ready.
    const bool polled = poll(fds.data(), fds.size(), 0) >= 0;
    size_t index = 0;
    bool listener_ready = !polled;
    for (; index < listeners_.size(); ++index) listener_ready |= fds[index].revents != 0;
    for (HttpServerConnection &c : connections_) c.ready = !polled || fds[index++].revents != 0;
    // Ready flags are set before accepting, so new connections keep the ready flag add_connection
    // gave them.
    if (listener_ready) accept_new(t);  // new connections are marked ready

    HttpServerRequest *done = nullptr;
    for (auto it = connections_.begin(); it != connections_.end();) {
        // A connection with no events is still advanced once its deadline has passed, so a silent
        // peer is found stalled and closed. advance does nothing while waiting for the game, so
        // that state has no time-out.
        if (it->ready || t >= it->deadline) advance(*it, t, &done);
        // Closing and erasing happen in the same pass as the step that decided to close.
        if (it->state == ConnectionState::closing) close_connection(*it);
        if (it->state == ConnectionState::closed) {
            log_spam(kSubsystem, "%s cleaned up.", it->peer_name);
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
    // Requests are prepended as they complete, so the list is newest first.
    return done;
}

void HttpServer::advance(HttpServerConnection &c, uint64_t now, HttpServerRequest **done) {
    switch (c.state) {
        case ConnectionState::reading_head:
        case ConnectionState::reading_body:
            read_request(c, now, done);
            break;
        case ConnectionState::waiting_for_game:
            break;
        case ConnectionState::writing:
            write_answer(c, now);
            break;
        case ConnectionState::draining:
            drain(c, now);
            break;
        case ConnectionState::closing:
        case ConnectionState::closed:
            break;
    }
}

// Reads until recv would block, the request is complete, it is refused or the peer is gone. Growth
// example: an empty buffer grows to 1025 bytes, and a read takes at most 1024. After that full
// read it grows to 2050, then keeps doubling up to the ceiling of the current state.
void HttpServer::read_request(HttpServerConnection &c, uint64_t now, HttpServerRequest **done) {
    const RequestLimits &limits = config_.limits;
    for (;;) {
        // Keep one byte free for the NUL that ends the body.
        if (c.in.size() - c.received < kReadStep / 2 + 1) {
            const size_t ceiling =
                (c.state == ConnectionState::reading_head ? limits.max_head_bytes
                                                          : limits.max_request_bytes) +
                kReadStep + 1;
            size_t grown = std::max(c.in.size() * 2, c.received + kReadStep + 1);
            grown = std::min(grown, ceiling);
            if (grown <= c.in.size()) {  // cannot happen: the scans refuse before this
                answer_plain(c, 413, "request too large", now);
                return;
            }
            c.in.resize(grown);
        }
        // The buffer's last byte is never read into, so split_request can put the body's NUL
        // there.
        const ssize_t n = recv(c.fd, c.in.data() + c.received, c.in.size() - c.received - 1, 0);
        // The peer closed before the whole request arrived.
        if (n == 0) {
            log_problem(LOG_LEVEL_ERROR, "%s appears to have dropped us.", c.peer_name);
            c.state = ConnectionState::closing;
            return;
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // The request deadline counts from accept and is checked only when no bytes are
                // waiting.
                if (now >= c.deadline) {
                    log_problem(LOG_LEVEL_ERROR, "%s appears to have stalled out, dropping.",
                                c.peer_name);
                    c.state = ConnectionState::closing;
                }
                return;
            }
            log_problem(LOG_LEVEL_ERROR, "%s socket read error (%s), dropping.", c.peer_name,
                        std::strerror(errno));
            c.state = ConnectionState::closing;
            return;
        }
        log_spam(kSubsystem, "Read %d more bytes from %s.", static_cast<int>(n), c.peer_name);
        c.received += static_cast<size_t>(n);
        if (c.state == ConnectionState::reading_head) {
            // head_resume carries the blank-line search over from one read to the next.
            c.head = scan_request_head(c.in.data(), c.received, limits, &c.head_resume);
            if (c.head.scan == HeadScan::refused) {
                log_problem(LOG_LEVEL_ERROR, "%s sent a bad request (%s), answering %d.",
                            c.peer_name, c.head.reason, c.head.status);
                answer_plain(c, c.head.status, c.head.reason, now);
                return;
            }
            if (c.head.scan == HeadScan::incomplete) continue;
            c.state = ConnectionState::reading_body;
            // The scan capped body_length at max_request_bytes, so it fits in size_t; one more
            // byte holds the terminating NUL.
            const size_t total = c.head.head_length + static_cast<size_t>(c.head.body_length);
            if (c.in.size() < total + 1) c.in.resize(total + 1);
        }
        // Also true straight after the head when the body came in the same read or is empty; bytes
        // past head_length + body_length are left unused.
        if (c.received >= c.head.head_length + c.head.body_length) {
            complete_request(c, now, done);
            return;
        }
    }
}

// Hands the connection's buffer to a new request record, splits it and checks access before the
// game sees anything. A refused request is freed here and answered directly. An accepted one is
// prepended to `done` and linked to its connection both ways, and the connection then waits for
// the game.
void HttpServer::complete_request(HttpServerConnection &c, uint64_t now, HttpServerRequest **done) {
    auto *storage = new HttpServerRequestStorage;
    storage->buffer = std::move(c.in);
    // A moved-from vector's state is unspecified, so it is reset to empty.
    c.in = {};
    std::memcpy(storage->address, c.peer_name, sizeof storage->address);
    SplitRequest split = split_request(storage->buffer.data(), c.head);

    const AccessRules rules{config_.token, machine_name_};
    const AccessDecision access = check_access(split.header_lines, c.peer_is_loopback, rules);
    if (access.status != 0) {
        log_problem(LOG_LEVEL_WARN, "Refused a request from %s (%s), answering %d.", c.peer_name,
                    access.reason, access.status);
        delete storage;
        answer_plain(c, access.status, access.reason, now);
        return;
    }

    // Moved into storage, so request->header_lines stays valid as long as the storage does.
    storage->header_lines = std::move(split.header_lines);
    auto *request = new HttpServerRequest{};
    request->address = storage->address;
    request->method = split.method;
    request->uri = split.uri;
    request->header_lines = storage->header_lines.data();
    request->num_header_lines = static_cast<int>(storage->header_lines.size());
    request->body = split.body;
    request->body_length = split.body_length;
    request->connection = &c;
    request->storage = storage;
    request->next = *done;
    *done = request;
    c.request = request;
    c.head_method = split.head_method;
    c.state = ConnectionState::waiting_for_game;
}

// The response time-out starts when the answer is ready, and the first send is tried at once.
void HttpServer::start_answer(HttpServerConnection &c, std::string bytes, uint64_t now) {
    c.out = std::move(bytes);
    c.written = 0;
    c.deadline = now + config_.response_timeout_ms;
    c.state = ConnectionState::writing;
    write_answer(c, now);
}

void HttpServer::answer_plain(HttpServerConnection &c, int status, const char *reason,
                              uint64_t now) {
    start_answer(c, build_plain_answer(status, reason, config_.revision), now);
}

// Sends until done or until the socket would block. MSG_NOSIGNAL stops a vanished peer from
// raising SIGPIPE; the failure then shows as a write error.
void HttpServer::write_answer(HttpServerConnection &c, uint64_t now) {
    while (c.written < c.out.size()) {
        const ssize_t n =
            send(c.fd, c.out.data() + c.written, c.out.size() - c.written, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (now >= c.deadline) {
                    log_problem(LOG_LEVEL_ERROR, "%s appears to have stalled out, dropping.",
                                c.peer_name);
                    c.state = ConnectionState::closing;
                }
                return;
            }
            log_problem(LOG_LEVEL_ERROR, "%s socket write error (%s), dropping.", c.peer_name,
                        std::strerror(errno));
            c.state = ConnectionState::closing;
            return;
        }
        log_spam(kSubsystem, "Wrote %d more bytes to %s.", static_cast<int>(n), c.peer_name);
        c.written += static_cast<size_t>(n);
    }
    log_spam(kSubsystem, "We've written the whole response to %s! Moving to close.", c.peer_name);
    c.out = {};
    // Closing while the client's bytes are still unread would reset the connection and
    // could destroy the answer before the client read it (an early 413, for one): shut
    // the write side and read until the client closes, for a short while.
    shutdown(c.fd, SHUT_WR);
    c.state = ConnectionState::draining;
    // From here `written` counts drained bytes, and the deadline becomes the linger time.
    c.deadline = now + config_.linger_ms;
    c.written = 0;
    drain(c, now);
}

// Reads and throws away what the client still sends. It stays in draining while reads would block
// before the deadline. End of stream, an error, the deadline or more than kDrainLimit bytes move
// it to closing.
void HttpServer::drain(HttpServerConnection &c, uint64_t now) {
    char scratch[4096];
    for (;;) {
        const ssize_t n = recv(c.fd, scratch, sizeof scratch, 0);
        if (n > 0) {
            c.written += static_cast<size_t>(n);
            if (c.written > kDrainLimit) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && now < c.deadline) return;
        break;  // end of stream, an error or the deadline
    }
    c.state = ConnectionState::closing;
}

void HttpServer::close_connection(HttpServerConnection &c) {
    // detach first, so a request the game still holds no longer points at a connection about to be
    // erased.
    detach(c);
    if (close_socket(&c.fd) == 0) {
        log_spam(kSubsystem, "Socket closed for %s.", c.peer_name);
    } else {
        log_problem(LOG_LEVEL_ERROR, "Error closing socket for %s: %s", c.peer_name,
                    std::strerror(errno));
    }
    c.state = ConnectionState::closed;
}

// The request handed out for this connection outlives it: it only forgets the connection.
void HttpServer::detach(HttpServerConnection &c) {
    if (c.request) c.request->connection = nullptr;
    c.request = nullptr;
}

// Answers only when the connection still exists, is waiting and belongs to this request. The
// request is freed in every case, so the caller must not use it afterwards.
void HttpServer::respond(HttpServerRequest *request, int status,
                         const std::vector<std::string_view> &header_lines, std::string_view body) {
    if (!request) return;
    HttpServerConnection *c = request->connection;
    if (c && c->state == ConnectionState::waiting_for_game && c->request == request) {
        ResponseParts parts;
        parts.status = status;
        // Only three-digit statuses are used as given; 42 or 1000 is sent as 500.
        if (status < 100 || status > 999) {
            log_error(kSubsystem, "Answering %s with 500: %d is not an HTTP status.", c->peer_name,
                      status);
            parts.status = 500;
        }
        for (std::string_view line : header_lines) {
            if (response_header_is_safe(line)) {
                parts.header_lines.push_back(line);
            } else {
                // The log shows at most 40 bytes of the name; without a colon, npos makes it the
                // first 40 bytes of the line.
                const std::string_view name = line.substr(0, std::min(line.find(':'), size_t{40}));
                log_error(kSubsystem,
                          "Dropped a response header for %s: '%.*s...' has a line break or "
                          "another control character, or no name.",
                          c->peer_name, static_cast<int>(name.size()), name.data());
            }
        }
        parts.body = body;
        parts.head_request = c->head_method;
        // Unlinked before writing, so the connection no longer matches any request.
        c->request = nullptr;
        start_answer(*c, build_response(parts, config_.revision), now());
    }
    discard_request(request);
}

// A connection still waiting for this request gets a 500; a connection that is gone or already
// answered is left alone.
void HttpServer::release(HttpServerRequest *request) {
    if (!request) return;
    HttpServerConnection *c = request->connection;
    if (c && c->state == ConnectionState::waiting_for_game && c->request == request) {
        c->request = nullptr;
        answer_plain(*c, 500, "this request was dropped without an answer", now());
    }
    discard_request(request);
}

// Stops listening first so no new peers arrive, then repeats rounds 10 ms apart. Each round ticks
// the connections on and answers newly completed requests with 503. Connections whose request the
// game holds also get a direct 503. Once shutdown_ms has passed, whatever is left is closed
// without an answer.
void HttpServer::quit() {
    if (!running_) return;
    for (Listener &l : listeners_) close_socket(&l.fd);
    listeners_.clear();
    static const std::vector<std::string_view> kHeaders = {
        "Content-Type: text/plain; charset=utf-8"};
    static const std::string_view kBody = "This server is shutting down, sorry.\n";
    const uint64_t began = now();
    while (!connections_.empty()) {
        // tick still works here because running_ is cleared only at the end.
        for (HttpServerRequest *r = tick(); r;) {
            HttpServerRequest *next = r->next;
            respond(r, 503, kHeaders, kBody);
            r = next;
        }
        for (HttpServerConnection &c : connections_) {
            if (c.state != ConnectionState::waiting_for_game) continue;
            // The request is held elsewhere (the game); answer the connection directly
            // and leave the request to its holder.
            detach(c);
            ResponseParts parts;
            parts.status = 503;
            parts.header_lines = kHeaders;
            parts.body = kBody;
            parts.head_request = c.head_method;
            start_answer(c, build_response(parts, config_.revision), now());
        }
        // The time is checked after each round, so at least one round runs.
        if (now() - began >= config_.shutdown_ms) {
            for (HttpServerConnection &c : connections_) {
                detach(c);
                if (c.fd >= 0) close_socket(&c.fd);
            }
            connections_.clear();
            break;
        }
        if (!connections_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // With running_ false and listeners_ empty, start can open the sockets again.
    running_ = false;
    port_ = 0;
}

// Blocks until a socket is ready or timeout_ms passes. Connections waiting for the game are left
// out, so they do not wake it; with nothing to watch it returns at once.
void HttpServer::wait(int timeout_ms) {
    std::vector<pollfd> fds;
    for (const Listener &l : listeners_) fds.push_back({l.fd, POLLIN, 0});
    for (const HttpServerConnection &c : connections_) {
        if (c.fd < 0 || c.state == ConnectionState::waiting_for_game) continue;
        const short events = c.state == ConnectionState::writing ? POLLIN | POLLOUT : POLLIN;
        fds.push_back({c.fd, events, 0});
    }
    if (fds.empty()) return;
    poll(fds.data(), fds.size(), timeout_ms);
}

}  // namespace velmora::net
