// Semantic versions (semver.org 2.0): parsing and precedence, used to decide whether a release
// is newer than the running program.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace lumeno::updater {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers after '-'
  std::string build;                     // after '+'; takes no part in precedence
};

// A leading "v" is tolerated because release tooling often tags versions that way.
[[nodiscard]] std::expected<Version, std::string> parse_version(std::string_view text);

// Precedence order; two versions differing only in build metadata compare equal.
std::strong_ordering compare(const Version& a, const Version& b);

}  // namespace lumeno::updater
