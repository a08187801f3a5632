// Semantic version precedence, including pre-releases, and the texts that are not versions.
#include "services/updater/semver.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace lumeno::updater {
namespace {

// Checks the ordering on pairs of literal versions and the refusals on a list of malformed texts.
// This helper is for valid texts: if one does not parse, it records a failure and goes on with
// 0.0.0. The refusal test therefore calls parse_version directly.
Version v(std::string_view text) {
  auto parsed = parse_version(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(Version{});
}

TEST(Semver, PrecedenceFollowsTheOrderOfTheRules) {
  // Strictly ascending: every earlier entry is older than every later one.
  const char* ascending[] = {"0.1.1",      "0.1.2-alpha",  "0.1.2-alpha.1", "0.1.2-alpha.beta",
                             "0.1.2-beta", "0.1.2-beta.2", "0.1.2-beta.11", "0.1.2-rc.1",
                             "0.1.2",      "0.1.10",       "0.2.0",         "1.0.0-0",
                             "1.0.0-0.0",  "1.0.0-1",      "1.0.0-a",       "1.0.0",
                             "2.0.0",      "10.0.0"};
  for (std::size_t i = 0; i < std::size(ascending); ++i) {
    // Every pair is compared in both directions, 153 pairs for the 18 entries, so an order that
    // holds only between neighbours would be noticed.
    for (std::size_t j = i + 1; j < std::size(ascending); ++j) {
      EXPECT_TRUE(compare(v(ascending[i]), v(ascending[j])) < 0)
          << ascending[i] << " < " << ascending[j];
      EXPECT_TRUE(compare(v(ascending[j]), v(ascending[i])) > 0)
          << ascending[j] << " > " << ascending[i];
    }
  }
  // Pre-release numbers longer than 64 bits still compare by value.
  EXPECT_TRUE(compare(v("1.0.0-99999999999999999999"), v("1.0.0-100000000000000000000")) < 0);
}

TEST(Semver, BuildMetadataAndLeadingVDoNotChangePrecedence) {
  EXPECT_TRUE(compare(v("0.1.2"), v("v0.1.2")) == 0);
  EXPECT_TRUE(compare(v("0.1.2"), v("0.1.2+build.7")) == 0);
  // With equal pre-releases only the build text differs, and "a" and "b" would sort apart if it
  // were compared.
  EXPECT_TRUE(compare(v("0.1.2-rc.1+a"), v("0.1.2-rc.1+b")) == 0);
}

TEST(Semver, RefusesWhatIsNotASemanticVersion) {
  // Some refusals are less obvious: "-1.2.3" has nothing left before its dash, "vv1.2.3" loses
  // only one "v", and the twenty-digit major number does not fit in 64 bits.
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01",
                           "1.2.3-a..b", "1.2.3+", "1.2.3+a..b", "a.b.c", "1.2.3-a_b", " 1.2.3",
                           "1.2.3 ", "99999999999999999999.0.0", "-1.2.3", "vv1.2.3"}) {
    auto parsed = parse_version(text);
    ASSERT_FALSE(parsed) << '"' << text << '"';
    // The message quotes the text exactly as passed in, including spaces.
    EXPECT_EQ(parsed.error(), fmt::format("`{}` is not a semantic version", text));
  }
}

}  // namespace
}  // namespace lumeno::updater
