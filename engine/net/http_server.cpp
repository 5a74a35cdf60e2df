// The process-wide embedded server behind the exported httpserver_* functions, and its
// cvars.
#include "net/http_server.h"

#include <sys/random.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "build_info.h"
#include "host/core/cvar.h"
#include "host/core/log.h"
#include "net/http_request_parser.h"
#include "net/http_server_core.h"

namespace {

constexpr const char *kSubsystem = "HTTPServer";

// The defaults match those given in httpserver_register_cvars, which registers these fields by
// address.
struct ServerCvars {
    int32_t port = 9001;
    int32_t listen_all = 0;
    char *token = nullptr;
    int32_t max_connections = 64;
    int32_t request_timeout = 60000;
    int32_t response_timeout = 60000;
};

ServerCvars g_cvars;
// Null until httpserver_init starts a server and again after httpserver_quit; every exported
// function checks it before use.
std::unique_ptr<velmora::net::HttpServer> g_server;

// 128 random bits as 32 hexadecimal digits, from the system's generator (never from the
// game's random numbers, which replays depend on).
std::string generate_token() {
    unsigned char bytes[16];
    size_t got = 0;
    while (got < sizeof bytes) {
        // getrandom may return fewer bytes than asked, so the loop asks again for the rest. An
        // error or a zero result gives an empty token.
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n <= 0) return {};
        got += static_cast<size_t>(n);
    }
    std::string token;
    char hex[3];
    for (unsigned char b : bytes) {
        // Two hex digits per byte: 16 bytes give 32 characters.
        std::snprintf(hex, sizeof hex, "%02x", b);
        token += hex;
    }
    return token;
}

// A cvar of zero or less keeps the ServerConfig default; a null token cvar becomes an empty token.
velmora::net::ServerConfig config_from_cvars() {
    velmora::net::ServerConfig config;
    config.listen_all = g_cvars.listen_all != 0;
    config.token = g_cvars.token ? g_cvars.token : "";
    if (g_cvars.max_connections > 0)
        config.max_connections = static_cast<size_t>(g_cvars.max_connections);
    if (g_cvars.request_timeout > 0)
        config.request_timeout_ms = static_cast<uint32_t>(g_cvars.request_timeout);
    if (g_cvars.response_timeout > 0)
        config.response_timeout_ms = static_cast<uint32_t>(g_cvars.response_timeout);
    config.revision = VELMORA_GIT_HASH;
    return config;
}

// Listening beyond this machine is the developer's explicit choice; say so where it cannot
// be missed, with what a client on another machine needs.
bool prepare_exposure(velmora::net::ServerConfig *config) {
    // On loopback only, the config is left as it is.
    if (!config->listen_all) return true;
    const bool generated = config->token.empty();
    // An empty token means one is generated; if that fails the server falls back to loopback, so
    // it never listens widely without a token.
    if (generated) config->token = generate_token();
    if (config->token.empty()) {
        log_error(kSubsystem,
                  "Couldn't generate a token for httpserver.listen_all; listening "
                  "on this machine only.");
        config->listen_all = false;
        return true;
    }
    log_unfiltered(kSubsystem,
                   "WARNING: httpserver.listen_all is on: the HTTP server listens on every "
                   "network interface, and other machines can reach this game.");
    log_unfiltered(kSubsystem,
                   "Requests from other machines must carry the header 'Authorization: Bearer "
                   "<token>'.");
    if (generated) {
        log_unfiltered(kSubsystem,
                       "The generated token is %s (set httpserver.token to choose "
                       "your own).",
                       config->token.c_str());
    } else {
        log_unfiltered(kSubsystem, "The token is the value of httpserver.token.");
    }
    return true;
}

}  // namespace

