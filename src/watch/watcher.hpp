// The folder watcher: one thread that keeps the watched folders of the active rules under inotify,
// scans each folder when its rule starts, when the folder comes back after being away, after the
// kernel dropped events (IN_Q_OVERFLOW), and now and then while some of its folders could not be
// watched (the user's inotify limit); waits until each new or changed file has settled;
// and hands the photos that the ledger does not already count as uploaded to whoever takes them.
// Every other file of the folder goes into the rule's report as skipped with its reason.
// Nothing is ever deleted or changed anywhere because a file went away.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sync/records.hpp"
#include "watch/store.hpp"

namespace lumeno::watch {

inline constexpr const char* kReasonNotAPhoto = "not a photo";
inline constexpr const char* kFolderMissing =
    "The folder is not there right now (a card or disk that is unplugged?). It is watched again "
    "as soon as it is back.";
inline constexpr const char* kTooManyFolders =
    "Too many folders to watch: some are checked once a minute instead (raise "
    "fs.inotify.max_user_watches).";

class Watcher {
 public:
  struct Options {
    std::chrono::milliseconds settle{1000};
    std::chrono::milliseconds tick{250};
    std::chrono::milliseconds missing_retry{3000};
    // How often a rule with folders that got no watch is scanned again (kTooManyFolders).
    std::chrono::milliseconds unwatched_rescan{60000};
    // At most this many folder watches (Inotify::create); 0: the system's limit only.
    std::size_t max_watches = 0;
  };
  // The photos of one rule that are ready to upload.
  struct Handover {
    std::int64_t rule_id = 0;
    std::string album_id;
    std::string tier;
    std::vector<sync::FileCandidate> files;
  };
  struct RuleStatus {
    std::int64_t rule_id = 0;
    bool present = false;
    std::string error;
  };
  // Called on the watcher's thread when photos are waiting to be taken.
  using ReadyFn = std::function<void(std::size_t waiting)>;
  using LogFn = std::function<void(const std::string& line)>;

  [[nodiscard]] static std::expected<std::unique_ptr<Watcher>, std::string> start(SyncStore& store,
                                                                                  Options options,
                                                                                  ReadyFn on_ready,
                                                                                  LogFn log);
  ~Watcher();
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  // Replaces the watched rules. With `fresh_taker`, what was handed before is forgotten and every
  // folder is scanned again: the one who took it is gone (a page that reloaded), and the ledger
  // still keeps what was uploaded from being handed twice.
  void watch(std::vector<WatchRule> rules, bool fresh_taker);
  // Takes every photo waiting, grouped by rule.
  std::vector<Handover> take();
  std::vector<RuleStatus> status();

  class Impl;

 private:
  explicit Watcher(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumeno::watch
