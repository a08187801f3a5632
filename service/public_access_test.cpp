// Unlock grants (signature, scope, expiry, tampering), album code input and cookie parsing.
#include "public_access.hpp"

#include <gtest/gtest.h>

#include "crypto.hpp"

namespace {

const std::string kSecret(32, 'k');

TEST(PublicAccess, GrantHoldsOnlyForItsScopeKeyAndLifetime) {
  ASSERT_TRUE(svc::crypto::init());
  const auto grant = svc::makeUnlockGrant(kSecret, "event-link:a", 2000);
  // The expiry is 2000, so 1999 is the last moment at which the grant holds, and 2000 itself is
  // already too late.
  EXPECT_TRUE(svc::validUnlockGrant(kSecret, "event-link:a", grant, 1999));
  EXPECT_FALSE(svc::validUnlockGrant(kSecret, "event-link:a", grant, 2000));  // expired
  EXPECT_FALSE(svc::validUnlockGrant(kSecret, "event-link:b", grant, 1000));  // other link
  EXPECT_FALSE(svc::validUnlockGrant(std::string(32, 'x'), "event-link:a", grant, 1000));
  // A later expiry written over the signed one breaks the signature.
  auto extended = grant;
  // "2000" has four digits, so this swaps exactly the expiry and leaves the dot and the mac. 9999
  // is later than the 1000 passed below, so the refusal comes from the mac and not from the clock.
  extended.replace(0, 4, "9999");
  EXPECT_FALSE(svc::validUnlockGrant(kSecret, "event-link:a", extended, 1000));
  // The entries stop at different checks: "" and "2000" have no dot, "." has nothing before it,
  // "x.y" is no number and "-1.abc" has expired. "2000." and "2000.00" get as far as the mac
  // comparison and fail there.
  for (const auto* junk : {"", ".", "2000", "2000.", "x.y", "-1.abc", "2000.00"}) {
    EXPECT_FALSE(svc::validUnlockGrant(kSecret, "event-link:a", junk, 1000)) << junk;
  }
}

TEST(PublicAccess, LinkTokensAreStablePerIdAndKind) {
  ASSERT_TRUE(svc::crypto::init());
  const auto token = svc::linkToken(kSecret, "share", "id1");
  EXPECT_EQ(token.size(), 32u);
  EXPECT_EQ(token, svc::linkToken(kSecret, "share", "id1"));
  EXPECT_NE(token, svc::linkToken(kSecret, "share", "id2"));
  EXPECT_NE(token, svc::linkToken(kSecret, "event-link", "id1"));
}

TEST(PublicAccess, AlbumCodesAreTypedLeniently) {
  ASSERT_TRUE(svc::crypto::init());
  const auto code = svc::newAlbumCode();
  EXPECT_EQ(svc::normalizeAlbumCode(code), code);
  // The refused inputs are seven characters, nine characters, a zero and an apostrophe, the last
  // two being outside the alphabet.
  const std::pair<const char*, const char*> cases[] = {
      {"abcd-efgh", "ABCDEFGH"}, {" AB CD EF GH ", "ABCDEFGH"},
      {"ABCDEFG", ""},           {"ABCDEFGHJ", ""},
      {"ABCDEFG0", ""},          {"ABCD'EFG", ""},
  };
  for (const auto& [typed, expected] : cases) {
    EXPECT_EQ(svc::normalizeAlbumCode(typed), expected) << typed;
  }
}

TEST(PublicAccess, CookieValueFindsTheNamedCookieOnly) {
  // One name is the start of another, one separator has no space after it, and the last piece has
  // no equals sign and so counts as no cookie.
  const std::string header = "a=1; lumeno_unlock_x=g1;lumeno_unlock_xy=g2; b";
  EXPECT_EQ(svc::cookieValue(header, "lumeno_unlock_x"), "g1");
  EXPECT_EQ(svc::cookieValue(header, "lumeno_unlock_xy"), "g2");
  EXPECT_EQ(svc::cookieValue(header, "a"), "1");
  EXPECT_EQ(svc::cookieValue(header, "b"), std::nullopt);
  EXPECT_EQ(svc::cookieValue("", "a"), std::nullopt);
}

}  // namespace
