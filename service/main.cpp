// lumeno-service: opens the data folder, mounts every endpoint group and serves on 127.0.0.1.
#include <curl/curl.h>
#include <fmt/core.h>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <thread>

#include "common/usable_cores.hpp"
#include "connection_workers.hpp"
#include "crypto.hpp"
#include "disk_reserve.hpp"
#include "face_worker.hpp"
#include "migrations.hpp"
#include "options.hpp"
#include "routes.hpp"
#include "storage_sweep.hpp"
#include "thumbnail_queue.hpp"
#include "thumbnails.hpp"

namespace {

// Threads for connections: one per open connection, so slow or idle clients hold only their own.
// The ceiling keeps a flood of connections within memory (a thread's stack is touched only as
// far as it goes); past it connections wait for a thread. A few stay when idle.
constexpr std::size_t kConnectionThreads = 1024;
constexpr std::size_t kConnectionThreadsKept = 16;
constexpr std::chrono::seconds kConnectionThreadIdle{30};
// Room kept back for deleting on a full disk: the log and pages of a big deletion.
constexpr std::uint64_t kDiskReserveBytes = 16ULL << 20;
// A client that sends nothing for this long, between header lines or body bytes, is cut off.
constexpr std::chrono::seconds kReadTimeout{5};
// Photos waiting for a thumbnail made ahead: five grid pages. Past that a long import's oldest are
// left to be made on request, as the grid shows the newest first.
constexpr std::size_t kThumbnailsWaiting = 1000;

// The server key (code MACs, later signed upload URLs) lives beside the database, readable by us
// only.
[[nodiscard]] std::expected<std::string, std::string> loadSecret(
    const std::filesystem::path& file) {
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
  // Otherwise it would start and answer every write with an error.
  if (auto why = svc::cannotWriteIn(options.dataDir)) {
    fmt::print(stderr, "[startup] cannot write in the data folder {}: {}\n",
               options.dataDir.string(), *why);
    return 1;
  }
  auto secret = loadSecret(options.dataDir / "server.key");
  if (!secret) {
    fmt::print(stderr, "[startup] {}\n", secret.error());
    return 1;
  }
  const auto dbFile = options.dataDir / "lumeno.db";
  auto db = lumeno::Database::open(dbFile);
  if (!db) {
    fmt::print(stderr, "[startup] cannot open {}: {}\n", dbFile.string(), db.error().what());
    return 1;
  }
  // SQLite opens a file it may not write read-only, without a word.
  if (db->read_only()) {
    fmt::print(stderr, "[startup] cannot write {}: it is read-only\n", dbFile.string());
    return 1;
  }
  if (auto applied = svc::migrate(*db); !applied) {
    fmt::print(stderr, "[startup] {}\n", applied.error());
    return 1;
  }
  // No transfer is running yet: whatever a crash left half-done goes before the first request.
  if (const auto swept = svc::sweepStorage(*db, options.dataDir);
      swept.partial + swept.orphans > 0) {
    fmt::print(stdout, "[startup] removed what a crash left: {} unfinished, {} without a record\n",
               swept.partial, swept.orphans);
  }

  svc::Service service{svc::Connections(std::move(*db)), {}, std::move(*secret), {}, {}, {}};
  // A reader per core the service may use: more would only wait for a core.
  if (auto readers =
          service.db.openReaders(dbFile, std::clamp<std::size_t>(lumeno::usable_cores(), 2, 16));
      !readers) {
    fmt::print(stderr, "[startup] cannot open {}: {}\n", dbFile.string(), readers.error());
    return 1;
  }
  svc::DiskReserve diskReserve(options.dataDir / "reserve", kDiskReserveBytes);
  service.diskReserve = &diskReserve;
  service.config.dev = options.dev;
  service.config.dataDir = options.dataDir;
  if (!options.smtpUrl.empty()) {
    auto smtp = svc::loadSmtpSettings(options.smtpUrl, options.smtpConfig);
    if (!smtp) {
      fmt::print(stderr, "[startup] {}\n", smtp.error());
      return 1;
    }
    service.config.smtp = std::move(*smtp);
  }

  // Signals are taken by one thread with sigwait, so stopping the server happens outside a handler.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  // After the mask, which its threads inherit (a signal taken by one of them would end the service
  // on the spot), and before the server, so it outlives every handler that hands it a photo.
  svc::thumbs::ThumbnailQueue thumbnailsAhead(svc::thumbs::backgroundThumbnailSlots(),
                                              kThumbnailsWaiting);
  service.thumbnailsAhead = &thumbnailsAhead;
  std::optional<svc::faces::FaceWorker> faces;
  if (!options.faceNode.empty()) {
    faces.emplace(service, svc::faces::WorkerCommand{options.faceNode, options.faceWorker});
    service.faces = &*faces;
  } else {
    std::lock_guard guard(service.lock);
    svc::faces::failWaitingScans(service.db);
  }

  httplib::Server server;
  // The library's default pool of eight, or any fixed pool, is held by as many slow clients.
  server.new_task_queue = [] {
    return new svc::ConnectionWorkers(kConnectionThreads, kConnectionThreadsKept,
                                      kConnectionThreadIdle);
  };
  server.set_read_timeout(kReadTimeout);
  // The library listens with a backlog of five: connections opened at once past it are reset.
  // Listening again on the bound socket sets the kernel's own limit instead.
  int listening = -1;
  server.set_socket_options([&listening](socket_t sock) {
    httplib::default_socket_options(sock);
    listening = sock;
  });
  // Small JSON answers must not wait for Nagle's algorithm to meet the client's delayed ACK.
  server.set_tcp_nodelay(true);
  int port = options.port;
  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    port = -1;
  }
  if (port <= 0 || ::listen(listening, SOMAXCONN) != 0) {
    fmt::print(stderr, "[startup] cannot listen on 127.0.0.1:{}\n", options.port);
    return 1;
  }
  service.config.webOrigin = options.publicOrigin.empty() ? fmt::format("http://127.0.0.1:{}", port)
                                                          : options.publicOrigin;
  service.config.behindProxy = !options.publicOrigin.empty();
  if (!options.supportEmail.empty()) service.config.contactEmails["support"] = options.supportEmail;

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
  svc::mountAlbumShares(router);
  svc::mountSharedPublic(router);
  svc::mountEvents(router);
  svc::mountEventAlbums(router);
  svc::mountEventLinks(router);
  svc::mountPublicEvent(router);
  svc::mountPublicUnlock(router);
  svc::mountFaceScan(router);
  svc::mountPhoneChange(router);
  svc::mountUserLookup(router);
  svc::mountFiles(router);
  svc::mountFolders(router);
  svc::mountTrash(router);
  svc::mountSearch(router);
  svc::mountSearchPages(router);
  svc::mountStorage(server, service);
  if (options.dev) {
    svc::mountDevOutbox(server, service);
    svc::mountDevThumbnails(server, service);
  }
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
  if (!options.dev) {
    fmt::print(stdout, "[startup] e-mail {}; text messages cannot be sent\n",
               service.config.smtp ? "through " + service.config.smtp->url : "cannot be sent");
  }
  fmt::print(stdout, "[startup] listening on http://127.0.0.1:{}\n", port);
  std::fflush(stdout);
  server.listen_after_bind();
  // The server's workers have ended; a thumbnail being made ahead is finished, none is started.
  thumbnailsAhead.stop();
  if (faces) faces->stop();
  fmt::print(stdout, "[startup] stopped\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // SQLite counts its memory under one process-wide mutex on every allocation, which its readers
  // on every core then take in turn; nothing here reads the counts. Before the first connection.
  if (sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) != SQLITE_OK) {
    fmt::print(stderr, "[startup] SQLite failed to initialise\n");
    return 1;
  }
  // Once, before any thread starts: libcurl sends the mail (smtp_mail.cpp).
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    fmt::print(stderr, "[startup] libcurl failed to initialise\n");
    return 1;
  }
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
