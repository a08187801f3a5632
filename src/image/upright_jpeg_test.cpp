// encode_upright_jpeg against the path it replaces (upright_within, then encode_flattened_jpeg):
// the same bytes for every orientation, with alpha to flatten and a profile to convert from, on
// a small picture and one large enough to be decoded on a helper thread; and the same failure.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <string>

#include "image/colour.hpp"
#include "image/decode.hpp"
#include "image/fixtures.hpp"
#include "image/jpeg_encode.hpp"
#include "image/upright.hpp"

namespace lumeno::image {
namespace {

using testing::Bytes;

// Far above the longest fixture side, 1,500, so upright_within only turns and converts and never
// resamples.
constexpr std::uint32_t kNoBound = 1'000'000;

// Both paths must pass identical metadata, or the byte comparison would fail for reasons outside
// the pixels. The profile is sRGB, not the source's own, because the rows are converted before
// they are encoded.
JpegMetadata metadata_of(const DecodedSource& source) {
  JpegMetadata m;
  m.icc = srgb_profile();
  if (source.exif) m.exif = *source.exif;
  return m;
}

// The reference result. It opens its own source, since reading the rows uses a source up and
// streamed() needs them from the first row again.
std::expected<Bytes, std::string> held_then_encoded(const std::string& path) {
  auto source = decode_for_transform(path, SourceFormat::kPng);
  if (!source) return std::unexpected(source.error());
  auto upright = upright_within(*source, kNoBound);
  if (!upright) return std::unexpected(upright.error());
  return encode_flattened_jpeg(*upright, 80, metadata_of(*source));
}

std::expected<Bytes, std::string> streamed(const std::string& path) {
  auto source = decode_for_transform(path, SourceFormat::kPng);
  if (!source) return std::unexpected(source.error());
  EXPECT_TRUE(keeps_size(*source, kNoBound));
  // A bound one below the longest side must force a resample: 37 x 23 is asked with 36. A 1 x 1
  // picture is left out, as its bound would be 0.
  if (source->width > 1) {
    EXPECT_FALSE(keeps_size(*source, std::max(source->width, source->height) - 1));
  }
  return encode_upright_jpeg(*source, 80, metadata_of(*source));
}

// Photo-like colours with a band of partly transparent pixels, in a wide-gamut space.
void write_fixture(const std::string& path, std::uint32_t w, std::uint32_t h,
                   std::uint16_t orientation) {
  const auto image = testing::make_image(w, h, [](std::uint32_t x, std::uint32_t y) {
    auto px = testing::photo_like(x, y);
    // Diagonal stripes get an alpha that varies with x: 0 at x = 0, 3 at x = 7 (259 % 256). The 1
    // x 1 picture is therefore fully transparent.
    if ((x + y) % 7 == 0) px[3] = static_cast<std::uint8_t>((x * 37) % 256);
    return px;
  });
  testing::PngOptions o;
  o.icc = testing::wide_gamut_profile();
  o.exif = testing::exif_block(orientation);
  testing::write_png(path, image, PNG_COLOR_TYPE_RGB_ALPHA, o);
}

TEST(UprightJpeg, EveryOrientationEncodesAsTheHeldPicture) {
  const auto dir = testing::temp_dir("upright_jpeg");
  // Unequal sides expose a mix-up of width and height when orientations 5 to 8 swap them.
  // Orientation 9 is out of range and takes the same streamed path as 1. A width of 1,500 spans 24
  // tiles of 64 columns, the last only 28 wide, while 37 fits in one.
  struct Case {
    std::uint32_t w, h;
    std::uint16_t orientation;
  };
  // 1,500 x 1,400 is past the size that decodes on a helper thread.
  const Case cases[] = {{37, 23, 1}, {37, 23, 2}, {37, 23, 3},     {37, 23, 4},
                        {37, 23, 5}, {37, 23, 6}, {37, 23, 7},     {37, 23, 8},
                        {37, 23, 9}, {1, 1, 6},   {1500, 1400, 1}, {1500, 1400, 6}};
  for (const auto& c : cases) {
    const auto path =
        (dir / ("p" + std::to_string(c.w) + "_" + std::to_string(c.orientation) + ".png")).string();
    write_fixture(path, c.w, c.h, c.orientation);
    const auto want = held_then_encoded(path);
    const auto got = streamed(path);
    ASSERT_TRUE(want.has_value()) << want.error();
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_TRUE(*got == *want) << c.w << " x " << c.h << " orientation " << c.orientation;
  }
}

TEST(UprightJpeg, ACutPictureFailsWithTheDecodersMessage) {
  const auto dir = testing::temp_dir("upright_jpeg_cut");
  // One orientation for each branch of encode_upright_jpeg: 1 streams rows into the encoder, 6
  // builds the flattened picture first.
  for (const std::uint16_t orientation : {std::uint16_t{1}, std::uint16_t{6}}) {
    const auto whole = (dir / "whole.png").string();
    write_fixture(whole, 1500, 1400, orientation);
    auto bytes = testing::read_file(whole);
    bytes.resize(bytes.size() / 2);
    const auto path = (dir / ("cut" + std::to_string(orientation) + ".png")).string();
    testing::write_file(path, bytes);
    // Both read the same cut file, because the message compared below contains its path.
    const auto want = held_then_encoded(path);
    const auto got = streamed(path);
    ASSERT_FALSE(want.has_value());
    ASSERT_FALSE(got.has_value()) << orientation;
    EXPECT_EQ(got.error(), want.error());
    EXPECT_TRUE(got.error().starts_with("cannot decode " + path + ": ")) << got.error();
  }
}

}  // namespace
}  // namespace lumeno::image
