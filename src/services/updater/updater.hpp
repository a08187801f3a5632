// The update service behind the "plugin:updater|…" commands: reads the release document, offers a
// newer release under a resource id, downloads and verifies it (progress as "updater-download"
// events) and installs it. Everything the build configures comes in through UpdaterConfig, so tests
// point it at a loopback feed, a key of their own and a temporary install prefix.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/command.hpp"
#include "bridge/events.hpp"

namespace lumeno::updater {

inline constexpr std::string_view kDownloadEvent = "updater-download";
// This build's package kind: a .tar.gz of the program's folder (see install.hpp).
inline constexpr std::string_view kPackageKind = "tar";

struct UpdaterConfig {
  std::string endpoint;         // the release document's URL
  std::string public_key;       // base64 of the two-line minisign public key file
  std::string current_version;  // the running program's version
  // Keys of this platform in the document's "platforms", in the order they are tried.
  std::vector<std::string> platform_keys;
  std::filesystem::path install_prefix;
  std::string program = "lumeno";  // the executable at the top of every release archive
  bool require_https = false;      // release builds fetch nothing over plain http
  std::string user_agent;
};

// The keys tried for this build: the package-kind one first, as it names exactly what this
// program can install, then the plain platform key.
std::vector<std::string> linux_platform_keys();

class Updater {
 public:
  Updater(UpdaterConfig config, bridge::EventSink& events);
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // Null when nothing newer is offered, else {rid, version, currentVersion, body}.
  [[nodiscard]] bridge::CommandResult check(std::chrono::milliseconds timeout);
  // Fetches the offered file and verifies its signature; the verified bytes are kept for install.
  [[nodiscard]] std::expected<void, std::string> download(std::int64_t rid,
                                                          std::chrono::milliseconds timeout);
  // Installs the downloaded, verified release; fails if there is none.
  [[nodiscard]] std::expected<void, std::string> install(std::int64_t rid);

  // Ends transfers in flight and fails later ones: the program is shutting down.
  void cancel_transfers();

 private:
  struct Offer {
    std::string version;
    std::string url;
    std::string signature;
    bool busy = false;
    std::optional<std::string> verified;  // the downloaded bytes, once their signature checked out
  };

  [[nodiscard]] std::expected<void, std::string> claim(std::int64_t rid);
  void release(std::int64_t rid);

  UpdaterConfig config_;
  bridge::EventSink& events_;
  std::atomic<bool> cancel_{false};
  std::mutex mutex_;
  std::mutex install_mutex_;
  std::int64_t next_rid_ = 1;
  std::map<std::int64_t, Offer> offers_;
};

}  // namespace lumeno::updater
