// check_whole_image: the header and the end of a file of each source format, read with pread.
#include "sync/transform/whole_image.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "common/regular_file.hpp"

namespace lumeno::sync {
namespace {

using image::SourceFormat;
using Check = std::expected<void, std::string>;

// Owns the open file and reads it by absolute offset, so the format checks can hop from header to
// header without a shared file position. Each check passes a failed read on as it is and decides
// for itself what missing bytes mean. The size is the one handed in at opening and is not
// refreshed; path_ is only a view, so the caller's path must outlive the reader.
class Reader {
 public:
  Reader(RegularFile file, std::string_view path) : file_(std::move(file)), path_(path) {}

  std::uint64_t size() const { return file_.size; }

  // Exactly `n` bytes at `offset`, or nullopt past the end; a failed read is an error.
  std::expected<std::optional<std::vector<std::uint8_t>>, std::string> at(std::uint64_t offset,
                                                                          std::size_t n) const {
    // The offset is compared first so that the subtraction cannot wrap; a test on offset + n
    // could. With 100 bytes, 8 at offset 96 are refused because 8 > 4.
    if (offset > file_.size || n > file_.size - offset)
      return std::optional<std::vector<std::uint8_t>>{};
    std::vector<std::uint8_t> out(n);
    std::size_t done = 0;
    while (done < n) {
      const auto got =
          ::pread(file_.fd.get(), out.data() + done, n - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0)
        return std::unexpected(fmt::format("cannot read {}: {}", path_, std::strerror(errno)));
      // The file shrank while it was read.
      if (got == 0) return std::optional<std::vector<std::uint8_t>>{};
      done += static_cast<std::size_t>(got);
    }
    return out;
  }

 private:
  RegularFile file_;
  std::string_view path_;
};

// Big-endian, as PNG and ISO boxes store numbers: 00 00 01 02 gives 258. The bytes are widened
// before shifting, since a promoted int could overflow into its sign at << 24. Four bytes must
// exist from `at` on.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]};
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
         (std::uint32_t{b[at + 3]} << 24);
}

struct Texts {
  std::string_view path;
  std::string_view kind;
  Check not_kind(std::string_view why) const {
    return std::unexpected(fmt::format("{} is not a {} image: {}", path, kind, why));
  }
  Check cut(std::string_view why) const {
    return std::unexpected(fmt::format("{} is cut short: {}", path, why));
  }
};

// Segments up to the first scan, then the scan data until an end marker: FF D9 cannot occur inside
// entropy-coded data (an FF there is followed by 00 or a restart marker), so the first one after
// the scan starts is the image's end. Bytes after it (camera trailers) are the camera's business.
Check jpeg(const Reader& r, const Texts& t) {
  auto head = r.at(0, 3);
  if (!head) return std::unexpected(head.error());
  if (!*head || (**head)[0] != 0xFF || (**head)[1] != 0xD8 || (**head)[2] != 0xFF) {
    return t.not_kind("it does not start with a JPEG header");
  }
  // The third byte checked above is the FF of the first marker, so the walk starts at 2 and reads
  // it again.
  std::uint64_t pos = 2;
  for (;;) {
    auto marker = r.at(pos, 2);
    if (!marker) return std::unexpected(marker.error());
    if (!*marker) return t.cut("it ends before its image data");
    const auto& m = **marker;
    if (m[0] != 0xFF) return t.not_kind("its segments are broken");
    if (m[1] == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    if (m[1] == 0xD9) return t.cut("it ends before its image data");
    // These markers (TEM and the restart markers) have no length field; reading one would take the
    // bytes of the next marker for a length.
    if (m[1] == 0x01 || (m[1] >= 0xD0 && m[1] <= 0xD7)) {
      pos += 2;
      continue;
    }
    auto length = r.at(pos + 2, 2);
    if (!length) return std::unexpected(length.error());
    if (!*length) return t.cut("it ends before its image data");
    const std::uint64_t len = (std::uint64_t{(**length)[0]} << 8) | (**length)[1];
    if (len < 2) return t.not_kind("its segments are broken");
    // The length counts its own two bytes but not the marker: FF E1 00 10 gives 16 and moves pos
    // by 18. Breaking only after the step leaves pos on the first byte of scan data.
    pos += 2 + len;
    if (m[1] == 0xDA) break;
  }
  constexpr std::size_t kBlock = 256 * 1024;
  // Kept across blocks, so an end marker with FF as the last byte of one block and D9 as the first
  // of the next is still found.
  bool after_ff = false;
  while (pos < r.size()) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, r.size() - pos));
    auto block = r.at(pos, n);
    if (!block) return std::unexpected(block.error());
    if (!*block) break;
    for (const std::uint8_t byte : **block) {
      if (after_ff && byte == 0xD9) return {};
      after_ff = byte == 0xFF;
    }
    pos += n;
  }
  return t.cut("it ends before its end marker");
}

Check png(const Reader& r, const Texts& t) {
  static constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P',  'N',  'G',
                                                             '\r', '\n', 0x1A, '\n'};
  // Sixteen bytes cover the signature, the first chunk's length and, at 12, its type, which must
  // be IHDR.
  auto head = r.at(0, 16);
  if (!head) return std::unexpected(head.error());
  if (!*head || !std::equal(kSignature.begin(), kSignature.end(), (**head).begin()) ||
      std::memcmp((**head).data() + 12, "IHDR", 4) != 0) {
    return t.not_kind("it does not start with a PNG header");
  }
  std::uint64_t pos = 8;
  for (;;) {
    auto chunk = r.at(pos, 8);
    if (!chunk) return std::unexpected(chunk.error());
    if (!*chunk) return t.cut("it ends before its IEND chunk");
    // len counts the data alone; a 13-byte IHDR at 8 puts the next chunk at 8 + 12 + 13 = 33. The
    // sums are 64-bit, so a 32-bit length cannot wrap them.
    const std::uint64_t len = be32(**chunk, 0);
    // Length, type, data and CRC must all be there.
    if (pos + 12 + len > r.size()) return t.cut("it ends before its IEND chunk");
    // Tested after the size check, so an IEND whose CRC is cut off does not pass.
    if (std::memcmp((**chunk).data() + 4, "IEND", 4) == 0) return {};
    pos += 12 + len;
  }
}

