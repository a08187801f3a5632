// camera_exif: two directories written by hand, every value that does not fit an entry placed
// after them.
#include "image/exif_write.hpp"

#include <string>

namespace lumeno::image {
namespace {

constexpr std::uint16_t kTypeAscii = 2;
constexpr std::uint16_t kTypeShort = 3;
constexpr std::uint16_t kTypeLong = 4;

struct Entry {
  std::uint16_t tag;
  std::uint16_t type;
  std::string text;         // ASCII values, NUL included by the writer
  std::uint32_t value = 0;  // SHORT and LONG values
};

void put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// One directory at the end of `b`, the values too long for an entry right after it.
void put_directory(std::vector<std::uint8_t>& b, const std::vector<Entry>& entries) {
  const auto size = static_cast<std::uint32_t>(b.size());
  const std::uint32_t data_at = size + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
  std::vector<std::uint8_t> data;
  put16(b, static_cast<std::uint32_t>(entries.size()));
  for (const auto& e : entries) {
    put16(b, e.tag);
    put16(b, e.type);
    if (e.type == kTypeAscii) {
      const auto count = static_cast<std::uint32_t>(e.text.size() + 1);
      put32(b, count);
      if (count <= 4) {
        std::string inline_text = e.text;
        inline_text.resize(4, '\0');
        b.insert(b.end(), inline_text.begin(), inline_text.end());
      } else {
        put32(b, data_at + static_cast<std::uint32_t>(data.size()));
        data.insert(data.end(), e.text.begin(), e.text.end());
        data.push_back(0);
        if (data.size() % 2 != 0) data.push_back(0);
      }
    } else {
      put32(b, 1);
      if (e.type == kTypeShort) {
        put16(b, e.value);
        put16(b, 0);
      } else {
        put32(b, e.value);
      }
    }
  }
  put32(b, 0);  // no next directory
  b.insert(b.end(), data.begin(), data.end());
}

bool is_exif_date(std::string_view t) {
  if (t.size() != 19) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    const bool fits = i == 4 || i == 7 || i == 13 || i == 16 ? c == ':'
                      : i == 10                              ? c == ' '
                                                             : c >= '0' && c <= '9';
    if (!fits) return false;
  }
  return true;
}

}  // namespace

std::vector<std::uint8_t> camera_exif(std::string_view make, std::string_view model,
                                      std::string_view date_time_original) {
  std::vector<Entry> first;
  if (!make.empty()) first.push_back({0x010F, kTypeAscii, std::string(make)});
  if (!model.empty()) first.push_back({0x0110, kTypeAscii, std::string(model)});
  first.push_back({0x0112, kTypeShort, {}, 1});
  const bool dated = is_exif_date(date_time_original);
  std::vector<std::uint8_t> b = {'I', 'I', 0x2A, 0x00, 8, 0, 0, 0};
  if (!dated) {
    put_directory(b, first);
    return b;
  }
  // The EXIF directory comes after the first one and its values; its offset is known once the
  // first is sized, so the first is written twice.
  first.push_back({0x8769, kTypeLong, {}, 0});
  std::vector<std::uint8_t> probe = b;
  put_directory(probe, first);
  first.back().value = static_cast<std::uint32_t>(probe.size());
  put_directory(b, first);
  put_directory(b, {{0x9003, kTypeAscii, std::string(date_time_original)}});
  return b;
}

}  // namespace lumeno::image
