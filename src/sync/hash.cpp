// SHA-256 of a file, fed from one fixed 1 MiB buffer: memory stays flat whatever the file size.
#include "sync/hash.hpp"

#include "common/regular_file.hpp"
#include "common/sha256.hpp"
#include "common/unique_fd.hpp"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

namespace lumeno::sync {
namespace {

// Opens the path through open_regular_file, then alternates read and Sha256::update until end of
// file; the first failure ends the run with an error text instead of a digest.
constexpr std::size_t kBufferSize = 1'048'576;

using FileFd = UniqueFd;

}  // namespace

std::expected<std::string, std::string> hash_file(std::string_view path) {
  auto file = open_regular_file(path);
  if (!file) return std::unexpected(std::move(file.error()));
  const FileFd fd(std::move(file->fd));
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

  Sha256 sha;

  std::vector<unsigned char> buffer(kBufferSize);
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0) {
      // A signal arrived before any byte was read, so nothing was consumed and the same read can
      // be repeated.
      if (errno == EINTR) continue;
      return std::unexpected(fmt::format("cannot read {}: {}", path, std::strerror(errno)));
    }
    if (n == 0) break;
    // Only the first n bytes are fresh: after a short read the rest of the buffer still holds
    // older data.
    sha.update(buffer.data(), static_cast<std::size_t>(n));
  }

  return sha.hex_digest();
}

}  // namespace lumeno::sync
