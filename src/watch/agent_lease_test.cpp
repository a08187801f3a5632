// Tests of the lease between pages: holding, renewing, expiry and a change of account.
#include "watch/agent_lease.hpp"

#include <gtest/gtest.h>

namespace lumeno::watch {
namespace {

using namespace std::chrono_literals;

TEST(AgentLease, OnePageHoldsItUntilItLetsGoOrStopsAsking) {
  AgentLease lease(30s, 600s);
  const AgentLease::Clock::time_point t0{};
  struct Step {
    const char* what;
    const char* page;
    const char* account;
    std::chrono::seconds at;
    bool granted;
    bool new_owner;
  };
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
  EXPECT_TRUE(lease.claim("main", "u1", t0 + 61s).granted);
}

// A hidden page with nothing to do is woken by events and asks only now and then: its quiet claim
// holds the lease (the tray's actions still go to it, another window does not take over) for the
// quiet expiry, and a normal claim brings the short expiry back.
TEST(AgentLease, AQuietOwnerKeepsItForTheQuietExpiry) {
  AgentLease lease(30s, 600s);
  const AgentLease::Clock::time_point t0{};
  ASSERT_TRUE(lease.claim("main", "u1", t0, true).granted);
  EXPECT_FALSE(lease.claim("second", "u1", t0 + 599s).granted);
  EXPECT_EQ(lease.account(t0 + 599s), "u1");
  EXPECT_EQ(lease.claim("main", "u1", t0 + 599s, true).new_owner, false);
  EXPECT_FALSE(lease.claim("second", "u1", t0 + 1100s).granted);
  // Woken, it asks normally again, and the short expiry counts from then.
  lease.claim("main", "u1", t0 + 1150s);
  EXPECT_EQ(lease.account(t0 + 1181s), std::nullopt);
  // A quiet page that crashed is taken over once its quiet claim runs out.
  lease.claim("main", "u1", t0 + 1200s, true);
  EXPECT_TRUE(lease.claim("second", "u1", t0 + 1800s).new_owner);
}

}  // namespace
}  // namespace lumeno::watch
