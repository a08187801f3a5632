// lumeno-service: opens the data folder, mounts every endpoint group and serves on 127.0.0.1.
#include <fmt/core.h>
#include <sodium.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <thread>

#include "crypto.hpp"
#include "options.hpp"
#include "routes.hpp"

namespace {

// The server key (code MACs, later signed upload URLs) lives beside the database, readable by us
// only.
std::expected<std::string, std::string> loadSecret(const std::filesystem::path& file) {
  if (std::ifstream in{file, std::ios::binary}) {
    std::string key(33, '\0');
    in.read(key.data(), static_cast<std::streamsize>(key.size()));
    if (in.gcount() == 32) return key.substr(0, 32);
    return std::unexpected(fmt::format("{}: expected 32 bytes", file.string()));
  }
  std::string key(32, '\0');
  randombytes_buf(key.data(), key.size());
  const auto old = umask(077);
  std::ofstream out{file, std::ios::binary};
  out.write(key.data(), static_cast<std::streamsize>(key.size()));
  umask(old);
  if (!out) return std::unexpected(fmt::format("cannot write {}", file.string()));
  return key;
}

int run(const svc::Options& options) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(options.dataDir, ec);
  if (ec) {
    fmt::print(stderr, "[startup] cannot create {}: {}\n", options.dataDir.string(), ec.message());
    return 1;
  }
  auto secret = loadSecret(options.dataDir / "server.key");
  if (!secret) {
    fmt::print(stderr, "[startup] {}\n", secret.error());
    return 1;
  }
  auto db = svc::Db::open(options.dataDir / "lumeno.db");
  if (!db) {
    fmt::print(stderr, "[startup] {}\n", db.error());
    return 1;
  }
  if (auto applied = svc::migrate(*db); !applied) {
    fmt::print(stderr, "[startup] {}\n", applied.error());
    return 1;
  }

  svc::Service service{std::move(*db), {}, std::move(*secret), {}, {}, {}};
  service.config.dev = options.dev;
  service.config.dataDir = options.dataDir;

  // Signals are taken by one thread with sigwait, so stopping the server happens outside a handler.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  httplib::Server server;
  // Request bodies: 1 MiB for the API; signed uploads stream more (svc::mountStorage).
  server.set_payload_max_length(1024 * 1024);
  // Small JSON answers must not wait for Nagle's algorithm to meet the client's delayed ACK.
  server.set_tcp_nodelay(true);
  int port = options.port;
  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    port = -1;
  }
  if (port <= 0) {
    fmt::print(stderr, "[startup] cannot listen on 127.0.0.1:{}\n", options.port);
    return 1;
  }
  service.config.webOrigin = fmt::format("http://127.0.0.1:{}", port);

  svc::Router router(server, service);
  svc::mountRegister(router);
  svc::mountLogin(router);
  svc::mountEmail(router);
  svc::mountPassword(router);
  svc::mountSessions(router);
  svc::mountMe(router);
  svc::mountAlbums(router);
  svc::mountActivity(router);
  svc::mountContactEmails(router);
  svc::mountAlbumSettings(router);
  svc::mountAlbumPublicFiles(router);
  svc::mountAlbumMembers(router);
  svc::mountShares(router);
  svc::mountSharedPublic(router);
  svc::mountEvents(router);
  svc::mountEventAlbums(router);
  svc::mountEventLinks(router);
  svc::mountPublicEvent(router);
  svc::mountFaceScan(router);
  svc::mountPhoneChange(router);
  svc::mountUserLookup(router);
  svc::mountFiles(router);
  svc::mountFolders(router);
  svc::mountTrash(router);
  svc::mountSearch(router);
  svc::mountStorage(server, service);
  svc::mountPublicUnlock(server, service);
  if (options.dev) svc::mountDevOutbox(server, service);
  router.finish();
  svc::mountSite(server, service, options.webDir);

  std::thread stopper([&server, signals] {
    int received = 0;
    sigwait(&signals, &received);
    server.stop();
  });
  stopper.detach();

  fmt::print(stdout, "[startup] data {} web {}{}\n", options.dataDir.string(),
             options.webDir.string(), options.dev ? " (development mode)" : "");
  fmt::print(stdout, "[startup] listening on http://127.0.0.1:{}\n", port);
  std::fflush(stdout);
  server.listen_after_bind();
  fmt::print(stdout, "[startup] stopped\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (!svc::crypto::init()) {
    fmt::print(stderr, "[startup] libsodium failed to initialise\n");
    return 1;
  }
  auto options = svc::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!options) {
    fmt::print(stderr, "{}\n{}", options.error(), svc::kUsage);
    return 2;
  }
  if (options->help) {
    fmt::print(stdout, "{}", svc::kUsage);
    return 0;
  }
  return run(*options);
}
