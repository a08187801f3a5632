// The native HTTP engine against a real loopback server started by each test.
#include "services/http_engine.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace lumeno::services {
namespace {

using namespace std::chrono_literals;

// Accepts connections on 127.0.0.1 and answers each request with `response` (or nothing at all
// when it is empty), recording what it was sent.
class LoopbackServer {
 public:
  // The port is left at zero, so the kernel picks a free one and getsockname reads it back; tests
  // can run side by side without clashing. The socket already listens before the thread starts, so
  // a client may connect as soon as the constructor returns.
  explicit LoopbackServer(std::string response) : response_(std::move(response)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd_, 8);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    // The flag is set before the shutdown, so the loop sees it once shutdown has woken a blocked
    // accept.
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    // The thread may still sit in recv on an open client, which ends only when that client closes.
    // Tests therefore declare the engine after the server, so the engine is destroyed first.
    thread_.join();
  }
  std::string url(std::string_view path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  int connections() const { return connections_; }
  std::string last_request() {
    std::lock_guard lock(mutex_);
    return request_;
  }

 private:
  // Handles one connection at a time and one request per connection, then closes it. A failing
  // accept ends the thread.
  void serve() {
    while (!stop_) {
      const int client = accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      ++connections_;
      std::string got;
      char buffer[65536];
      // Headers, then as many body bytes as Content-Length announces.
      while (got.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
      }
      const auto head_end = got.find("\r\n\r\n");
      size_t want = 0;
      // The match is case-sensitive and must lie inside the head, so the same text in a body is
      // ignored. The name with its colon and space is 16 characters long; for the body `{"a":1}`
      // the number after it is 7, and reading goes on until head_end + 4 + 7 bytes are in.
      if (auto cl = got.find("Content-Length: "); cl != std::string::npos && cl < head_end) {
        want = std::stoul(got.substr(cl + 16));
      }
      while (head_end != std::string::npos && got.size() < head_end + 4 + want) {
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
      }
      {
        // Stored before any answer goes out, so a test that has received the response head finds
        // its own request in last_request().
        std::lock_guard lock(mutex_);
        request_ = got;
      }
      // Keeps the connection open without answering, until the client closes it or the server is
      // stopping.
      if (response_.empty()) {
        while (!stop_ && recv(client, buffer, sizeof buffer, 0) > 0) {
        }
      } else {
        // A large response goes out in several partial sends. MSG_NOSIGNAL turns a client that has
        // gone away into an error return instead of a SIGPIPE that would kill the test process.
        for (size_t sent = 0; sent < response_.size();) {
          const ssize_t n =
              ::send(client, response_.data() + sent, response_.size() - sent, MSG_NOSIGNAL);
          if (n <= 0) break;
          sent += static_cast<size_t>(n);
        }
      }
      close(client);
    }
  }

  std::string response_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::string request_;
  std::thread thread_;
};

// Maps success to a text as well, so a comparison with an expected error prints something readable
// when the call unexpectedly succeeds.
template <class T>
std::string error_of(const std::expected<T, std::string>& result) {
  return result ? std::string("(succeeded)") : result.error();
}

// The callback runs on the engine's thread, so the result crosses to the test through a promise.
// The wait is bounded, which makes a lost callback show up as "timed out" instead of a hang.
[[nodiscard]] std::expected<HttpResponseHead, std::string> send_and_wait(HttpEngine& engine,
                                                                         std::uint64_t rid) {
  std::promise<std::expected<HttpResponseHead, std::string>> promise;
  engine.send(rid, [&](auto result) { promise.set_value(std::move(result)); });
  auto future = promise.get_future();
  if (future.wait_for(30s) != std::future_status::ready) return std::unexpected("timed out");
  return future.get();
}

// Reads chunks until the end flag; the error text when a read fails.
[[nodiscard]] std::expected<std::string, std::string> read_all(HttpEngine& engine,
                                                               std::uint64_t response_rid,
                                                               int* chunks = nullptr) {
  std::string body;
  for (;;) {
    // A promise can be fulfilled only once, so each read gets a new one.
    std::promise<std::expected<std::string, std::string>> promise;
    engine.read_body(response_rid, [&](auto chunk) { promise.set_value(std::move(chunk)); });
    auto chunk = promise.get_future().get();
    if (!chunk) return std::unexpected(chunk.error());
    if (chunks) ++*chunks;
    // The last byte is the flag, not body: "abc" plus a zero byte appends three characters and
    // reads on, while a lone flag of 1 appends nothing and ends the loop. That final chunk is
    // counted too.
    const bool last = chunk->back() == '\1';
    body.append(*chunk, 0, chunk->size() - 1);
    if (last) return body;
  }
}

TEST(HttpEngine, SendsTheRequestAndStreamsTheAnswer) {
  const std::string big(5 << 20,
                        'x');  // past the pause threshold, so the transfer pauses and resumes
  LoopbackServer server(
      "HTTP/1.1 201 Created\r\nContent-Type: text/plain\r\nX-Two: a\r\nX-Two: b\r\n"
      "Content-Length: " +
      std::to_string(big.size()) + "\r\nConnection: close\r\n\r\n" + big);
  HttpEngine engine;
  auto rid = engine.create(
      {"POST", server.url("/v1/albums?x=1"), {{"authorization", "Bearer t"}}, "{\"a\":1}", {}, {}});
  ASSERT_TRUE(rid);
  auto head = send_and_wait(engine, *rid);
  ASSERT_TRUE(head) << head.error();
  EXPECT_EQ(head->status, 201);
  EXPECT_EQ(head->status_text, "Created");
  EXPECT_EQ(head->url, server.url("/v1/albums?x=1"));
  // Order, spelling and the repeated X-Two must all survive; folding the headers into a map would
  // fail here.
  EXPECT_EQ((HeaderList{{"Content-Type", "text/plain"},
                        {"X-Two", "a"},
                        {"X-Two", "b"},
                        {"Content-Length", std::to_string(big.size())},
                        {"Connection", "close"}}),
            head->headers);
  int chunks = 0;
  auto body = read_all(engine, head->rid, &chunks);
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ(body->size(), big.size());
  EXPECT_GT(chunks, 2);
  const auto request = server.last_request();
  // Searching backwards from position 0 can match only at the very start, so this checks the
  // request line itself.
  EXPECT_EQ(request.rfind("POST /v1/albums?x=1 HTTP/1.1\r\n", 0), 0u) << request;
  EXPECT_NE(request.find("authorization: Bearer t\r\n"), std::string::npos);
  EXPECT_NE(request.find("\r\n\r\n{\"a\":1}"), std::string::npos);
}

TEST(HttpEngine, ABodilessPostAnnouncesAnEmptyBody) {
  LoopbackServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  HttpEngine engine;
  auto rid = engine.create({"POST", server.url("/v1/uploads/f1/confirm"), {}, {}, {}, {}});
  ASSERT_TRUE(rid);
  auto head = send_and_wait(engine, *rid);
  ASSERT_TRUE(head) << head.error();
  EXPECT_NE(server.last_request().find("Content-Length: 0\r\n"), std::string::npos)
      << server.last_request();
}

TEST(HttpEngine, ForbiddenHeadersAreRefusedBeforeAnythingIsSent) {
  LoopbackServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  HttpEngine engine;
  // A value that would smuggle in a second header line, a value holding NUL, a name with a space
  // and a method with a line break. The NUL case gives its length explicitly, because the literal
  // would otherwise end at the NUL.
  const std::vector<HttpRequestConfig> bad = {
      {"GET", server.url(), {{"x-a", "1\r\nx-injected: 2"}}, {}, {}, {}},
      {"GET", server.url(), {{"x-a", std::string("1\0", 2)}}, {}, {}, {}},
      {"GET", server.url(), {{"bad name", "1"}}, {}, {}, {}},
      {"GET\r\n", server.url(), {}, {}, {}, {}},
  };
  for (const auto& config : bad) EXPECT_FALSE(engine.create(config)) << config.method;
  // Gives a connection made by mistake time to arrive; checking at once could pass before it was
  // accepted.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(server.connections(), 0);
}

TEST(HttpEngine, CancelEndsAPendingSendAndFailuresCarryCurlsText) {
  // An empty response makes this server accept and stay silent, so the send remains pending.
  LoopbackServer silent("");
  HttpEngine engine;
  auto rid = engine.create({"GET", silent.url(), {}, {}, {}, {}});
  ASSERT_TRUE(rid);
  std::promise<std::expected<HttpResponseHead, std::string>> promise;
  engine.send(*rid, [&](auto result) { promise.set_value(std::move(result)); });
  while (silent.connections() == 0) std::this_thread::sleep_for(10ms);
  engine.cancel(*rid);
  auto result = promise.get_future().get();
  EXPECT_EQ(error_of(result), "Request cancelled");

  // Nothing is expected to listen on port 1 of the loopback address, so the connection is refused
  // at once.
  auto refused = engine.create({"GET", "http://127.0.0.1:1/", {}, {}, {}, {}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(error_of(send_and_wait(engine, *refused)), "Couldn't connect to server");
}

}  // namespace
}  // namespace lumeno::services
