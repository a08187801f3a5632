// Minisign checks against keys and signatures made by the minisign program itself.
#include "services/updater/minisign.hpp"

#include <gtest/gtest.h>

#include "services/updater/test_support.hpp"

namespace lumeno::updater {
namespace {

using namespace testing;

// Signs a small file with two key pairs and checks that verify accepts our key's signatures and
// gives the expected error for altered or foreign ones. The suite setup makes the folder, keys and
// file once for the tests to share; SetUp then parses our public key for each test. edit_signature
// makes the altered signatures by opening the outer base64 layer, changing lines and closing it
// again. Where have_minisign() is false the setup creates nothing and the tests are skipped.
std::span<const unsigned char> bytes(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

// Decodes a base64 signature file, lets `edit` change its lines, and encodes it again.
std::string edit_signature(const std::string& encoded,
                           const std::function<void(std::vector<std::string>&)>& edit) {
  // Decoded data is shorter than its base64 form, so the encoded size is room enough; `len` then
  // gives the true length.
  std::string text(encoded.size(), '\0');
  std::size_t len = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(text.data()), text.size(), encoded.data(),
                    encoded.size(), nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL);
  text.resize(len);
  std::vector<std::string> lines;
  std::stringstream in(text);
  // getline drops the newlines, which is why the loop below puts one back after each line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  edit(lines);
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return base64(out);
}

class Minisign : public ::testing::Test {
 protected:
  // This runs before any test can skip itself, so it needs its own check. Returning early leaves
  // the three pointers null.
  static void SetUpTestSuite() {
    if (!have_minisign()) return;
    dir = new TempDir;
    fs::create_directories(dir->path() / "a");
    fs::create_directories(dir->path() / "b");
    ours = new Signer(dir->path() / "a");
    theirs = new Signer(dir->path() / "b");
    file = dir->path() / "release.tar.gz";
    write_file(file, kContent);
  }
  static void TearDownTestSuite() {
    // Deleting null does nothing, so this also holds when the setup returned early. The folder
    // goes last because the signers' key files lie in it.
    delete ours;
    delete theirs;
    delete dir;
  }
  void SetUp() override {
    // GTEST_SKIP leaves SetUp and keeps the test body from running, so `ours` is not used while it
    // is null.
    if (!have_minisign()) GTEST_SKIP() << "the minisign program is not installed";
    key = parse_public_key(ours->public_key()).value();
  }

  // These are static because googletest builds a new fixture object for each test, while the keys
  // are to be made once.
  static inline TempDir* dir = nullptr;
  static inline Signer* ours = nullptr;
  static inline Signer* theirs = nullptr;
  static inline fs::path file;
  static inline const std::string kContent = "the release archive's bytes\n";
  PublicKey key;
};

// The two calls take the two branches of verify with the same content: first the digest, then the
// file's own bytes.
TEST_F(Minisign, AcceptsPrehashedAndLegacySignaturesOfTheKey) {
  EXPECT_TRUE(verify(key, ours->sign(file), bytes(kContent)));
  EXPECT_TRUE(verify(key, ours->sign(file, /*legacy=*/true), bytes(kContent)));
}

TEST_F(Minisign, RefusesEveryAlteredOrForeignSignature) {
  // sign returns the signature's text, so `good` stays intact when the next call writes to the
  // same .minisig path.
  const std::string good = ours->sign(file);
  const std::string legacy = ours->sign(file, true);
  auto other_key = parse_public_key(theirs->public_key()).value();
  struct Case {
    const char* what;
    std::string signature;
    std::string data;
    std::string error;  // the start of the expected text
  };
  // The cases stop at different checks. The foreign signature fails on its key id, the tampered
  // files on the file signature, and the changed comment passes both and fails on the global
  // signature alone. The last three do not get past the format checks.
  const Case cases[] = {
      {"another key", theirs->sign(file), kContent,
       fmt::format("the update was signed with the key {}, not with the update key {}",
                   key_id_text(other_key.key_id), key_id_text(key.key_id))},
      {"tampered file", good, kContent + "x",
       "the update signature does not match the downloaded file"},
      {"tampered file, legacy", legacy, "x" + kContent,
       "the update signature does not match the downloaded file"},
      // A prehashed signature relabelled as legacy must not pass as a signature of the digest.
      {"algorithm relabelled",
       edit_signature(good,
                      [](auto& lines) {
                        // A decoded signature line has 74 bytes: 2 for the algorithm, 8 for the
                        // key id and 64 for the signature.
                        std::string raw(74, '\0');
                        std::size_t len = 0;
                        sodium_base642bin(reinterpret_cast<unsigned char*>(raw.data()), raw.size(),
                                          lines[1].data(), lines[1].size(), nullptr, &len, nullptr,
                                          sodium_base64_VARIANT_ORIGINAL);
                        // This turns "ED" into "Ed" and leaves id and signature alone, so verify
                        // takes the legacy branch and checks the file's bytes where the digest was
                        // signed.
                        raw[1] = 'd';
                        lines[1] = base64(raw);
                      }),
       kContent, "the update signature does not match the downloaded file"},
      {"trusted comment changed",
       edit_signature(good,
                      [](auto& lines) { lines[2] = "trusted comment: timestamp:0 file:evil"; }),
       kContent, "the trusted comment of the update signature does not verify"},
      {"not base64", "%%%", kContent, "the update signature is malformed: it is not base64 text"},
      {"lines missing", edit_signature(good, [](auto& lines) { lines.resize(2); }), kContent,
       "the update signature is malformed: expected an untrusted comment"},
      {"signature line garbled", edit_signature(good, [](auto& lines) { lines[1] = "RWQ="; }),
       kContent,
       "the update signature is malformed: the signature line is not a minisign signature"},
  };
  // The garbled line "RWQ=" is valid base64 but decodes to just the two letters "Ed", so it is
  // refused for its size, not its encoding.
  for (const auto& c : cases) {
    auto result = verify(key, c.signature, bytes(c.data));
    ASSERT_FALSE(result) << c.what;
    // Only the start is compared, which lets a case give the beginning of a longer message.
    EXPECT_TRUE(result.error().starts_with(c.error)) << c.what << ": " << result.error();
  }
}

TEST_F(Minisign, PublicKeyMustBeTheEncodedKeyFile) {
  const std::string key_file = read_file(dir->path() / "a" / "key.pub");
  // Cutting after the first newline leaves the key line without its comment, so the encoded text
  // has one line where two are needed.
  const std::string key_line = key_file.substr(key_file.find('\n') + 1);
  struct Case {
    std::string encoded;
    std::string error;
  };
  // In "not base64!" the space is skipped by the outer decoding and the exclamation mark is what
  // fails. "RWQ=" gives two bytes where a key line needs 42.
  const Case cases[] = {
      {"", "the update public key is malformed: expected an untrusted comment line"},
      {"not base64!", "the update public key is malformed: it is not base64 text"},
      {base64(key_line), "the update public key is malformed: expected an untrusted comment line"},
      {base64("untrusted comment: x\nRWQ=\n"),
       "the update public key is malformed: the key line is not a minisign key"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_public_key(c.encoded);
    ASSERT_FALSE(parsed) << c.encoded;
    EXPECT_TRUE(parsed.error().starts_with(c.error)) << parsed.error();
  }
  // The key id in the key file's comment is the one minisign prints.
  EXPECT_NE(key_file.find(key_id_text(key.key_id)), std::string::npos) << key_file;
}

}  // namespace
}  // namespace lumeno::updater
