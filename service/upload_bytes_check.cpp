// The declared-type check of an upload's bytes; see upload_bytes_check.hpp.
#include "upload_bytes_check.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <string_view>
#include <vector>

namespace svc {
namespace {

namespace fs = std::filesystem;

// Enough of the end to find an end marker behind the little padding some writers add.
constexpr std::size_t kTailBytes = 4096;
// The head must reach past every fixed field read below. It also bounds how many HEIF brands are
// looked at.
constexpr std::size_t kHeadBytes = 64;

// The two ends overlap when the file is shorter than both together: a 10-byte file has the same 10
// bytes in each.
struct Sample {
  std::string head;
  std::string tail;
  std::uintmax_t size = 0;
};

// Reads at most 64 bytes from the start and 4096 from the end, so the cost does not grow with the
// file. An empty file gives empty samples, which fail every check below; a file that cannot be
// read gives nothing.
std::optional<Sample> sample(const fs::path& blob) {
  std::error_code ec;
  Sample s;
  s.size = fs::file_size(blob, ec);
  if (ec) return std::nullopt;
  std::ifstream in(blob, std::ios::binary);
  if (!in) return std::nullopt;
  s.head.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(s.size, kHeadBytes)));
  in.read(s.head.data(), static_cast<std::streamsize>(s.head.size()));
  const auto tail = static_cast<std::size_t>(std::min<std::uintmax_t>(s.size, kTailBytes));
  s.tail.resize(tail);
  in.seekg(static_cast<std::streamoff>(s.size - tail));
  in.read(s.tail.data(), static_cast<std::streamsize>(tail));
  // One test covers both reads, because a failed read leaves the stream failed through the seek
  // and the read after it.
  if (!in) return std::nullopt;
  return s;
}

// Drops zero bytes and line ends only. A tail made of nothing else becomes empty, and no marker
// matches it.
std::string_view trimmedEnd(std::string_view tail) {
  while (!tail.empty() && (tail.back() == '\0' || tail.back() == '\n' || tail.back() == '\r'))
    tail.remove_suffix(1);
  return tail;
}

// The end of the picture may be followed by a trailer (a motion photo's video, a gain map), so
// the marker is looked for through the whole file, a block at a time.
bool containsMarker(const fs::path& blob, std::string_view marker) {
  std::ifstream in(blob, std::ios::binary);
  std::vector<char> block(1 << 16);
  std::string carry;
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    std::string window = carry + std::string(block.data(), got);
    if (window.find(marker) != std::string::npos) return true;
    // Keeps the last marker.size() - 1 bytes, so a marker split between two blocks is still found.
    // For a two-byte marker one byte is carried: an FF that ends one block meets the D9 that
    // starts the next.
    carry = window.substr(window.size() - std::min(window.size(), marker.size() - 1));
  }
  return false;
}

// The caller must make sure that four bytes exist at `at`, as the indexing is unchecked. Going
// through unsigned char keeps bytes of 0x80 and above from being sign-extended: 00 00 00 18 reads
// as 24.
std::uint32_t bigEndian32(std::string_view bytes, std::size_t at) {
  return (std::uint32_t{static_cast<unsigned char>(bytes[at])} << 24U) |
         (std::uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 16U) |
         (std::uint32_t{static_cast<unsigned char>(bytes[at + 2])} << 8U) |
         std::uint32_t{static_cast<unsigned char>(bytes[at + 3])};
}

std::uint32_t littleEndian32(std::string_view bytes, std::size_t at) {
  return std::uint32_t{static_cast<unsigned char>(bytes[at])} |
         (std::uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 8U) |
         (std::uint32_t{static_cast<unsigned char>(bytes[at + 2])} << 16U) |
         (std::uint32_t{static_cast<unsigned char>(bytes[at + 3])} << 24U);
}

bool wholeJpeg(const fs::path& blob, const Sample& s) {
  if (!s.head.starts_with("\xFF\xD8\xFF")) return false;
  // The tail is tried first, so the whole file is read only when the end marker is not at its end.
  return trimmedEnd(s.tail).ends_with("\xFF\xD9") || containsMarker(blob, "\xFF\xD9");
}

