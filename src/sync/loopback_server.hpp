// A small HTTP/1.1 server on 127.0.0.1 for the upload tests: it accepts connections one at a time,
// reads one request (head and Content-Length body, optionally slowly), records it, and answers
// with a fixed status and body. Plain sockets and one thread; no HTTP library in between.
#pragma once

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumeno::sync::testing {

// Listens on a free local port and lets one background thread take each connection through
// reading, recording, answering and closing before it accepts the next. The constructor is
// listening before it returns, so url() can be used at once. The test's thread and the server
// thread share the atomic stop flag and counter, and the request list under a mutex. The
// destructor sets the flag and joins, so it waits for a connection still being handled, and closes
// the listener only afterwards.
class LoopbackServer {
 public:
  struct Request {
    std::string request_line;
    std::vector<std::string> header_lines;  // as sent, in order
    std::string body;
  };
  struct Options {
    std::string status_line = "HTTP/1.1 200 OK";
    std::string body;
    // Upper limit for one read of the body. With read_delay it caps the speed: 65536 bytes and 100
    // ms give at most 640 KiB per second.
    std::size_t read_size = 1 << 20;
    std::chrono::milliseconds read_delay{0};  // after each read of the body: a slow link
  };

  explicit LoopbackServer(Options options) : options_(std::move(options)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes the kernel choose a free port; getsockname() below writes the chosen one back
    // into address.
    address.sin_port = 0;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    socklen_t length = sizeof address;
    if (::bind(listener_, raw, sizeof address) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, raw, &length) != 0) {
      throw std::runtime_error("loopback server: cannot listen");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }

  std::string url(const std::string& path = "/bucket/key") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Counts accepted connections, including those that close before a full head arrives, so it can
  // exceed requests().size().
  int connections() const { return connections_; }
  std::vector<Request> requests() {
    const std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      // The 20 ms timeout bounds how long an idle server takes to notice stop_.
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++connections_;
      handle(fd);
      ::close(fd);
    }
  }

  static bool read_some(int fd, std::string& into, std::size_t limit) {
    std::string buffer(limit, '\0');
    const ssize_t n = ::recv(fd, buffer.data(), limit, 0);
    if (n <= 0) return false;
    into.append(buffer.data(), static_cast<std::size_t>(n));
    return true;
  }

  void handle(int fd) {
    std::string data;
    std::size_t head_end = std::string::npos;
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
      if (!read_some(fd, data, 65536)) return;
    }
    Request request;
    std::size_t content_length = 0;
    std::size_t pos = 0;
    bool first = true;
    // head_end is the CRLF that ends the last header line, so find() always succeeds. For "GET /
    // HTTP/1.1", "A: b" and the blank line, head_end is 20 and pos goes 0, 16, 22.
    while (pos < head_end) {
      const auto eol = data.find("\r\n", pos);
      const auto line = data.substr(pos, eol - pos);
      pos = eol + 2;
      if (first) {
        request.request_line = line;
        first = false;
        continue;
      }
      request.header_lines.push_back(line);
      if (::strncasecmp(line.c_str(), "content-length:", 15) == 0) {
        content_length = std::stoul(line.substr(15));
      }
    }
    // Reads of the head may already have taken in part of the body; those bytes count towards
    // content_length.
    request.body = data.substr(head_end + 4);
    while (request.body.size() < content_length) {
      if (!read_some(fd, request.body,
                     std::min(options_.read_size, content_length - request.body.size())))
        break;
      if (options_.read_delay.count() > 0) std::this_thread::sleep_for(options_.read_delay);
    }
    {
      // Recorded before the answer is sent, so a client that has its response finds the request in
      // requests().
      const std::lock_guard lock(mutex_);
      requests_.push_back(std::move(request));
    }
    const std::string response = options_.status_line +
                                 "\r\nContent-Length: " + std::to_string(options_.body.size()) +
                                 "\r\nConnection: close\r\n\r\n" + options_.body;
    std::size_t sent = 0;
    while (sent < response.size()) {
      // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
      // into an error instead of a SIGPIPE that would end the test process.
      const ssize_t n = ::send(fd, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
  }

  Options options_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::vector<Request> requests_;
  std::thread thread_;
};

}  // namespace lumeno::sync::testing