// ISO media boxes from the first ("ftyp") to the last must fill the file.
Check heif(const Reader& r, const Texts& t) {
  auto head = r.at(0, 8);
  if (!head) return std::unexpected(head.error());
  if (!*head || std::memcmp((**head).data() + 4, "ftyp", 4) != 0) {
    return t.not_kind("it does not start with an ISO media ftyp box");
  }
  std::uint64_t pos = 0;
  bool has_meta = false;
  // pos never exceeds the size, because a box is compared with the remaining bytes before it is
  // stepped over; the subtraction cannot wrap.
  while (r.size() - pos >= 8) {
    auto box = r.at(pos, 8);
    if (!box) return std::unexpected(box.error());
    if (!*box) break;
    std::uint64_t size = be32(**box, 0);
    if (std::memcmp((**box).data() + 4, "meta", 4) == 0) has_meta = true;
    if (size == 0) {  // to the end of the file
      size = r.size() - pos;
    } else if (size == 1) {
      auto large = r.at(pos + 8, 8);
      if (!large) return std::unexpected(large.error());
      if (!*large) return t.cut("its last box is not whole");
      // A size of 1 means that a 64-bit size follows the type. It counts from the box's start, so
      // it must cover at least the 16 header bytes.
      size = (std::uint64_t{be32(**large, 0)} << 32) | be32(**large, 4);
      if (size < 16) return t.not_kind("its boxes are broken");
    } else if (size < 8) {
      return t.not_kind("its boxes are broken");
    }
    // Compared with what remains, not as pos + size, which a 64-bit size could wrap.
    if (size > r.size() - pos) return t.cut("its last box is not whole");
    pos += size;
  }
  if (!has_meta) return t.not_kind("it has no image description (meta box)");
  return {};
}

Check webp(const Reader& r, const Texts& t) {
  auto head = r.at(0, 12);
  if (!head) return std::unexpected(head.error());
  if (!*head || std::memcmp((**head).data(), "RIFF", 4) != 0 ||
      std::memcmp((**head).data() + 8, "WEBP", 4) != 0) {
    return t.not_kind("it does not start with a WebP header");
  }
  // The RIFF size leaves out the first 8 bytes: a field of 1000 needs a file of 1008. A longer
  // file passes.
  if (std::uint64_t{le32(**head, 4)} + 8 > r.size())
    return t.cut("it is shorter than its header says");
  return {};
}

Check gif(const Reader& r, const Texts& t) {
  auto head = r.at(0, 6);
  if (!head) return std::unexpected(head.error());
  if (!*head || (std::memcmp((**head).data(), "GIF87a", 6) != 0 &&
                 std::memcmp((**head).data(), "GIF89a", 6) != 0)) {
    return t.not_kind("it does not start with a GIF header");
  }
  // The 6-byte header was read, so size() - 1 cannot wrap.
  auto last = r.at(r.size() - 1, 1);
  if (!last) return std::unexpected(last.error());
  if (!*last || (**last)[0] != 0x3B) return t.cut("it ends before its trailer");
  return {};
}

// TIFF has no end of its own: the header and a first directory inside the file.
Check tiff(const Reader& r, const Texts& t) {
  auto head = r.at(0, 8);
  if (!head) return std::unexpected(head.error());
  const auto& h = **head;
  const bool little = *head && h[0] == 'I' && h[1] == 'I' && h[2] == 42 && h[3] == 0;
  const bool big = *head && h[0] == 'M' && h[1] == 'M' && h[2] == 0 && h[3] == 42;
  if (!little && !big) return t.not_kind("it does not start with a TIFF header");
  const std::uint64_t ifd = little ? le32(h, 4) : be32(h, 4);
  // An offset below 8 would point into the header, and the 2 bytes of the entry count must fit: in
  // 100 bytes, 98 passes and 99 does not.
  if (ifd < 8 || ifd + 2 > r.size()) return t.cut("its first directory lies outside the file");
  return {};
}

}  // namespace

// Opens the file, then hands it to the check of the declared format; the contents never choose the
// format. A RAW file passes once it opens and is not empty.
Check check_whole_image(std::string_view path, SourceFormat format) {
  auto file = open_regular_file(path);
  if (!file) return std::unexpected(std::move(file.error()));
  if (file->size == 0) return std::unexpected(fmt::format("{} is empty", path));
  const Reader reader(std::move(*file), path);
  switch (format) {
    case SourceFormat::kJpeg:
      return jpeg(reader, {path, "JPEG"});
    case SourceFormat::kPng:
      return png(reader, {path, "PNG"});
    case SourceFormat::kHeif:
      return heif(reader, {path, "HEIF"});
    case SourceFormat::kWebP:
      return webp(reader, {path, "WebP"});
    case SourceFormat::kGif:
      return gif(reader, {path, "GIF"});
    case SourceFormat::kTiff:
      return tiff(reader, {path, "TIFF"});
    case SourceFormat::kRaw:
      // Always converted, never sent as it is: the decoder judges the file.
      return {};
  }
  return {};
}

}  // namespace lumeno::sync