bool wholePng(const Sample& s) {
  using namespace std::string_view_literals;
  // The end chunk is searched for in the whole tail sample, so other bytes may follow it as long
  // as it lies within the last 4096.
  return s.head.starts_with("\x89PNG\r\n\x1A\n") &&
         s.tail.find("IEND\xAE\x42\x60\x82"sv) != std::string::npos;
}

bool wholeGif(const Sample& s) {
  return (s.head.starts_with("GIF87a") || s.head.starts_with("GIF89a")) &&
         trimmedEnd(s.tail).ends_with(";");
}

// A 1000-byte file states 992, and 992 + 8 fits; the same file cut off at 900 bytes is refused.
// The sum is made in the wider type, so a length near the 32-bit limit cannot wrap round and pass.
bool wholeWebp(const Sample& s) {
  if (s.head.size() < 16 || !s.head.starts_with("RIFF") || s.head.substr(8, 4) != "WEBP")
    return false;
  // The RIFF length counts what follows its first eight bytes: all of it must be here.
  return std::uintmax_t{littleEndian32(s.head, 4)} + 8 <= s.size;
}

bool heifBrand(std::string_view brand) {
  constexpr std::array kBrands{"heic", "heix", "hevc", "hevx", "heim", "heis",
                               "hevm", "hevs", "mif1", "msf1", "mif2", "avif"};
  return std::find(kBrands.begin(), kBrands.end(), brand) != kBrands.end();
}

bool wholeHeif(const Sample& s) {
  if (s.head.size() < 16 || s.head.substr(4, 4) != "ftyp") return false;
  const auto box = bigEndian32(s.head, 0);
  // Size, type, major brand and version take 16 bytes, so a smaller box cannot hold them, and a
  // box longer than the file has been cut off. A box of 24 has room for two compatible brands, at
  // 16 and 20.
  if (box < 16 || box > s.size) return false;
  if (heifBrand(s.head.substr(8, 4))) return true;
  // Compatible brands follow the major brand and its version.
  for (std::size_t at = 16; at + 4 <= std::min<std::size_t>(box, s.head.size()); at += 4) {
    if (heifBrand(s.head.substr(at, 4))) return true;
  }
  return false;
}

// "Image/JPEG ; q=1" becomes "image/jpeg": parameters are cut off first, then the spaces before
// them, then case is folded.
std::string lowerType(const std::string& mimeType) {
  std::string type = mimeType.substr(0, mimeType.find(';'));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  std::transform(type.begin(), type.end(), type.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return type;
}

}  // namespace

std::optional<ApiError> bytesMismatchDeclaredType(const fs::path& blob,
                                                  const std::string& mimeType) {
  const auto type = lowerType(mimeType);
  std::string_view kind;
  if (type == "image/jpeg" || type == "image/jpg" || type == "image/pjpeg") {
    kind = "JPEG";
  } else if (type == "image/png") {
    kind = "PNG";
  } else if (type == "image/gif") {
    kind = "GIF";
  } else if (type == "image/webp") {
    kind = "WebP";
  } else if (type == "image/heic" || type == "image/heif" || type == "image/heic-sequence" ||
             type == "image/heif-sequence") {
    kind = "HEIC/HEIF";
  } else {
    // Types without a check here pass before the file is even opened.
    return std::nullopt;
  }
  const auto s = sample(blob);
  bool whole = false;
  // A blob that could not be sampled leaves `whole` false and is answered as a mismatch.
  if (s) {
    if (kind == "JPEG") whole = wholeJpeg(blob, *s);
    if (kind == "PNG") whole = wholePng(*s);
    if (kind == "GIF") whole = wholeGif(*s);
    if (kind == "WebP") whole = wholeWebp(*s);
    if (kind == "HEIC/HEIF") whole = wholeHeif(*s);
  }
  if (whole) return std::nullopt;
  // The text promises that nothing was kept, so the caller has to drop the upload when it gets
  // this, as the confirm does.
  return ApiError{400, "CONTENT_MISMATCH",
                  fmt::format("The uploaded file is not a whole {} image, as its upload said it "
                              "would be. Nothing was kept; upload the file again.",
                              kind)};
}

}  // namespace svc
