// Which page owns the background sync. Every window of the program runs the web UI, but only one
// may take watched photos and resume the queue, or two queues would upload the same files. The
// first page to ask holds the lease and keeps it by asking again; a page that stops asking (closed,
// reloaded, crashed) loses it after the expiry, and the next page to ask takes over. A page with
// nothing to do (hidden, its queue idle) is woken by events instead of asking: it asks as "quiet",
// which holds the lease for the much longer quiet expiry, so it asks only now and then.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

namespace lumeno::watch {

class AgentLease {
 public:
  using Clock = std::chrono::steady_clock;
  AgentLease(std::chrono::milliseconds expiry, std::chrono::milliseconds quiet_expiry)
      : expiry_(expiry), quiet_expiry_(quiet_expiry) {}

  struct Claim {
    bool granted = false;
    // The owner or its account changed with this claim: what the old owner took is lost to it.
    bool new_owner = false;
  };
  Claim claim(const std::string& page, const std::string& account, Clock::time_point now,
              bool quiet = false);
  // True when `page` held the lease.
  bool release(const std::string& page);
  // The owner is gone without a word (its page was ended): the next page to ask takes over at once.
  void drop();
  // The account of the current owner, if any.
  std::optional<std::string> account(Clock::time_point now);

 private:
  std::chrono::milliseconds expiry_;
  std::chrono::milliseconds quiet_expiry_;
  std::mutex mutex_;
  std::string page_;
  std::string account_;
  Clock::time_point seen_{};
  // How long the current claim lasts.
  std::chrono::milliseconds lasts_{};

  bool held(Clock::time_point now) const { return !page_.empty() && now - seen_ < lasts_; }
};

}  // namespace lumeno::watch
