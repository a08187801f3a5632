// Tests of the capture time read from EXIF blocks built here byte by byte: both byte orders, the
// optional sub-second and offset fields, and blocks whose values are blank, impossible or point
// outside the block.
#include "image/exif.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "image/fixtures.hpp"

namespace lumeno::image {
namespace {

using testing::Bytes;
using Field = testing::ExifText;

// Both byte orders come from the same fields through `be`. With `pointer_at` left at 0 the Exif
// directory can be found; one case passes 0xFFFFFFF0 to send the pointer past the end.
Bytes block(const std::vector<Field>& fields, bool be = false, std::uint32_t pointer_at = 0) {
  return testing::exif_text_block(fields, be, pointer_at);
}

// Flattens the whole result into one string, so a single comparison covers every field. A time
// without an offset ends in "floating", which keeps it apart from an offset of zero, printed as
// "0".
std::string render(const std::optional<ExifDateTime>& t) {
  if (!t) return "none";
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03} {}", t->year, t->month, t->day,
                     t->hour, t->minute, t->second, t->millisecond,
                     t->offset_minutes ? std::to_string(*t->offset_minutes) : "floating");
}

TEST(ExifDateTimeOriginal, ReadsTheCameraClockWithItsFractionAndOffset) {
  const Field original{0x9003, "2024:06:01 14:03:22"};
  Bytes prefixed = {'E', 'x', 'i', 'f', 0, 0};
  const auto plain = block({original});
  // Offsets inside the block count from its TIFF header, so they stay right behind the prefix:
  // tiff_reader drops those six bytes before it follows any of them.
  prefixed.insert(prefixed.end(), plain.begin(), plain.end());
  // A bad offset or fraction costs only itself, a bad date the whole result. "+05:30" gives 5 * 60
  // + 30 = 330, and "07" is padded to three digits, 070 ms.
  const struct {
    const char* name;
    Bytes block;
    std::string expected;
  } cases[] = {
      {"little-endian", plain, "2024-06-01 14:03:22.000 floating"},
      {"big-endian", block({original}, true), "2024-06-01 14:03:22.000 floating"},
      {"Exif header first", prefixed, "2024-06-01 14:03:22.000 floating"},
      {"offset and fraction", block({original, {0x9011, "+05:30"}, {0x9291, "07"}}),
       "2024-06-01 14:03:22.070 330"},
      {"offset west, in big-endian", block({original, {0x9011, "-08:00"}}, true),
       "2024-06-01 14:03:22.000 -480"},
      {"a short fraction inline", block({original, {0x9291, "5"}}),
       "2024-06-01 14:03:22.500 floating"},
      {"an offset that is none", block({original, {0x9011, "   :  "}}),
       "2024-06-01 14:03:22.000 floating"},
      {"leap day", block({{0x9003, "2024:02:29 00:00:00"}}), "2024-02-29 00:00:00.000 floating"},
      {"blank, as cameras without a clock write it", block({{0x9003, "0000:00:00 00:00:00"}}),
       "none"},
      {"not a date", block({{0x9003, "2023:02:29 10:00:00"}}), "none"},
      {"spaces", block({{0x9003, "    :  :     :  :  "}}), "none"},
      {"another form", block({{0x9003, "2024-06-01T14:03:22"}}), "none"},
      {"only the digitised time", block({{0x9004, "2024:06:01 14:03:22"}}), "none"},
      {"Exif pointer outside the block", block({original}, false, 0xFFFFFFF0), "none"},
      {"not TIFF", Bytes{'J', 'F', 'I', 'F', 0, 0, 0, 0, 0}, "none"},
      {"empty", Bytes{}, "none"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render(exif_date_time_original(c.block)), c.expected) << c.name;
  }
}

TEST(ExifDateTimeOriginal, EveryTruncationOfABlockIsSafe) {
  const auto whole = block({{0x9003, "2024:06:01 14:03:22"}, {0x9011, "+02:00"}});
  for (std::size_t size = 0; size < whole.size(); ++size) {
    // A copy of exactly `size` bytes, since a span over `whole` would let an overrun land in valid
    // memory unnoticed.
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    // A cut inside the date's bytes leaves no date; nothing reads past the end (ASan).
    const auto t = exif_date_time_original(cut);
    // A time may still come back: when the cut takes only the offset's text, find_entry refuses
    // that entry and the date stands alone.
    if (t) {
      EXPECT_EQ(t->year, 2024);
    }
  }
  // Shows that the cuts were made from a readable block.
  EXPECT_EQ(render(exif_date_time_original(whole)), "2024-06-01 14:03:22.000 120");
}

}  // namespace
}  // namespace lumeno::image
