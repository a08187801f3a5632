// EXIF blocks as TIFF structures: finds the orientation entry of the first image file directory
// and the capture time in the Exif directory, with every offset checked against the block, so a
// hostile block can point anywhere.
#include "image/exif.hpp"

#include <chrono>
#include <cstring>
#include <string_view>

namespace lumeno::image {
namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;
constexpr std::uint16_t kTypeAscii = 2;
constexpr std::uint16_t kTypeLong = 4;
constexpr std::uint16_t kExifPointerTag = 0x8769;
constexpr std::uint16_t kDateTimeOriginalTag = 0x9003;
constexpr std::uint16_t kOffsetTimeOriginalTag = 0x9011;
constexpr std::uint16_t kSubSecTimeOriginalTag = 0x9291;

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

// The block without a leading "Exif\0\0", and the reader of its TIFF header.
std::optional<Reader> tiff_reader(std::span<const std::uint8_t> block) {
  static constexpr std::uint8_t kHeader[] = {'E', 'x', 'i', 'f', 0, 0};
  if (block.size() >= 6 && std::memcmp(block.data(), kHeader, 6) == 0) block = block.subspan(6);
  if (block.size() < 8) return std::nullopt;
  if (std::memcmp(block.data(), "II\x2A\x00", 4) == 0) return Reader{block, false};
  if (std::memcmp(block.data(), "MM\x00\x2A", 4) == 0) return Reader{block, true};
  return std::nullopt;
}

// The entry of `tag` in the directory at `ifd`: its type, count and where its value lies (inline
// in the entry up to 4 bytes, else at its offset), all inside the block.
struct Entry {
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::size_t value_at = 0;
};

std::optional<Entry> find_entry(const Reader& r, std::uint64_t ifd, std::uint16_t tag) {
  const auto size = r.block.size();
  if (ifd + 2 > size) return std::nullopt;
  const std::uint64_t count = r.u16(static_cast<std::size_t>(ifd));
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t entry = ifd + 2 + i * 12;
    if (entry + 12 > size) return std::nullopt;
    const auto at = static_cast<std::size_t>(entry);
    if (r.u16(at) != tag) continue;
    Entry e{r.u16(at + 2), r.u32(at + 4), at + 8};
    const std::uint64_t unit = e.type == kTypeAscii ? 1 : e.type == kTypeShort ? 2 : 4;
    const std::uint64_t bytes = unit * e.count;
    if (bytes > 4) e.value_at = r.u32(at + 8);
    if (std::uint64_t{e.value_at} + bytes > size) return std::nullopt;
    return e;
  }
  return std::nullopt;
}

// An ASCII value up to its first NUL.
std::optional<std::string_view> ascii(const Reader& r, std::uint64_t ifd, std::uint16_t tag) {
  const auto e = find_entry(r, ifd, tag);
  if (!e || e->type != kTypeAscii) return std::nullopt;
  std::string_view text(reinterpret_cast<const char*>(r.block.data() + e->value_at), e->count);
  return text.substr(0, text.find('\0'));
}

// `count` decimal digits at `at` of `text`, or -1.
int digits(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// "YYYY:MM:DD HH:MM:SS", the EXIF form.
std::optional<ExifDateTime> parse_date_time(std::string_view text) {
  if (text.size() != 19 || text[4] != ':' || text[7] != ':' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':')
    return std::nullopt;
  ExifDateTime t;
  t.year = digits(text, 0, 4);
  t.month = digits(text, 5, 2);
  t.day = digits(text, 8, 2);
  t.hour = digits(text, 11, 2);
  t.minute = digits(text, 14, 2);
  t.second = digits(text, 17, 2);
  const std::chrono::year_month_day date{std::chrono::year(t.year),
                                         std::chrono::month(static_cast<unsigned>(t.month)),
                                         std::chrono::day(static_cast<unsigned>(t.day))};
  if (t.year < 1 || t.month < 1 || t.day < 1 || !date.ok() || t.hour < 0 || t.hour > 23 ||
      t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 59)
    return std::nullopt;
  return t;
}

// "+HH:MM" or "-HH:MM" in minutes east of UTC.
std::optional<int> parse_offset(std::string_view text) {
  if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':') return std::nullopt;
  const int hours = digits(text, 1, 2), minutes = digits(text, 4, 2);
  if (hours < 0 || hours > 14 || minutes < 0 || minutes > 59) return std::nullopt;
  return (text[0] == '-' ? -1 : 1) * (hours * 60 + minutes);
}

// The first three digits of a fraction of a second ("5" is 500 ms); 0 for anything else.
int parse_milliseconds(std::string_view text) {
  int ms = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    const int digit = i < text.size() ? digits(text, i, 1) : 0;
    if (digit < 0) return 0;
    ms = ms * 10 + digit;
  }
  return ms;
}

}  // namespace

std::optional<ExifDateTime> exif_date_time_original(std::span<const std::uint8_t> block) {
  const auto r = tiff_reader(block);
  if (!r) return std::nullopt;
  const auto pointer = find_entry(*r, r->u32(4), kExifPointerTag);
  if (!pointer || pointer->type != kTypeLong || pointer->count != 1) return std::nullopt;
  const std::uint64_t exif_ifd = r->u32(pointer->value_at);
  const auto original = ascii(*r, exif_ifd, kDateTimeOriginalTag);
  if (!original) return std::nullopt;
  auto time = parse_date_time(*original);
  if (!time) return std::nullopt;
  if (const auto sub = ascii(*r, exif_ifd, kSubSecTimeOriginalTag))
    time->millisecond = parse_milliseconds(*sub);
  if (const auto offset = ascii(*r, exif_ifd, kOffsetTimeOriginalTag))
    time->offset_minutes = parse_offset(*offset);
  return time;
}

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
