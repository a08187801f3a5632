// WebP stills decoded incrementally, a band at a time: the rows equal libwebp's whole decode
// (at full size and scaled), whatever the band, and a cut file fails with the whole decode's text.
#include <gtest/gtest.h>
#include <webp/decode.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "image/decode.hpp"
#include "image/fixtures.hpp"

namespace lumeno::image {
namespace {

using testing::Bytes;

// Noise makes the files large enough to be fed to the decoder in many pieces.
testing::Rgba noisy(std::uint32_t x, std::uint32_t y) {
  auto px = testing::photo_like(x, y);
  const std::uint32_t h = (x * 0x9E3779B1u) ^ (y * 0x85EBCA77u);
  for (std::size_t c = 0; c < 3; ++c) {
    px[c] =
        static_cast<std::uint8_t>(std::clamp(int{px[c]} + int((h >> (c * 8)) % 31) - 15, 0, 255));
  }
  px[3] = static_cast<std::uint8_t>(x % 64 == 0 ? 0 : 255 - (y % 200));
  return px;
}

// libwebp's one-call decode, scaled to `w` x `h`.
Bytes whole_decode(const Bytes& file, std::uint32_t w, std::uint32_t h) {
  Bytes out(std::size_t{w} * h * 4);
  WebPDecoderConfig config;
  EXPECT_TRUE(WebPInitDecoderConfig(&config));
  WebPBitstreamFeatures features{};
  EXPECT_EQ(WebPGetFeatures(file.data(), file.size(), &features), VP8_STATUS_OK);
  if (std::uint32_t(features.width) != w || std::uint32_t(features.height) != h) {
    config.options.use_scaling = 1;
    config.options.scaled_width = static_cast<int>(w);
    config.options.scaled_height = static_cast<int>(h);
  }
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = out.data();
  config.output.u.RGBA.stride = static_cast<int>(w * 4);
  config.output.u.RGBA.size = out.size();
  EXPECT_EQ(WebPDecode(file.data(), file.size(), &config), VP8_STATUS_OK);
  return out;
}

std::expected<Bytes, std::string> in_bands(const std::string& path, std::uint32_t edge,
                                           std::uint32_t band) {
  auto src = decode_within(path, SourceFormat::kWebP, edge);
  if (!src) return std::unexpected(src.error());
  Bytes out(std::size_t{src->width} * src->height * 4);
  for (std::uint32_t y = 0; y < src->height; y += band) {
    const std::uint32_t n = std::min(band, src->height - y);
    auto r = src->read_rows(out.data() + std::size_t{src->width} * 4 * y, n);
    if (!r) return std::unexpected(r.error());
  }
  return out;
}

TEST(WebPDecode, BandsEqualTheWholeDecode) {
  const auto dir = testing::temp_dir("webp_bands");
  const auto image = testing::make_image(1100, 700, noisy);
  struct Case {
    std::string name;
    testing::WebPOptions options;
  };
  const Case cases[] = {{"lossy.webp", {.lossy = true}}, {"lossless.webp", {}}};
  for (const auto& c : cases) {
    const auto path = (dir / c.name).string();
    testing::write_webp(path, image, c.options);
    const auto file = testing::read_file(path);
    ASSERT_GT(file.size(), 4u * 64 * 1024) << c.name << ": too small to be fed in pieces";
    // Full size, and scaled while decoding to 600 x 382 (twice a bound of 300).
    const struct { std::uint32_t edge, w, h; } sizes[] = {{kMaxSide, 1100, 700}, {300, 600, 382}};
    for (const auto& s : sizes) {
      const auto want = whole_decode(file, s.w, s.h);
      for (const std::uint32_t band : {1u, 7u, 16u, 700u}) {
        const auto got = in_bands(path, s.edge, band);
        ASSERT_TRUE(got.has_value()) << got.error();
        EXPECT_TRUE(*got == want) << c.name << " at " << s.edge << " in bands of " << band;
      }
    }
  }
}

TEST(WebPDecode, ACutFileFailsWithTheWholeDecodesText) {
  const auto dir = testing::temp_dir("webp_cut");
  const auto path = (dir / "whole.webp").string();
  testing::write_webp(path, testing::make_image(1100, 700, noisy), {.lossy = true});
  auto bytes = testing::read_file(path);
  bytes.resize(bytes.size() * 2 / 3);
  const auto cut = (dir / "cut.webp").string();
  testing::write_file(cut, bytes);
  // At full size libwebp's one-call decode gave no reason; a scaled one says what is missing.
  WebPDecoderConfig config;
  ASSERT_TRUE(WebPInitDecoderConfig(&config));
  config.options.use_scaling = 1;
  config.options.scaled_width = 600;
  config.options.scaled_height = 382;
  EXPECT_EQ(WebPDecode(bytes.data(), bytes.size(), &config), VP8_STATUS_NOT_ENOUGH_DATA);
  WebPFreeDecBuffer(&config.output);
  const struct {
    std::uint32_t edge;
    std::string text;
  } cases[] = {{kMaxSide, "bitstream error"}, {300, "not enough data"}};
  for (const auto& c : cases) {
    for (const std::uint32_t band : {16u, 700u}) {
      const auto got = in_bands(cut, c.edge, band);
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), "cannot decode " + cut + ": " + c.text) << c.edge << " / " << band;
    }
  }
}

}  // namespace
}  // namespace lumeno::image
