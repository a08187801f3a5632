// Tests of content hashing: digests across the 1 MiB read boundary against OpenSSL's one-shot
// digest, and the open/read failure texts.
#include "sync/hash.hpp"

#include <array>
#include <string>

#include <fmt/format.h>
#include <openssl/sha.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sync/test_support.hpp"

namespace lumeno::sync {
namespace {

using ::testing::StartsWith;
using testing::TempDir;

// Hashes the same bytes twice, in memory with one OpenSSL call and from disk through hash_file(),
// so a mistake in the chunked reading shows as a mismatch.
std::string one_shot_hex(const std::string& data) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest.data());
  std::string hex;
  for (const unsigned char b : digest) hex += fmt::format("{:02x}", b);
  return hex;
}

TEST(HashFile, MatchesOneShotDigestAcrossTheBufferBoundary) {
  TempDir dir;
  constexpr std::size_t kMiB = 1'048'576;
  // Size 0 ends at the first read, kMiB - 1 and kMiB fit the buffer, kMiB + 1 leaves one byte for
  // a further read, and 3 * kMiB + 1 needs at least four.
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, kMiB - 1, kMiB, kMiB + 1, 3 * kMiB + 1}) {
    const auto data = testing::pattern_bytes(size);
    const auto path = dir / ("f" + std::to_string(size));
    testing::write_file(path, data);
    const auto digest = hash_file(path.string());
    ASSERT_TRUE(digest) << digest.error();
    EXPECT_EQ(*digest, one_shot_hex(data)) << size;
  }
  // Reuses the file left by size 0; the literal checks the digest without relying on
  // one_shot_hex().
  const auto empty = hash_file((dir / "f0").string());
  EXPECT_EQ(*empty, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(HashFile, MissingFileAndFolderFailAtOpening) {
  TempDir dir;
  const auto missing = (dir / "missing.jpg").string();
  EXPECT_EQ(hash_file(missing).error(), "cannot open " + missing + ": No such file or directory");
  // Linux lets a folder be opened read-only and fails at read(), so this text requires the refusal
  // to come from the opening step.
  EXPECT_EQ(hash_file(dir.str()).error(), "cannot open " + dir.str() + ": Is a directory");
}

}  // namespace
}  // namespace lumeno::sync
