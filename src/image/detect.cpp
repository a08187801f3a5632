// detect_file_format: the leading bytes of a stored file, for callers that have no trustworthy
// name (the reference service keeps uploads under their ids).
#include <unistd.h>

#include <array>
#include <cerrno>

#include "common/regular_file.hpp"
#include "image/format.hpp"

namespace lumeno::image {
namespace {

// HEIF has no fixed signature: an ISO media file starts with a box whose type, at offset 4, is
// "ftyp". That alone does not say HEIF (an MP4 starts the same way), hence the declared type.
bool starts_with_ftyp_box(std::span<const std::uint8_t> head) {
  return head.size() >= 8 && head[4] == 'f' && head[5] == 't' && head[6] == 'y' && head[7] == 'p';
}

}  // namespace

std::optional<SourceFormat> detect_file_format(const std::string& path,
                                               std::string_view declared_mime) {
  auto file = open_regular_file(path);
  if (!file) return std::nullopt;
  std::array<std::uint8_t, kSignatureBytes> head{};
  std::size_t got = 0;
  while (got < head.size()) {
    const ssize_t n = ::read(file->fd.get(), head.data() + got, head.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  const std::span<const std::uint8_t> read(head.data(), got);
  if (auto format = sniff_signature(read)) return format;
  const bool declared_heif = declared_mime == "image/heic" || declared_mime == "image/heif";
  if (declared_heif && starts_with_ftyp_box(read)) return SourceFormat::kHeif;
  return std::nullopt;
}

}  // namespace lumeno::image
