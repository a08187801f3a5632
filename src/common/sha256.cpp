// SHA-256 over libcrypto's low-level functions. The EVP interface computes the same digest at the
// same speed, but its first use sets up OpenSSL's provider machinery: about 2 MiB more resident
// memory than a whole file hash needs. The low-level functions are deprecated in OpenSSL 3 (which
// still ships and tests them), hence the suppression, in this file only.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "common/sha256.hpp"

#include <openssl/sha.h>

namespace lumeno {
namespace {

static_assert(sizeof(SHA256_CTX) <= 128 && alignof(SHA256_CTX) <= 8);

SHA256_CTX* context(std::array<unsigned char, 128>& state) {
  return reinterpret_cast<SHA256_CTX*>(state.data());
}

}  // namespace

Sha256::Sha256() {
  SHA256_Init(context(state_));
}

void Sha256::update(const void* data, std::size_t size) {
  SHA256_Update(context(state_), data, size);
}

std::string Sha256::hex_digest() {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256_Final(digest.data(), context(state_));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * digest.size());
  for (const unsigned char byte : digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0x0F];
  }
  return hex;
}

}  // namespace lumeno
