// camera_exif read back by hand: the directories, their values and the EXIF pointer.
#include "image/exif_write.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "image/exif.hpp"

namespace lumeno::image {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t le(const Bytes& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b.at(at + static_cast<std::size_t>(i));
  return v;
}

// The ASCII value or LONG value of `tag` in the directory at `dir`.
std::optional<std::string> text_of(const Bytes& b, std::size_t dir, std::uint16_t tag) {
  const auto count = le(b, dir, 2);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t e = dir + 2 + 12 * i;
    if (le(b, e, 2) != tag) continue;
    const auto n = le(b, e + 4, 4);
    const std::size_t at = n <= 4 ? e + 8 : le(b, e + 8, 4);
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(at),
                       b.begin() + static_cast<std::ptrdiff_t>(at + n - 1));
  }
  return std::nullopt;
}

std::optional<std::uint32_t> long_of(const Bytes& b, std::size_t dir, std::uint16_t tag) {
  const auto count = le(b, dir, 2);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t e = dir + 2 + 12 * i;
    if (le(b, e, 2) == tag) return le(b, e + 8, 4);
  }
  return std::nullopt;
}

TEST(CameraExif, CameraAndCaptureTimeReadBack) {
  const auto b = camera_exif("Lumeno", "Test Camera", "2024:05:06 07:08:09");
  EXPECT_EQ(exif_orientation(b), 1);
  EXPECT_EQ(text_of(b, 8, 0x010F), "Lumeno");
  EXPECT_EQ(text_of(b, 8, 0x0110), "Test Camera");
  const auto exif_dir = long_of(b, 8, 0x8769);
  ASSERT_TRUE(exif_dir);
  ASSERT_LT(*exif_dir, b.size());
  EXPECT_EQ(text_of(b, *exif_dir, 0x9003), "2024:05:06 07:08:09");

  // A short make fits its entry; no valid time leaves the EXIF directory out.
  for (const char* when : {"", "2024-05-06 07:08:09", "2024:05:06 07:08:0x"}) {
    const auto undated = camera_exif("Ab", "", when);
    EXPECT_EQ(text_of(undated, 8, 0x010F), "Ab") << when;
    EXPECT_EQ(text_of(undated, 8, 0x0110), std::nullopt) << when;
    EXPECT_EQ(long_of(undated, 8, 0x8769), std::nullopt) << when;
    EXPECT_EQ(exif_orientation(undated), 1) << when;
  }
}

}  // namespace
}  // namespace lumeno::image
