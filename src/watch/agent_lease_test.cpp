// Tests of the lease between pages: holding, renewing, expiry and a change of account.
#include "watch/agent_lease.hpp"

#include <gtest/gtest.h>

namespace lumeno::watch {
namespace {

using namespace std::chrono_literals;

// Plays a table of claims in order against one lease, so each row builds on the ones before; times
// are offsets from a fixed t0, and nothing sleeps.
TEST(AgentLease, OnePageHoldsItUntilItLetsGoOrStopsAsking) {
  AgentLease lease(30s);
  const AgentLease::Clock::time_point t0{};
  struct Step {
    const char* what;
    const char* page;
    const char* account;
    std::chrono::seconds at;
    bool granted;
    bool new_owner;
  };
  // The renewal at 20 s moves the end to 50 s: 49 s is refused, 51 s granted.
  const Step steps[] = {
      {"first page", "main", "u1", 0s, true, true},
      {"another window", "second", "u1", 10s, false, false},
      {"the owner renews", "main", "u1", 20s, true, false},
      {"still held 29 s after the renewal", "second", "u1", 49s, false, false},
      {"the owner stopped asking", "second", "u1", 51s, true, true},
      {"the same page signs in as someone else", "second", "u2", 52s, true, true},
  };
  for (const auto& s : steps) {
    const auto claim = lease.claim(s.page, s.account, t0 + s.at);
    EXPECT_EQ(claim.granted, s.granted) << s.what;
    EXPECT_EQ(claim.new_owner, s.new_owner) << s.what;
  }
  EXPECT_EQ(lease.account(t0 + 60s), "u2");
  EXPECT_FALSE(lease.release("main"));
  EXPECT_TRUE(lease.release("second"));
  EXPECT_EQ(lease.account(t0 + 60s), std::nullopt);
  // Only 9 s after the last claim at 52 s, so it is the release, not the expiry, that frees the
  // lease.
  EXPECT_TRUE(lease.claim("main", "u1", t0 + 61s).granted);
}

}  // namespace
}  // namespace lumeno::watch
