// The program's background sync state in one place: the store in the data folder, the folder
// watcher and the lease of the page that runs the queue. Made once at start; when the store cannot
// be opened every command answers with that reason instead.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/events.hpp"
#include "watch/agent_lease.hpp"
#include "watch/store.hpp"
#include "watch/watcher.hpp"

namespace lumeno::watch {

// Sent when watched photos are waiting to be taken; payload {"count": n}.
inline constexpr const char* kWatchReadyEvent = "watch-ready";

class SyncService {
 public:
  struct Options {
    Watcher::Options watcher;
    std::chrono::milliseconds lease_expiry{30000};
    // A quiet page (AgentLease) asks again every 5 minutes.
    std::chrono::milliseconds quiet_lease_expiry{600000};
  };
  [[nodiscard]] static std::expected<std::unique_ptr<SyncService>, std::string> open(
      const std::filesystem::path& data_dir, bridge::EventSink& events, Options options);

  SyncStore& store() { return *store_; }
  Watcher& watcher() { return *watcher_; }

  struct Taken {
    bool owner = false;
    std::vector<Watcher::Handover> batches;
    // A tray action ("resume", "discard") chosen before any page ran the sync, for the owner.
    std::optional<std::string> tray_action;
  };
  // Claims (or keeps) the lease for `page` and takes what is waiting. A new owner makes the
  // watcher watch that account's rules and scan every folder again. `quiet`: the page stops asking
  // until an event wakes it (AgentLease).
  [[nodiscard]] Result<Taken> take(const std::string& account, const std::string& page,
                                   bool quiet = false);
  void release(const std::string& page);
  // The owning page was ended by the program: the folders stay watched, and what they hand over
  // (and any tray action) waits for the next page.
  void page_gone();
  // The account's rules changed: the watcher follows when that account owns the lease.
  [[nodiscard]] Result<void> rules_changed(const std::string& account);
  // A tray action: false when no page runs the sync yet, in which case it is kept for the first
  // page that takes the lease.
  bool tray_action(const std::string& action);

 private:
  SyncService() = default;
  std::unique_ptr<SyncStore> store_;
  std::unique_ptr<Watcher> watcher_;
  std::unique_ptr<AgentLease> lease_;
  std::mutex pending_mutex_;
  std::optional<std::string> pending_action_;
};

}  // namespace lumeno::watch
