// Signed storage URLs: any change of method, path, expiry or signature is refused, and a signed
// URL past its expiry reads as expired.
#include "signed_url.hpp"

#include <gtest/gtest.h>

#include <string>

namespace svc::signed_url {
namespace {

// Checks signed URLs by signing one request, altering a single part at a time and expecting
// verify() to refuse it, then checks the arithmetic of the shared expiry windows. Times are passed
// in as plain numbers, so no test depends on the real clock.
constexpr std::string_view kKey = "0123456789abcdef0123456789abcdef";

struct Parts {
  std::string expires;
  std::string signature;
};

// Splits the query string back into the two values a server would receive.
Parts sign(std::string_view method, std::string_view path, std::int64_t expires) {
  const auto q = query(kKey, method, path, expires);
  const auto amp = q.find('&');
  // "expires=" is 8 characters, and "&signature=" is 11. For "expires=1000&signature=…" the
  // ampersand is at 12, so the expiry is the 4 characters from 8 and the signature starts at 23.
  return {q.substr(8, amp - 8), q.substr(amp + 11)};
}

TEST(SignedUrl, RefusesEveryChange) {
  const auto p = sign("PUT", "/storage/uploads/abc", 1000);
  // The three clocks stand just before, on and just after the expiry of 1000.
  EXPECT_EQ(verify(kKey, "PUT", "/storage/uploads/abc", p.expires, p.signature, 999), Check::Valid);
  EXPECT_EQ(verify(kKey, "PUT", "/storage/uploads/abc", p.expires, p.signature, 1000),
            Check::Valid);
  EXPECT_EQ(verify(kKey, "PUT", "/storage/uploads/abc", p.expires, p.signature, 1001),
            Check::Expired);

  struct Case {
    const char* what;
    std::string_view key, method, path;
    // These are owning strings because some rows build them from temporaries, which a string_view
    // would outlive.
    std::string expires, signature;
  };
  auto flipped = p.signature;
  // Picks a replacement that differs from the original whatever the first character is.
  flipped[0] = flipped[0] == 'a' ? 'b' : 'a';
  // Each row changes one input and keeps the rest as signed, so a failure points at that input.
  const Case cases[] = {
      {"other key", "another key of thirty-two bytes!", "PUT", "/storage/uploads/abc", p.expires,
       p.signature},
      {"other method", kKey, "GET", "/storage/uploads/abc", p.expires, p.signature},
      {"other path", kKey, "PUT", "/storage/uploads/abd", p.expires, p.signature},
      {"later expiry", kKey, "PUT", "/storage/uploads/abc", "2000", p.signature},
      {"padded expiry", kKey, "PUT", "/storage/uploads/abc", p.expires + " ", p.signature},
      {"no expiry", kKey, "PUT", "/storage/uploads/abc", "", p.signature},
      {"changed signature", kKey, "PUT", "/storage/uploads/abc", p.expires, flipped},
      {"short signature", kKey, "PUT", "/storage/uploads/abc", p.expires, p.signature.substr(1)},
      {"no signature", kKey, "PUT", "/storage/uploads/abc", p.expires, ""},
  };
  for (const auto& c : cases) {
    // A forged URL is invalid even when its claimed expiry has passed.
    EXPECT_EQ(verify(c.key, c.method, c.path, c.expires, c.signature, 500), Check::Invalid)
        << c.what;
    // 5000 lies past both claimed expiries, 1000 and 2000, so a check that looked at the time
    // first would answer Expired here.
    EXPECT_EQ(verify(c.key, c.method, c.path, c.expires, c.signature, 5000), Check::Invalid)
        << c.what;
  }
}

TEST(SignedUrl, BucketedExpiryIsStableWithinAWindow) {
  // 1800 and 3599 are the first and last second of one window; 3600 opens the next, giving (2 + 2)
  // * 1800 = 7200.
  EXPECT_EQ(bucketedExpiry(1800, 1800), 5400);
  EXPECT_EQ(bucketedExpiry(3599, 1800), 5400);
  EXPECT_EQ(bucketedExpiry(3600, 1800), 7200);
  // 0 reaches the upper bound with 3600 seconds left, and 1799 comes closest to the lower one with
  // 1801.
  for (std::int64_t now : {0, 1, 1799, 1800, 123456}) {
    const auto e = bucketedExpiry(now, 1800);
    EXPECT_GE(e - now, 1800);
    EXPECT_LE(e - now, 3600);
  }
}

}  // namespace
}  // namespace svc::signed_url
