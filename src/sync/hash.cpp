// SHA-256 of a file through OpenSSL's EVP interface (which picks the SHA-NI code path where the CPU
// has it), fed from one fixed 1 MiB buffer: memory stays flat whatever the file size.
#include "sync/hash.hpp"

#include "common/unique_fd.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/evp.h>

namespace lumeno::sync {
namespace {

constexpr std::size_t kBufferSize = 1'048'576;

using FileFd = UniqueFd;

struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

std::string openssl_error() {
  const unsigned long code = ERR_get_error();
  if (code == 0) return "unknown OpenSSL error";
  std::array<char, 256> text{};
  ERR_error_string_n(code, text.data(), text.size());
  return text.data();
}

}  // namespace

std::expected<std::string, std::string> hash_file(std::string_view path) {
  const std::string path_z(path);
  FileFd fd(::open(path_z.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0)
    return std::unexpected(fmt::format("cannot open {}: {}", path, std::strerror(errno)));
  // Linux opens a directory for reading; a folder is refused at opening, like a missing file.
  struct stat metadata {};
  if (::fstat(fd.get(), &metadata) == 0 && S_ISDIR(metadata.st_mode)) {
    return std::unexpected(fmt::format("cannot open {}: {}", path, std::strerror(EISDIR)));
  }
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

  MdCtx ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
    return std::unexpected(fmt::format("cannot read {}: {}", path, openssl_error()));
  }

  std::vector<unsigned char> buffer(kBufferSize);
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(fmt::format("cannot read {}: {}", path, std::strerror(errno)));
    }
    if (n == 0) break;
    if (EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(n)) != 1) {
      return std::unexpected(fmt::format("cannot read {}: {}", path, openssl_error()));
    }
  }

  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1) {
    return std::unexpected(fmt::format("cannot read {}: {}", path, openssl_error()));
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0F];
  }
  return hex;
}

}  // namespace lumeno::sync
