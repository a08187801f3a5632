// EXIF blocks as TIFF structures: finds the orientation entry of the first image file directory
// with every offset checked against the block, so a hostile block can point anywhere.
#include "image/exif.hpp"

#include <cstring>

namespace lumeno::image {
namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;

struct Reader {
  std::span<const std::uint8_t> block;
  bool big_endian = false;

  std::uint16_t u16(std::size_t at) const {
    const auto a = block[at], b = block[at + 1];
    return static_cast<std::uint16_t>(big_endian ? (a << 8) | b : (b << 8) | a);
  }
  std::uint32_t u32(std::size_t at) const {
    const std::uint32_t hi = u16(at), lo = u16(at + 2);
    return big_endian ? (hi << 16) | lo : (lo << 16) | hi;
  }
};

// Byte offset of the orientation value inside the block, when there is one to act on.
std::optional<std::size_t> orientation_value_at(std::span<const std::uint8_t> block) {
  if (block.size() < 8) return std::nullopt;
  Reader r{block, false};
  if (std::memcmp(block.data(), "II\x2A\x00", 4) == 0) {
    r.big_endian = false;
  } else if (std::memcmp(block.data(), "MM\x00\x2A", 4) == 0) {
    r.big_endian = true;
  } else {
    return std::nullopt;
  }
  // 64-bit arithmetic: a 32-bit offset near the top plus the entry sizes cannot wrap.
  const std::uint64_t ifd = r.u32(4);
  if (ifd + 2 > block.size()) return std::nullopt;
  const std::uint64_t count = r.u16(static_cast<std::size_t>(ifd));
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t entry = ifd + 2 + i * 12;
    if (entry + 12 > block.size()) return std::nullopt;
    const auto at = static_cast<std::size_t>(entry);
    if (r.u16(at) != kOrientationTag) continue;
    if (r.u16(at + 2) != kTypeShort || r.u32(at + 4) != 1) continue;
    const auto value = r.u16(at + 8);
    if (value >= 1 && value <= 8) return at + 8;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint16_t> exif_orientation(std::span<const std::uint8_t> block) {
  const auto at = orientation_value_at(block);
  if (!at) return std::nullopt;
  return Reader{block, block[0] == 'M'}.u16(*at);
}

void normalise_exif(std::vector<std::uint8_t>& block) {
  if (const auto at = orientation_value_at(block)) {
    // The value sits in the first two bytes of the entry's value field, in the block's order.
    const bool big_endian = block[0] == 'M';
    block[*at] = big_endian ? 0 : 1;
    block[*at + 1] = big_endian ? 1 : 0;
  }
  static constexpr std::uint8_t kHeader[] = {'E', 'x', 'i', 'f', 0, 0};
  if (block.size() >= 6 && std::memcmp(block.data(), kHeader, 6) == 0) {
    block.erase(block.begin(), block.begin() + 6);
  }
}

}  // namespace lumeno::image
