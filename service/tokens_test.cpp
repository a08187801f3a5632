// Token and code lifecycles against a real (in-memory) database: expiry, rotation, replay,
// attempts.
#include "tokens.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <tuple>

#include "codes.hpp"
#include "crypto.hpp"
#include "migrations.hpp"

namespace {

// Runs the session, token and code functions against an in-memory database that each test gets for
// itself, since gtest builds a new fixture per test. Expiry is reached by setting a lifetime to
// zero or rewriting a stored time, so no test has to sleep. The password and comparison checks at
// the end need no database and stand outside the fixture.
class TokensTest : public ::testing::Test {
 protected:
  // Runs while the member below is being initialised, before SetUp. A failed open throws because a
  // gtest ASSERT can only return from a void function.
  static lumeno::Database openDb() {
    auto opened = lumeno::Database::open(":memory:");
    if (!opened) throw std::runtime_error(opened.error().what());
    lumeno::Database db = std::move(*opened);
    EXPECT_TRUE(svc::migrate(db).has_value());
    return db;
  }
  void SetUp() override {
    ASSERT_TRUE(svc::crypto::init());
    svc_.db.exec(
        "INSERT INTO users (id, name, email, quota_bytes, created_at, updated_at) VALUES ('u1', "
        "'U', 'u@x.io', 1, 0, 0)");
  }
  svc::Service svc_{svc::Connections(openDb()), {}, std::string(32, 'k'), {}, {}, {}};
};

// The steps build on each other: rotate once, repeat the old token inside the ten seconds, then
// repeat it after them.
TEST_F(TokensTest, RotationConsumesTheOldTokenAndReplayEndsTheSession) {
  const auto first = svc::startSession(svc_, "u1", std::nullopt, "127.0.0.1");
  ASSERT_TRUE(svc::authenticate(svc_, first.accessToken).has_value());
  const auto second = svc::rotateRefreshToken(svc_, first.refreshToken);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->sessionId, first.sessionId);
  EXPECT_NE(second->refreshToken, first.refreshToken);

  // Within the ten seconds after the rotation (a second window refreshing at the same moment) the
  // old token answers the pair it was rotated into.
  const auto rotatedAgo = [&](std::int64_t ms) {
    // Moves the moment of use into the past. The row is found by digest because the token itself
    // is not stored.
    svc_.db.exec("UPDATE refresh_tokens SET used_at = ?1 WHERE hash = ?2", svc::nowMs() - ms,
                 svc::crypto::sha256Hex(first.refreshToken));
  };
  rotatedAgo(9'000);
  const auto again = svc::rotateRefreshToken(svc_, first.refreshToken);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(std::tie(again->accessToken, again->refreshToken, again->sessionId),
            std::tie(second->accessToken, second->refreshToken, second->sessionId));

  rotatedAgo(11'000);
  // This call is itself the replay that ends the session, so the two checks after it depend on it
  // running first.
  EXPECT_FALSE(svc::rotateRefreshToken(svc_, first.refreshToken).has_value());
  // The replay ended the session, so the current pair is dead too.
  EXPECT_FALSE(svc::rotateRefreshToken(svc_, second->refreshToken).has_value());
  EXPECT_FALSE(svc::authenticate(svc_, second->accessToken).has_value());
}

TEST_F(TokensTest, OnlyDigestsAreStoredAndExpiredAccessTokensAreRefused) {
  svc_.config.accessTtl = std::chrono::seconds(0);
  const auto pair = svc::startSession(svc_, "u1", std::nullopt, "127.0.0.1");
  EXPECT_FALSE(svc::authenticate(svc_, pair.accessToken).has_value());
  auto raw =
      svc_.db.query("SELECT COUNT(*) FROM refresh_tokens WHERE hash = ?1", pair.refreshToken);
  ASSERT_TRUE(raw.step());
  EXPECT_EQ(raw.integer(0), 0);
  // Finding the row by its digest shows that the zero above comes from hashing and not from an
  // empty table.
  auto hashed = svc_.db.query("SELECT COUNT(*) FROM refresh_tokens WHERE hash = ?1",
                              svc::crypto::sha256Hex(pair.refreshToken));
  ASSERT_TRUE(hashed.step());
  EXPECT_EQ(hashed.integer(0), 1);
}

// The two mismatched checks use up no attempts: the loop still gets CONTACT_OTP_INVALID for all
// kMaxCodeAttempts tries, and only then does the right code answer CONTACT_OTP_EXPIRED.
TEST_F(TokensTest, CodesExpireAndDieAfterTooManyWrongTries) {
  auto code = svc::issueCode(svc_, "login", "u@x.io");
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(code->size(), 6U);
  EXPECT_EQ(svc::checkCode(svc_, "login", "other@x.io", *code)->code,
            "CONTACT_OTP_INVALID");  // bound to its target
  EXPECT_EQ(svc::checkCode(svc_, "reset", "u@x.io", *code)->code,
            "CONTACT_OTP_INVALID");  // and its purpose
  for (int i = 0; i < svc::kMaxCodeAttempts; ++i) {
    EXPECT_EQ(svc::checkCode(svc_, "login", "u@x.io", "x")->code, "CONTACT_OTP_INVALID");
  }
  EXPECT_EQ(svc::checkCode(svc_, "login", "u@x.io", *code)->code, "CONTACT_OTP_EXPIRED");

  svc_.config.codeTtl = std::chrono::seconds(0);
  code = svc::issueCode(svc_, "login", "u@x.io");
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(svc::checkCode(svc_, "login", "u@x.io", *code)->code, "CONTACT_OTP_EXPIRED");
}

TEST(Crypto, ConstantTimeEqualityAndPasswordHashes) {
  ASSERT_TRUE(svc::crypto::init());
  EXPECT_TRUE(svc::crypto::equal("abc", "abc"));
  EXPECT_FALSE(svc::crypto::equal("abc", "abd"));
  EXPECT_FALSE(svc::crypto::equal("abc", "abcd"));
  auto hash = svc::crypto::hashPassword("Sunset-2024");
  ASSERT_TRUE(hash.has_value());
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(hash->rfind("$argon2id$", 0), 0U);
  EXPECT_TRUE(svc::crypto::verifyPassword(*hash, "Sunset-2024"));
  EXPECT_FALSE(svc::crypto::verifyPassword(*hash, "Sunset-2025"));
}

}  // namespace
