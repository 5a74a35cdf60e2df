// The embedded server's cost inside the frame and its throughput.
//
// 1. Frame-step cost: the time of one server tick with no connection, with 100 idle
//    connections (a partial request each, nothing more arriving), and with 100 requests
//    waiting for the game.
// 2. Requests per second: 8 client threads send "GET /hello" in a loop over loopback while
//    the server is ticked at 60 frames a second (as the engine does) and a trivial handler
//    answers every request in the frame it arrives; then the same with back-to-back ticks.
//
// Run: build/bench/http_server_bench [seconds per throughput run, default 3]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "net/http_server_core.h"

using namespace velmora::net;
using Clock = std::chrono::steady_clock;

namespace {

int connect_loopback(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void answer_all(HttpServer &server, HttpServerRequest *r, size_t *answered) {
    while (r) {
        HttpServerRequest *next = r->next;
        server.respond(r, 200, {"Content-Type: text/plain"}, "hello");
        ++*answered;
        r = next;
    }
}

double tick_cost_us(HttpServer &server, int ticks) {
    const auto start = Clock::now();
    for (int i = 0; i < ticks; ++i) {
        HttpServerRequest *r = server.tick();
        if (r) std::abort();  // nothing may complete during the measurement
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / ticks;
}

void frame_step_cost() {
    ServerConfig config;
    config.max_connections = 256;
    config.accepts_per_tick = 256;
    config.backlog = 256;
    HttpServer server(config);
    if (!server.start(0)) std::exit(1);
    std::printf("tick, no connection:            %8.2f us\n", tick_cost_us(server, 2000));

    std::vector<int> clients;
    for (int i = 0; i < 100; ++i) {
        clients.push_back(connect_loopback(server.port()));
        const char partial[] = "GET /idle HTTP/1.0\r\nHost: localhost\r\n";
        (void)!send(clients.back(), partial, sizeof partial - 1, 0);
    }
    while (server.connection_count() < 100) server.tick();
    server.tick();
    std::printf("tick, 100 idle connections:     %8.2f us\n", tick_cost_us(server, 2000));

    std::vector<HttpServerRequest *> waiting;
    for (int fd : clients) (void)!send(fd, "\r\n", 2, 0);
    while (waiting.size() < 100) {
        for (HttpServerRequest *r = server.tick(); r; r = r->next) waiting.push_back(r);
    }
    std::printf("tick, 100 waiting for the game: %8.2f us\n", tick_cost_us(server, 2000));
    for (HttpServerRequest *r : waiting) server.respond(r, 200, {}, "bye");
    for (int i = 0; i < 50; ++i) server.tick();
    for (int fd : clients) close(fd);
}

void throughput(double seconds, bool sixty_hertz) {
    ServerConfig config;
    HttpServer server(config);
    if (!server.start(0)) std::exit(1);
    const int port = server.port();
    std::atomic<bool> stop{false};
    std::atomic<long> completed{0}, failed{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 8; ++t) {
        clients.emplace_back([&] {
            const char request[] = "GET /hello HTTP/1.0\r\nHost: localhost\r\n\r\n";
            char buffer[512];
            while (!stop.load()) {
                const int fd = connect_loopback(port);
                if (fd < 0) {
                    ++failed;
                    continue;
                }
                (void)!send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
                size_t got = 0;
                ssize_t n;
                while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) got += static_cast<size_t>(n);
                close(fd);
                (got > 0 ? completed : failed)++;
            }
        });
    }
    size_t answered = 0;
    const auto start = Clock::now();
    const auto frame = std::chrono::nanoseconds(16666667);
    auto next = start;
    while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
        answer_all(server, server.tick(), &answered);
        if (sixty_hertz) {
            next += frame;
            std::this_thread::sleep_until(next);
        }
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    stop = true;
    // Let the clients' last requests finish.
    const auto drain_until = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < drain_until) answer_all(server, server.tick(), &answered);
    for (std::thread &t : clients) t.join();
    std::printf("%-34s %8.0f requests/s (%ld answered, %ld failed)\n",
                sixty_hertz ? "throughput, ticked at 60 Hz:" : "throughput, back-to-back ticks:",
                static_cast<double>(answered) / elapsed, completed.load(), failed.load());
    server.quit();
}

}  // namespace

int main(int argc, char **argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    frame_step_cost();
    throughput(seconds, true);
    throughput(seconds, false);
    return 0;
}
