// The embedded server on real loopback sockets, driven tick by tick as the frame does,
// with raw clients that behave well, badly and hostilely.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/core/log_capture.h"
#include "net/http_server_core.h"

using namespace velmora::net;

namespace {

uint64_t g_now = 1000;
uint64_t fake_now() { return g_now; }

size_t open_descriptors() {
    size_t n = 0;
    DIR *dir = opendir("/proc/self/fd");
    while (dirent *e = readdir(dir)) n += e->d_name[0] != '.';
    closedir(dir);
    return n;
}

// A client socket on the server's loopback port.
class Peer {
  public:
    explicit Peer(int port, int family = AF_INET) {
        fd_ = socket(family, SOCK_STREAM, 0);
        sockaddr_storage s{};
        socklen_t length;
        if (family == AF_INET) {
            auto &a = reinterpret_cast<sockaddr_in &>(s);
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof a;
        } else {
            auto &a = reinterpret_cast<sockaddr_in6 &>(s);
            a.sin6_family = AF_INET6;
            a.sin6_port = htons(static_cast<uint16_t>(port));
            a.sin6_addr = in6addr_loopback;
            length = sizeof a;
        }
        connected_ = connect(fd_, reinterpret_cast<sockaddr *>(&s), length) == 0;
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    }
    ~Peer() {
        if (fd_ >= 0) close(fd_);
    }
    bool connected() const { return connected_; }
    void send_text(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
    }
    // Reads what is there; sets closed() at the end of the stream or a reset.
    void pump() {
        char buffer[4096];
        for (;;) {
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n > 0) {
                received_.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closed_ = true;
            return;
        }
    }
    // Resets the connection instead of closing it politely.
    void abort_connection() {
        linger l{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        close(fd_);
        fd_ = -1;
    }
    bool closed() const { return closed_; }
    const std::string &received() const { return received_; }

  private:
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    std::string received_;
};

class HttpServerTest : public ::testing::Test {
  protected:
    ServerConfig config() {
        ServerConfig c;
        c.revision = "test";
        c.linger_ms = 200;
        return c;
    }

    void start(ServerConfig c) {
        server_ = std::make_unique<HttpServer>(std::move(c));
        ASSERT_TRUE(server_->start(0));
        port_ = server_->port();
        ASSERT_GT(port_, 0);
    }

    // Ticks the server (as frames do) until `done` holds or two seconds pass; requests that
    // complete meanwhile are collected in `requests_`.
    bool drive(const std::function<bool()> &done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < until) {
            for (HttpServerRequest *r = server_->tick(); r;) {
                HttpServerRequest *next = r->next;
                requests_.push_back(r);
                r = next;
            }
            for (Peer *p : peers_) p->pump();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    Peer &connect_peer(int family = AF_INET) {
        owned_.push_back(std::make_unique<Peer>(port_, family));
        peers_.push_back(owned_.back().get());
        return *owned_.back();
    }

    // Sends a request and waits until the server hands it out.
    HttpServerRequest *request(Peer &peer, std::string_view bytes) {
        const size_t before = requests_.size();
        peer.send_text(bytes);
        if (!drive([&] { return requests_.size() > before; })) return nullptr;
        return requests_.back();
    }

    std::string answer_of(Peer &peer) {
        drive([&] { return peer.closed(); });
        return peer.received();
    }

    void TearDown() override {
        server_.reset();
        owned_.clear();
    }

    LogCapture log_{"debug"};
    std::unique_ptr<HttpServer> server_;
    int port_ = 0;
    std::vector<std::unique_ptr<Peer>> owned_;
    std::vector<Peer *> peers_;
    std::vector<HttpServerRequest *> requests_;
};

struct BadRequest {
    const char *name;
    std::string bytes;
    const char *status_line;  // null: the connection is only closed
};

}  // namespace

TEST_F(HttpServerTest, AnswersARequestByteForByte) {
    start(config());
    Peer &peer = connect_peer();
    const std::string body("x\0y\r\n", 5);
    HttpServerRequest *r = request(peer,
                                   "POST /hello?a=1 HTTP/1.0\r\nHost:localhost\r\n"
                                   "Content-Length: 5\r\n\r\n" +
                                       body);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->method, "POST");
    EXPECT_STREQ(r->uri, "/hello?a=1");
    EXPECT_STREQ(r->address, "127.0.0.1");
    ASSERT_EQ(r->num_header_lines, 2);
    EXPECT_STREQ(r->header_lines[0], "Host:localhost");
    EXPECT_EQ(std::string(r->body, r->body_length), body);

