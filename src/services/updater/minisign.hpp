// Minisign signature checking over libsodium (Ed25519, BLAKE2b-512): the public key and
// signature file formats, the prehashed ("ED") and legacy ("Ed") algorithms, the key id check and
// the trusted comment's global signature.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace lumeno::updater {

struct PublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

// `encoded` is the base64 encoding of the whole two-line public key file (untrusted comment, then
// the key line), as the build configuration stores it.
[[nodiscard]] std::expected<PublicKey, std::string> parse_public_key(std::string_view encoded);

// `signature` is the base64 encoding of the whole .minisig file. Succeeds only when the signature
// was made by `key` over exactly `data` and the trusted comment is the signer's.
[[nodiscard]] std::expected<void, std::string> verify(const PublicKey& key,
                                                      std::string_view signature,
                                                      std::span<const unsigned char> data);

// The key id as minisign prints it: its little-endian 64-bit value in hex, without leading zeros.
std::string key_id_text(const std::array<unsigned char, 8>& id);

}  // namespace lumeno::updater
