// The lease rule of agent_lease.hpp.
#include "watch/agent_lease.hpp"

namespace lumeno::watch {

AgentLease::Claim AgentLease::claim(const std::string& page, const std::string& account,
                                    Clock::time_point now, bool quiet) {
  const std::lock_guard lock(mutex_);
  // Another page is refused only while the current claim still runs. With a 30 s expiry, an owner
  // last seen at 20 s blocks a second page at 49 s but not at 51 s.
  if (page_ != page && held(now)) return {};
  // Compared before the fields are overwritten. After release or drop has cleared them, even the
  // former owner counts as new.
  const bool changed = page_ != page || account_ != account;
  page_ = page;
  account_ = account;
  seen_ = now;
  lasts_ = quiet ? quiet_expiry_ : expiry_;
  return {true, changed};
}

bool AgentLease::release(const std::string& page) {
  const std::lock_guard lock(mutex_);
  if (page_.empty() || page_ != page) return false;
  page_.clear();
  account_.clear();
  return true;
}

void AgentLease::drop() {
  const std::lock_guard lock(mutex_);
  page_.clear();
  account_.clear();
}

std::optional<std::string> AgentLease::account(Clock::time_point now) {
  const std::lock_guard lock(mutex_);
  if (!held(now)) return std::nullopt;
  return account_;
}

}  // namespace lumeno::watch
