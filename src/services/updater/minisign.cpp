// Minisign formats and checks. Signature line layout: algorithm (2) | key id (8) | Ed25519 (64);
// key line: "Ed" | key id (8) | Ed25519 public key (32).
#include "services/updater/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

#include <fmt/format.h>

namespace lumeno::updater {
namespace {

// Decides whether a file was signed by a given key, returning an error text at the first check
// that fails. Both the key and the signature arrive as base64 of a whole text file, so they are
// decoded twice: once into lines, then line by line into binary records whose size is checked
// before bytes are copied out. parse_public_key produces the key and id that verify takes. verify
// compares ids, then checks the signature over the data, and last the one over the trusted
// comment.
constexpr std::string_view kUntrusted = "untrusted comment: ";
// verify cuts this prefix off by its length before checking the comment, so the trailing space
// counts.
constexpr std::string_view kTrusted = "trusted comment: ";

// The result is kept for the life of the process, so after a failed initialisation later calls
// report failure too.
bool sodium_ready() {
  // sodium_init is idempotent and thread-safe; 1 means it had already run.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Gives nullopt for a wrong character, wrong padding or leftover text. `ignore` lists characters
// to skip; null skips none, so a stray space is then an error.
std::optional<std::vector<unsigned char>> base64_decode(std::string_view text, const char* ignore) {
  // Four characters carry three bytes. The extra 3 makes up for the division rounding down and
  // keeps the buffer non-empty for empty text.
  std::vector<unsigned char> out(text.size() * 3 / 4 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium can report success after stopping early, so `end` must be
  // compared with the end of the text. "RWQ=x" would otherwise pass as two bytes.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), ignore, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// Lines of a decoded key or signature file; a trailing "\r" (a file written on Windows) is dropped.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  // A final newline adds no empty line, but empty lines in between are kept, so positions stay
  // true: "a\n\nb\n" gives "a", "" and "b".
  while (!text.empty()) {
    auto at = text.find('\n');
    std::string_view line = text.substr(0, at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return lines;
}

[[nodiscard]] std::expected<std::vector<std::string>, std::string> decode_file(
    std::string_view encoded) {
  // Whitespace is skipped in this outer layer, which allows wrapped base64; the inner lines are
  // decoded without that leniency.
  auto bytes = base64_decode(encoded, " \t\r\n");
  if (!bytes) return std::unexpected("it is not base64 text");
  return lines_of(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

}  // namespace

std::string key_id_text(const std::array<unsigned char, 8>& id) {
  std::uint64_t value = 0;
  // Walking from the last byte puts the most significant one first. Bytes 01 02 followed by six
  // zeros give 0x201, printed as "201".
  for (auto it = id.rbegin(); it != id.rend(); ++it) value = (value << 8) | *it;
  return fmt::format("{:X}", value);
}

std::expected<PublicKey, std::string> parse_public_key(std::string_view encoded) {
  auto malformed = [](std::string_view why) {
    return std::unexpected(fmt::format("the update public key is malformed: {}", why));
  };
  if (!sodium_ready()) return std::unexpected("libsodium could not be initialised");
  auto lines = decode_file(encoded);
  if (!lines) return malformed(lines.error());
  // The count is tested first because the lines are indexed right after it. Lines beyond the
  // second are ignored.
  if (lines->size() < 2 || !(*lines)[0].starts_with(kUntrusted))
    return malformed("expected an untrusted comment line followed by the key line");
  auto raw = base64_decode((*lines)[1], nullptr);
  // The exact size of 42 bytes keeps the copies from offsets 2 and 10 below within the buffer.
  if (!raw || raw->size() != 2 + 8 + 32) return malformed("the key line is not a minisign key");
  if ((*raw)[0] != 'E' || (*raw)[1] != 'd') return malformed("the key is not an Ed25519 key");
  PublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

std::expected<void, std::string> verify(const PublicKey& key, std::string_view signature,
                                        std::span<const unsigned char> data) {
  auto malformed = [](std::string_view why) {
    return std::unexpected(fmt::format("the update signature is malformed: {}", why));
  };
  if (!sodium_ready()) return std::unexpected("libsodium could not be initialised");
  auto lines = decode_file(signature);
  if (!lines) return malformed(lines.error());
  if (lines->size() < 4 || !(*lines)[0].starts_with(kUntrusted) ||
      !(*lines)[2].starts_with(kTrusted)) {
    return malformed(
        "expected an untrusted comment, the signature, a trusted comment and the global signature");
  }
  auto sig = base64_decode((*lines)[1], nullptr);
  // With crypto_sign_BYTES at 64 the record is 74 bytes, so the id at offset 2 and the signature
  // at offset 10 both fit.
  if (!sig || sig->size() != 2 + 8 + crypto_sign_BYTES)
    return malformed("the signature line is not a minisign signature");
  auto global = base64_decode((*lines)[3], nullptr);
  if (!global || global->size() != crypto_sign_BYTES)
    return malformed("the global signature line is not an Ed25519 signature");

  // The second letter selects the signed message: "ED" means a digest of the file, "Ed" the file's
  // own bytes.
  const bool prehashed = (*sig)[0] == 'E' && (*sig)[1] == 'D';
  const bool legacy = (*sig)[0] == 'E' && (*sig)[1] == 'd';
  if (!prehashed && !legacy) return malformed("unknown signature algorithm");

  std::array<unsigned char, 8> signer{};
  std::memcpy(signer.data(), sig->data() + 2, 8);
  // Comparing ids first gives a wrong key its own clear message. The id is only a label; the proof
  // is the signature check below.
  if (signer != key.key_id) {
    return std::unexpected(
        fmt::format("the update was signed with the key {}, not with the update key {}",
                    key_id_text(signer), key_id_text(key.key_id)));
  }

  const unsigned char* ed25519 = sig->data() + 10;
  int checked = 0;
  if (prehashed) {
    // The full 64-byte output is BLAKE2b-512, and the null key makes it a plain hash. Another
    // digest size would give a different message and fail every prehashed signature.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    checked = crypto_sign_verify_detached(ed25519, digest.data(), digest.size(), key.key.data());
  } else {
    checked = crypto_sign_verify_detached(ed25519, data.data(), data.size(), key.key.data());
  }
  if (checked != 0)
    return std::unexpected("the update signature does not match the downloaded file");

  // The global signature covers the file signature followed by the trusted comment's text, so
  // neither can be swapped for another one.
  const std::string& comment = (*lines)[2];
  // The signed message is the 64 signature bytes and the comment without its 17-character prefix;
  // for the text "timestamp:0" that makes 75 bytes.
  std::vector<unsigned char> signed_comment(ed25519, ed25519 + crypto_sign_BYTES);
  signed_comment.insert(signed_comment.end(),
                        comment.begin() + static_cast<std::ptrdiff_t>(kTrusted.size()),
                        comment.end());
  if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0) {
    return std::unexpected("the trusted comment of the update signature does not verify");
  }
  return {};
}

}  // namespace lumeno::updater
