// Finding a request's socket by its two ends, and shutting its reading side.
#include "connection_end.hpp"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "common/unique_fd.hpp"

namespace svc {
namespace {

struct Endpoint {
  std::string address;
  int port = -1;
};

Endpoint endpointOf(const sockaddr_storage& sa) {
  std::array<char, INET6_ADDRSTRLEN> text{};
  if (sa.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(sa);
    inet_ntop(AF_INET, &in.sin_addr, text.data(), text.size());
    return {text.data(), ntohs(in.sin_port)};
  }
  if (sa.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(sa);
    inet_ntop(AF_INET6, &in6.sin6_addr, text.data(), text.size());
    return {text.data(), ntohs(in6.sin6_port)};
  }
  return {};
}

// The connected socket with these two ends.
int findSocket(const httplib::Request& req) {
  const lumeno::DirPtr dir(opendir("/proc/self/fd"));
  if (!dir) return -1;
  int found = -1;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    int fd = -1;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), fd);
    if (ec != std::errc() || end != name.data() + name.size() || fd == dirfd(dir.get())) continue;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t localSize = sizeof local;
    socklen_t peerSize = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) {
      continue;
    }
    if (endpointOf(local).port != req.local_port) continue;
    const auto other = endpointOf(peer);
    if (other.port == req.remote_port && other.address == req.remote_addr) {
      found = fd;
      break;
    }
  }
  return found;
}

}  // namespace

namespace {

// The request whose connection ends after its answer, on this worker thread.
struct Mark {
  std::string address;
  int port = -1;
  int localPort = -1;
};
thread_local std::optional<Mark> pendingEnd;

}  // namespace

void endConnection(const httplib::Request& req) {
  pendingEnd = Mark{req.remote_addr, req.remote_port, req.local_port};
}

void forgetConnectionEnd() {
  pendingEnd.reset();
}

void finishConnection(const httplib::Request& req) {
  if (!pendingEnd) return;
  const auto mark = *pendingEnd;
  pendingEnd.reset();
  if (mark.address != req.remote_addr || mark.port != req.remote_port ||
      mark.localPort != req.local_port) {
    return;
  }
  const int fd = findSocket(req);
  if (fd < 0) return;
  // Reading stops first (the kernel refuses what arrives from now on), then what had arrived is
  // dropped, so closing does not reset the connection under an answer the client has not read
  // yet; the library then finds the stream ended and closes it.
  shutdown(fd, SHUT_RD);
  std::array<char, 16 * 1024> sink{};
  while (recv(fd, sink.data(), sink.size(), MSG_DONTWAIT) > 0) {
  }
  shutdown(fd, SHUT_RDWR);
}

}  // namespace svc
