#include "common/sha256.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumeno {
namespace {

// The standard's own examples, fed whole and in uneven pieces (a piece boundary inside a block and
// across the padding must not change the digest).
TEST(Sha256, KnownDigestsWholeAndInPieces) {
  const std::string million(1'000'000, 'a');
  const struct {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {million, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    Sha256 whole;
    whole.update(c.input.data(), c.input.size());
    EXPECT_EQ(whole.hex_digest(), c.digest) << c.input.size();
    Sha256 pieces;
    for (std::size_t at = 0, step = 1; at < c.input.size(); at += step, step = step * 3 + 1) {
      pieces.update(c.input.data() + at, std::min(step, c.input.size() - at));
    }
    EXPECT_EQ(pieces.hex_digest(), c.digest) << c.input.size();
  }
}

}  // namespace
}  // namespace lumeno
