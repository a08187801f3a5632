// SHA-256 of a file through libcrypto's own SHA-256 block functions (which take the SHA-NI code
// path where the CPU has it), fed from one fixed 1 MiB buffer: memory stays flat whatever the
// file size. The EVP interface computes the same digest at the same speed, but its first use sets
// up OpenSSL's provider machinery: about 2 MiB more resident memory than the whole hash needs,
// against a budget of 8 MiB. Those low-level functions are deprecated in OpenSSL 3 (which still
// ships and tests them), hence the suppression below, in this file only.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "sync/hash.hpp"

#include "common/regular_file.hpp"
#include "common/unique_fd.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <openssl/sha.h>

namespace lumeno::sync {
namespace {

constexpr std::size_t kBufferSize = 1'048'576;

using FileFd = UniqueFd;

}  // namespace

std::expected<std::string, std::string> hash_file(std::string_view path) {
  auto file = open_regular_file(path);
  if (!file) return std::unexpected(std::move(file.error()));
  const FileFd fd(std::move(file->fd));
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

  SHA256_CTX ctx;
  SHA256_Init(&ctx);

  std::vector<unsigned char> buffer(kBufferSize);
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(fmt::format("cannot read {}: {}", path, std::strerror(errno)));
    }
    if (n == 0) break;
    SHA256_Update(&ctx, buffer.data(), static_cast<std::size_t>(n));
  }

  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256_Final(digest.data(), &ctx);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * digest.size());
  for (std::size_t i = 0; i < digest.size(); ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0F];
  }
  return hex;
}

}  // namespace lumeno::sync
