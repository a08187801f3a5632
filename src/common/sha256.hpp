// SHA-256 fed piece by piece, through libcrypto's own block functions, which take the SHA-NI code
// path where the CPU has it: the engine's file hashing and the reference service's uploads hash
// with the same code, several times faster than a portable implementation.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace lumeno {

class Sha256 {
 public:
  Sha256();
  void update(const void* data, std::size_t size);
  // The digest as 64 lower-case hex characters; the hash is spent afterwards.
  std::string hex_digest();

 private:
  // libcrypto's SHA256_CTX, kept opaque so that its deprecated header stays in one file.
  alignas(8) std::array<unsigned char, 128> state_{};
};

}  // namespace lumeno
