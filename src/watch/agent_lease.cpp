// The lease rule of agent_lease.hpp.
#include "watch/agent_lease.hpp"

namespace lumeno::watch {

// Keeps the lease as one record under a mutex, where an empty page_ means nobody holds it; no
// timer runs, as claim and account compare seen_ with the caller's `now`.
AgentLease::Claim AgentLease::claim(const std::string& page, const std::string& account,
                                    Clock::time_point now) {
  const std::lock_guard lock(mutex_);
  // Exactly expiry_ after seen_ another page may already take over, matching the >= in account().
  const bool held_by_other = !page_.empty() && page_ != page && now - seen_ < expiry_;
  if (held_by_other) return {};
  const bool changed = page_ != page || account_ != account;
  page_ = page;
  account_ = account;
  seen_ = now;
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
  if (page_.empty() || now - seen_ >= expiry_) return std::nullopt;
  return account_;
}

}  // namespace lumeno::watch