    server_->respond(r, 200, {"X-Answer: 42", "Content-Type: text/plain"},
                     std::string_view("ok\0!", 4));
    EXPECT_EQ(answer_of(peer),
              "HTTP/1.0 200 happy face\r\nServer: velmora-httpd/test\r\n"
              "Content-Length: 4\r\nConnection: close\r\n"
              "X-Answer: 42\r\nContent-Type: text/plain\r\n\r\n" +
                  std::string("ok\0!", 4));
    EXPECT_TRUE(drive([&] { return server_->connection_count() == 0; }));
}

TEST_F(HttpServerTest, HeadRequestsAnnounceTheBodyAndSendNone) {
    start(config());
    Peer &peer = connect_peer();
    HttpServerRequest *r = request(peer, "HEAD / HTTP/1.0\r\n\r\n");
    ASSERT_NE(r, nullptr);
    server_->respond(r, 200, {}, std::string(1000, 'b'));
    const std::string answer = answer_of(peer);
    EXPECT_NE(answer.find("Content-Length: 1000\r\n"), std::string::npos);
    EXPECT_EQ(answer.substr(answer.size() - 4), "\r\n\r\n");
}

TEST_F(HttpServerTest, BadRequestsAreAnsweredAndTheListenerLivesOn) {
    start(config());
    const BadRequest cases[] = {
        {"negative length", "POST / HTTP/1.0\r\nContent-Length: -1\r\n\r\n", "HTTP/1.0 400"},
        {"duplicate length", "POST / HTTP/1.0\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\nab",
         "HTTP/1.0 400"},
        {"bogus request line", "HELLO\r\n\r\n", "HTTP/1.0 400"},
        {"too large, body on its way",
         "POST / HTTP/1.0\r\nContent-Length: 600000\r\n\r\n" + std::string(100000, 'z'),
         "HTTP/1.0 413"},
        {"head too large", "GET /" + std::string(70000, 'a'), "HTTP/1.0 431"},
        {"chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
         "HTTP/1.0 501"},
        {"another site", "GET / HTTP/1.0\r\nHost: evil.example\r\n\r\n", "HTTP/1.0 403"},
        {"dropped mid-head", "GET / HTTP/1.0\r\nHo", nullptr},
    };
    for (const BadRequest &c : cases) {
        Peer &peer = connect_peer();
        peer.send_text(c.bytes);
        if (!c.status_line) {
            peer.abort_connection();
            EXPECT_TRUE(drive([&] { return server_->connection_count() == 0; })) << c.name;
            continue;
        }
        const std::string answer = answer_of(peer);
        EXPECT_EQ(answer.substr(0, 12), c.status_line) << c.name << ": " << answer;
        EXPECT_TRUE(requests_.empty()) << c.name;
    }
    EXPECT_TRUE(drive([&] { return server_->connection_count() == 0; }));
    EXPECT_TRUE(server_->running());
    Peer &good = connect_peer();
    HttpServerRequest *r = request(good, "GET /still-here HTTP/1.0\r\n\r\n");
    ASSERT_NE(r, nullptr);
    server_->respond(r, 204, {}, {});
    EXPECT_EQ(answer_of(good).substr(0, 12), "HTTP/1.0 204");
}

TEST_F(HttpServerTest, DeadlinesAreAbsolute) {
    g_now = 1000;
    ServerConfig c = config();
    c.now_ms = fake_now;
    c.request_timeout_ms = 5000;
    start(c);
    Peer &trickler = connect_peer();
    ASSERT_TRUE(drive([&] { return server_->connection_count() == 1; }));
    // One byte a "second": every byte arrives, yet the request is dropped at its deadline.
    const std::string bytes = "GET /slow HTTP/1.0\r\nHost: localhost\r\n\r\n";
    for (size_t i = 0; i < 7; ++i) {
        trickler.send_text(bytes.substr(i, 1));
        g_now += 1000;
        drive([] { return true; });
    }
    EXPECT_TRUE(drive([&] { return trickler.closed(); }));
    EXPECT_EQ(server_->connection_count(), 0u);
    EXPECT_TRUE(requests_.empty());
}

TEST_F(HttpServerTest, ConnectionsAreCappedAndSocketsClosedOnce) {
    ServerConfig c = config();
    c.max_connections = 4;
    start(c);
    const size_t baseline = open_descriptors();
    std::vector<Peer *> idle;
    for (int i = 0; i < 4; ++i) idle.push_back(&connect_peer());
    ASSERT_TRUE(drive([&] { return server_->connection_count() == 4; }));
    Peer &extra = connect_peer();
    EXPECT_EQ(answer_of(extra).substr(0, 12), "HTTP/1.0 503");

    // A client that resets before the server accepts it, and ones that vanish mid-request.
    Peer &reset = connect_peer();
    reset.abort_connection();
    for (Peer *p : idle) p->abort_connection();
    ASSERT_TRUE(drive([&] { return server_->connection_count() == 0; }));

    Peer &good = connect_peer();
    HttpServerRequest *r = request(good, "GET / HTTP/1.0\r\n\r\n");
    ASSERT_NE(r, nullptr);
    server_->respond(r, 200, {}, "fine");
    EXPECT_NE(answer_of(good).find("fine"), std::string::npos);
    ASSERT_TRUE(drive([&] { return server_->connection_count() == 0; }));
    // Every server-side socket is gone; what is left are the test's own "extra" and "good".
    EXPECT_EQ(open_descriptors(), baseline + 2);
}

TEST_F(HttpServerTest, UnsafeAnswersAreCleanedUp) {
    start(config());
    Peer &a = connect_peer();
    HttpServerRequest *r = request(a, "GET / HTTP/1.0\r\n\r\n");
    ASSERT_NE(r, nullptr);
    server_->respond(r, 200, {"X-Ok: 1", "X-Bad: 1\r\nSet-Cookie: session=stolen", "Broken"}, "b");
    const std::string answer = answer_of(a);
    EXPECT_NE(answer.find("X-Ok: 1\r\n"), std::string::npos);
    EXPECT_EQ(answer.find("Set-Cookie"), std::string::npos);
    EXPECT_EQ(answer.find("Broken"), std::string::npos);

    Peer &b = connect_peer();
    r = request(b, "GET / HTTP/1.0\r\n\r\n");
    ASSERT_NE(r, nullptr);
    server_->respond(r, 99999, {}, "x");
    EXPECT_EQ(answer_of(b).substr(0, 12), "HTTP/1.0 500");

    Peer &c = connect_peer();
    r = request(c, "GET / HTTP/1.0\r\n\r\n");
    ASSERT_NE(r, nullptr);
    server_->release(r);  // nobody will answer it
    EXPECT_EQ(answer_of(c).substr(0, 12), "HTTP/1.0 500");
}

TEST_F(HttpServerTest, QuitAnswersWhatIsLeftAndKeepsHeldRequestsValid) {
    start(config());
    Peer &held = connect_peer();
    HttpServerRequest *r = request(held, "GET /held HTTP/1.0\r\n\r\n");
    ASSERT_NE(r, nullptr);
    Peer &late = connect_peer();
    ASSERT_TRUE(drive([&] { return server_->connection_count() == 2; }));
    late.send_text("GET /late HTTP/1.0\r\n\r\n");

    server_->quit();
    EXPECT_FALSE(server_->running());
    EXPECT_EQ(server_->connection_count(), 0u);
    for (Peer *p : {&held, &late}) {
        drive([&] { return p->closed(); });
        EXPECT_EQ(p->received().substr(0, 12), "HTTP/1.0 503") << p->received();
        EXPECT_NE(p->received().find("This server is shutting down, sorry.\n"), std::string::npos);
    }
    // The game still holds its request: its texts are intact, answering it does nothing.
    EXPECT_STREQ(r->uri, "/held");
    EXPECT_EQ(r->connection, nullptr);
    server_->respond(r, 200, {}, "too late");
}

TEST_F(HttpServerTest, ServesIPv6LoopbackWhenTheMachineHasIt) {
    start(config());
    Peer &peer = connect_peer(AF_INET6);
    if (!peer.connected()) GTEST_SKIP() << "no IPv6 loopback on this machine";
    HttpServerRequest *r = request(peer, "GET / HTTP/1.0\r\nHost: [::1]\r\n\r\n");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->address, "::1");
    server_->respond(r, 200, {}, "six");
    EXPECT_NE(answer_of(peer).find("six"), std::string::npos);
}