extern "C" {

// Each registration runs only if the previous one succeeded; the result is 1 only when all six
// return nonzero.
int httpserver_register_cvars(void) {
    return cvar_register_int("httpserver.port",
                             "Port the runtime starts the embedded HTTP server on", &g_cvars.port,
                             9001) &&
           cvar_register_bool("httpserver.listen_all",
                              "True to let other machines reach the embedded HTTP server (they "
                              "need the token)",
                              &g_cvars.listen_all, 0) &&
           cvar_register_string("httpserver.token",
                                "Token other machines must send as 'Authorization: Bearer "
                                "<token>' (generated when empty)",
                                &g_cvars.token, "") &&
           cvar_register_int("httpserver.max_connections",
                             "Connections the embedded HTTP server keeps open at once",
                             &g_cvars.max_connections, 64) &&
           cvar_register_int("httpserver.request_timeout",
                             "Milliseconds a client has to send its whole request",
                             &g_cvars.request_timeout, 60000) &&
           cvar_register_int("httpserver.response_timeout",
                             "Milliseconds a client has to read the whole answer",
                             &g_cvars.response_timeout, 60000);
}

int httpserver_init(int port) {
    // A running server is kept: a second init returns 1 without rereading the cvars or changing
    // the port.
    if (g_server && g_server->running()) return 1;
    velmora::net::ServerConfig config = config_from_cvars();
    prepare_exposure(&config);
    auto server = std::make_unique<velmora::net::HttpServer>(std::move(config));
    // On failure the new server is destroyed here and g_server is left unchanged.
    if (!server->start(port)) return 0;
    g_server = std::move(server);
    return 1;
}

int httpserver_port(void) { return g_server ? g_server->port() : 0; }

HttpServerRequest *httpserver_tick(void) { return g_server ? g_server->tick() : nullptr; }

void httpserver_respond_lines(HttpServerRequest *request, int status,
                              const char *const *header_lines, const size_t *header_lengths,
                              int header_count, const char *body, uint64_t body_length) {
    if (!request) return;
    std::vector<std::string_view> lines;
    // A null array or a count of zero or less gives no lines. Null entries are skipped, so
    // header_lengths is read only for non-null lines.
    for (int i = 0; header_lines && i < header_count; ++i) {
        if (header_lines[i]) lines.emplace_back(header_lines[i], header_lengths[i]);
    }
    // A null body is sent as an empty one, whatever body_length says.
    const std::string_view text(body ? body : "", body ? body_length : 0);
    if (g_server) {
        g_server->respond(request, status, lines, text);
    } else {
        // The server is gone (shut down): nothing to answer, only the record to free.
        velmora::net::discard_request(request);
    }
}

void httpserver_respond(HttpServerRequest *request, int status, const char **header_lines,
                        int header_count, const char *body, uint64_t body_length) {
    std::vector<size_t> lengths;
    // strlen makes each line end at its first NUL; null entries get 0 and are skipped later.
    for (int i = 0; header_lines && i < header_count; ++i) {
        lengths.push_back(header_lines[i] ? std::strlen(header_lines[i]) : 0);
    }
    httpserver_respond_lines(request, status, header_lines, lengths.data(), header_count, body,
                             body_length);
}

void httpserver_release_request(HttpServerRequest *request) {
    if (!request) return;
    // Without a server there is no connection to answer 500 on, so the request is only freed.
    if (g_server) {
        g_server->release(request);
    } else {
        velmora::net::discard_request(request);
    }
}

void httpserver_quit(void) {
    if (!g_server) return;
    // quit answers or closes every connection before the server object is destroyed.
    g_server->quit();
    g_server.reset();
}

void httpserver_wait(void) {
    // -1 makes poll wait without a time-out.
    if (g_server) g_server->wait(-1);
}

const char *httpserver_header_value(const char *line, int *name_length, int *value_length) {
    // A null line is read as an empty one.
    const velmora::net::HeaderField field = velmora::net::split_header_line(line ? line : "");
    // Lengths are narrowed to int.
    if (name_length) *name_length = static_cast<int>(field.name.size());
    if (value_length) *value_length = static_cast<int>(field.value.size());
    // A line without a colon has no value view, so the pointer returned is the line's terminating
    // NUL, with a value length of 0.
    return field.value.data() ? field.value.data() : line + (line ? std::strlen(line) : 0);
}

}  // extern "C"
