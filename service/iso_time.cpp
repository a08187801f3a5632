// ISO 8601 date-time reading.
#include "iso_time.hpp"

#include <chrono>

namespace svc {
namespace {

// Reads exactly `width` digits at `pos`.
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t width) {
  // Checked before any character is read, so text that ends early yields nothing instead of an
  // out-of-range index.
  if (pos + width > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = pos; i < pos + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Answers false past the end, so the parser can probe any position without checking the length
// first.
bool at(std::string_view text, std::size_t pos, char ch) {
  return pos < text.size() && text[pos] == ch;
}

}  // namespace

std::optional<std::int64_t> parseIsoTime(std::string_view text) {
  using namespace std::chrono;
  // The date and time up to the minutes have fixed places: in "2024-06-01T10:00Z" the digits start
  // at 0, 5, 8, 11 and 14, and the optional seconds or the zone start at 16.
  const auto y = digits(text, 0, 4);
  const auto mo = digits(text, 5, 2);
  const auto d = digits(text, 8, 2);
  const auto h = digits(text, 11, 2);
  const auto mi = digits(text, 14, 2);
  if (!y || !mo || !d || !h || !mi || !at(text, 4, '-') || !at(text, 7, '-') ||
      !(at(text, 10, 'T') || at(text, 10, 't') || at(text, 10, ' ')) || !at(text, 13, ':')) {
    return std::nullopt;
  }
  std::size_t pos = 16;
  int second = 0;
  std::int64_t millis = 0;
  if (at(text, pos, ':')) {
    const auto s = digits(text, pos + 1, 2);
    if (!s) return std::nullopt;
    second = *s;
    pos += 3;
    if (at(text, pos, '.')) {
      ++pos;
      // The scale runs 100, 10, 1, then 0, so ".25" gives 200 + 50 = 250 and digits after the
      // third are read but add nothing.
      int scale = 100;
      const auto start = pos;
      while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        millis += (text[pos] - '0') * scale;
        scale /= 10;
        ++pos;
      }
      if (pos == start) return std::nullopt;
    }
  }
  // Local time minus offset is UTC: "+05:30" gives 330 minutes, which takes 15:30 back to 10:00.
  int offsetMinutes = 0;
  if (at(text, pos, 'Z') || at(text, pos, 'z')) {
    ++pos;
  } else if (at(text, pos, '+') || at(text, pos, '-')) {
    const int sign = text[pos] == '-' ? -1 : 1;
    const auto oh = digits(text, pos + 1, 2);
    const auto om = digits(text, pos + 4, 2);
    if (!oh || !om || !at(text, pos + 3, ':') || *oh > 23 || *om > 59) return std::nullopt;
    offsetMinutes = sign * (*oh * 60 + *om);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != text.size() || *h > 23 || *mi > 59 || second > 59) return std::nullopt;
  const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)},
                            day{static_cast<unsigned>(*d)}};
  // Must come before sys_days, which would turn 2023-02-30 into a day in March without complaint.
  if (!date.ok()) return std::nullopt;
  const auto t =
      sys_days{date} + hours{*h} + minutes{*mi} + seconds{second} - minutes{offsetMinutes};
  return duration_cast<milliseconds>(t.time_since_epoch()).count() + millis;
}

}  // namespace svc
