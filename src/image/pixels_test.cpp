// The pixel steps: fit_within, flatten_on_white, orientation, Lanczos3 (against a direct
// double-precision evaluation), the JPEG writer's tables, layout and EXIF rules, EXIF normalising.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "image/exif.hpp"
#include "image/fixtures.hpp"
#include "image/image.hpp"
#include "image/jpeg_encode.hpp"

namespace lumeno::image {
namespace {

using testing::Bytes;

// Each row gives source width and height, the edge limit, then the expected width and height. The
// longer side becomes the edge and the shorter one follows in proportion, so 6000 x 4000 at 2160
// gives 4000 * 2160 / 6000 = 1440.
TEST(FitWithin, Cases) {
  struct Case {
    std::uint32_t w, h, edge, ew, eh;
  };
  // The thin pictures cover both ends of rounding: 3 * 1000 / 4000 = 0.75 rounds up to 1, while 3
  // * 100 / 1000 = 0.3 would round to 0 and is raised to 1. The last row needs a product that does
  // not fit in 32 bits.
  const Case cases[] = {
      {6000, 4000, 2160, 2160, 1440},
      {4000, 3, 1000, 1000, 1},
      {3, 1000, 100, 1, 100},
      {4, 2, 3, 3, 2},                // 1.5 rounds away from zero
      {1200, 800, 4320, 4320, 2880},  // fit_within itself also enlarges; the transform never asks
      {5, 5, 0, 1, 1},                // raised to 1
      {4000, 6000, 2160, 1440, 2160},
      {4294967295u, 1, 4294967295u, 4294967295u, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fit_within(c.w, c.h, c.edge), std::pair(c.ew, c.eh))
        << c.w << "x" << c.h << "@" << c.edge;
  }
}

TEST(Flatten, CompositesOnWhiteWithTruncation) {
  struct Case {
    testing::Rgba in;
    std::array<std::uint8_t, 3> out;
  };
  // A channel becomes value * alpha / 255 + (255 - alpha): 0 at alpha 128 gives 127, and at alpha
  // 1 gives 254. At alpha 0 the hidden colour must leave no trace, and at 255 it must come through
  // unchanged.
  const Case cases[] = {{{255, 0, 0, 128}, {255, 127, 127}},
                        {{10, 20, 30, 0}, {255, 255, 255}},
                        {{10, 20, 30, 255}, {10, 20, 30}},
                        {{0, 0, 0, 1}, {254, 254, 254}}};
  for (const auto& c : cases) {
    const auto flat = flatten_on_white(testing::make_image(1, 1, [&](auto, auto) { return c.in; }));
    EXPECT_EQ((std::array{flat.pixels[0], flat.pixels[1], flat.pixels[2]}), c.out);
  }
}

TEST(Orientation, AllEight) {
  // 3 x 2 source, pixel value = index + 1 in the red channel:  1 2 3 / 4 5 6
  const auto src = testing::make_image(3, 2, [](auto x, auto y) {
    return testing::Rgba{static_cast<std::uint8_t>(y * 3 + x + 1), 0, 0, 255};
  });
  struct Case {
    std::uint16_t orientation;
    std::uint32_t w, h;
    std::vector<std::uint8_t> red;
  };
  // Orientations 5 to 8 swap the sides, so the 3 x 2 source comes out 2 x 3. For 6, the source
  // pixel 1 at (0, 0) moves to dx = 2 - 1 - 0 = 1, dy = 0, hence 4, 1 in the first row. Values 1
  // and 9 leave the image as it is.
  const Case cases[] = {
      {1, 3, 2, {1, 2, 3, 4, 5, 6}}, {2, 3, 2, {3, 2, 1, 6, 5, 4}}, {3, 3, 2, {6, 5, 4, 3, 2, 1}},
      {4, 3, 2, {4, 5, 6, 1, 2, 3}}, {5, 2, 3, {1, 4, 2, 5, 3, 6}}, {6, 2, 3, {4, 1, 5, 2, 6, 3}},
      {7, 2, 3, {6, 3, 5, 2, 4, 1}}, {8, 2, 3, {3, 6, 2, 5, 1, 4}}, {9, 3, 2, {1, 2, 3, 4, 5, 6}},
  };
  for (const auto& c : cases) {
    const auto out = apply_orientation(src, c.orientation);
    // The size needs its own check because the flat list of reds has six entries for 3 x 2 and 2 x
    // 3 alike.
    ASSERT_EQ(std::pair(out.width, out.height), std::pair(c.w, c.h)) << c.orientation;
    std::vector<std::uint8_t> red;
    for (std::size_t i = 0; i < out.pixels.size(); i += 4) red.push_back(out.pixels[i]);
    EXPECT_EQ(red, c.red) << "orientation " << c.orientation;
  }
}

// The resampling as written down: separable Lanczos3, support widened by the scale, weights
// normalised per output sample, evaluated directly in double precision over the whole image.
RgbaImage reference_resize(const RgbaImage& src, std::uint32_t dw, std::uint32_t dh) {
  // Zero is taken out first because the formula would divide 0 by 0 there; its limit is 1.
  const auto kernel = [](double x) {
    x = std::abs(x);
    if (x >= 3) return 0.0;
    if (x == 0) return 1.0;
    const double px = std::numbers::pi * x;
    return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
  };
  // Weights of all source pixels for output sample `o`, zero outside the support. For 61 to 20,
  // ratio and s are 3.05 and sample 0 is centred at 1.525, so the support of 3 * 3.05 = 9.15
  // reaches pixels 0 to 10. When enlarging, s stays 1 and the kernel keeps its full width.
  const auto weights = [&](std::uint32_t in, std::uint32_t out, std::uint32_t o) {
    const double ratio = double(in) / out, s = std::max(ratio, 1.0), c = (o + 0.5) * ratio;
    std::vector<double> w(in);
    double sum = 0;
    for (std::uint32_t i = 0; i < in; ++i) sum += w[i] = kernel((i + 0.5 - c) / s);
    // Dividing by the sum over pixels that exist makes up for the part of the kernel cut off at
    // the picture's edges.
    for (auto& v : w) v /= sum;
    return w;
  };
  RgbaImage out(dw, dh);
  for (std::uint32_t oy = 0; oy < dh; ++oy) {
    const auto wy = weights(src.height, dh, oy);
    for (std::uint32_t ox = 0; ox < dw; ++ox) {
      const auto wx = weights(src.width, dw, ox);
      for (std::size_t c = 0; c < 4; ++c) {
        double acc = 0;
        for (std::uint32_t y = 0; y < src.height; ++y) {
          // Only saves time: a row of zero weight adds nothing to the sum.
          if (wy[y] == 0) continue;
          double row = 0;
          for (std::uint32_t x = 0; x < src.width; ++x) row += wx[x] * src.row(y)[x * 4 + c];
          acc += wy[y] * row;
        }
        // The kernel has negative lobes, so a sum can fall below 0 or above 255 and must be
        // clamped before the cast. This is the only rounding; nothing is rounded between the two
        // directions.
        out.row(oy)[ox * 4 + c] =
            static_cast<std::uint8_t>(std::clamp(std::round(acc), 0.0, 255.0));
      }
    }
  }
  return out;
}

TEST(Lanczos3, MatchesDirectEvaluation) {
  std::mt19937 rng(7);
  // The fixed seed and the left-to-right evaluation of a braced list give the same noise on every
  // run.
  const auto noise = testing::make_image(61, 37, [&](auto, auto) {
    return testing::Rgba{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                         static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
  });
  // Covers uneven shrinking, one axis left unchanged, the whole picture gathered into a single
  // pixel, and the unchanged size.
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
      {20, 12}, {7, 30}, {61, 5}, {1, 1}, {61, 37}};
  // The SIMD kernels where the processor has them, then the portable ones.
  for (const bool portable : {false, true}) {
    // The switch is global to the process. In a build without the AVX2 kernels it does nothing,
    // and both rounds take the same path.
    resize_portable_only(portable);
    for (const auto& [w, h] : sizes) {
      const auto ours = resize_lanczos3(noise, w, h);
      const auto ref = reference_resize(noise, w, h);
      ASSERT_EQ(ours.pixels.size(), ref.pixels.size());
      int worst = 0;
      for (std::size_t i = 0; i < ours.pixels.size(); ++i) {
        worst = std::max(worst, std::abs(int{ours.pixels[i]} - int{ref.pixels[i]}));
      }
      // Float against double: one rounding step at most.
      EXPECT_LE(worst, 1) << w << "x" << h << (portable ? " portable" : "");
    }
  }
  // Puts the global switch back so that later resizes in this process choose their kernels
  // normally again.
  resize_portable_only(false);
  // Same size is the identity; a flat colour stays flat (weights sum to one).
  EXPECT_EQ(resize_lanczos3(noise, 61, 37).pixels, noise.pixels);
  const auto flat = testing::make_image(90, 50, [](auto, auto) {
    return testing::Rgba{10, 200, 30, 77};
  });
  const auto small = resize_lanczos3(flat, 13, 7);
  for (std::size_t i = 0; i < small.pixels.size(); i += 4) {
    ASSERT_EQ((testing::Rgba{small.pixels[i], small.pixels[i + 1], small.pixels[i + 2],
                             small.pixels[i + 3]}),
              (testing::Rgba{10, 200, 30, 77}));
  }
}

RgbImage rgb_noise(std::uint32_t w, std::uint32_t h) {
  RgbImage img(w, h);
  std::mt19937 rng(3);
  for (auto& v : img.pixels) v = static_cast<std::uint8_t>(rng());
  return img;
}

TEST(JpegEncode, LayoutTablesAndQualityClamp) {
  const auto img = rgb_noise(40, 24);
  const auto at = [&](std::uint8_t q) { return *encode_jpeg_with_exif(img, q, {}); };
  // SOI, APP0 (JFIF), SOF0, DQT x2, DHT x4, SOS.
  EXPECT_EQ(
      testing::jpeg_markers(at(90)),
      (std::vector<std::uint8_t>{0xD8, 0xE0, 0xC0, 0xDB, 0xDB, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA}));
  // The library's quality function does the clamping, so out-of-range values must give
  // byte-identical files.
  EXPECT_EQ(at(0), at(1));
  EXPECT_EQ(at(200), at(100));
  // Most table entries are capped at 255 at both qualities; a base entry of 10 still differs, 250
  // at quality 2 against 255 at quality 1.
  EXPECT_NE(at(1), at(2));
  // Annex K luminance table, DC entry 16 and the (zig-zag) 4th entry 14, scaled the IJG way.
  const auto scaled = [](int entry, int q) {
    const int s = q < 50 ? 5000 / q : 200 - 2 * q;
    return std::clamp((entry * s + 50) / 100, 1, 255);
  };
  for (const int q : {1, 10, 50, 75, 90, 100}) {
    const auto t = testing::jpeg_luma_table(at(static_cast<std::uint8_t>(q)));
    ASSERT_TRUE(t);
    EXPECT_EQ((*t)[0], scaled(16, q)) << q;
    EXPECT_EQ((*t)[3], scaled(14, q)) << q;
  }
  // Three components 1, 2, 3, all sampled 1 x 1.
  const auto jpeg = at(80);
  static constexpr std::uint8_t kSof0[] = {0xFF, 0xC0};
  const auto sof = std::search(jpeg.begin(), jpeg.end(), std::begin(kSof0), std::end(kSof0));
  ASSERT_NE(sof, jpeg.end());
  // Marker, length, precision, height and width take bytes 0 to 8, so byte 9 is the component
  // count. Three bytes per component follow: id, sampling factors in two half-bytes, and table
  // number.
  EXPECT_EQ(sof[9], 3);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(sof[10 + 3 * c], c + 1);
    EXPECT_EQ(sof[11 + 3 * c], 0x11);
  }
}

TEST(JpegEncode, ExifSegmentRules) {
  const auto img = rgb_noise(16, 16);
  struct Case {
    std::size_t exif_size;
    bool carried;
  };
  // The segment length is a 16-bit field: 65,527 + 8 = 65,535 just fits, one byte more does not.
  // An oversized block is dropped and encoding still succeeds, with APP0 directly after SOI.
  for (const auto& c : {Case{0, false}, Case{26, true}, Case{65'527, true}, Case{65'528, false}}) {
    const Bytes block = c.exif_size == 0 ? Bytes{} : testing::exif_block(1, false, c.exif_size);
    const auto jpeg = *encode_jpeg_with_exif(img, 90, block);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    EXPECT_EQ(jpeg[3], c.carried ? 0xE1 : 0xE0) << c.exif_size;
    if (!c.carried) continue;
    // APP1 length = block + 8, then "Exif\0\0" and the block unchanged, then the JFIF APP0.
    EXPECT_EQ((std::size_t{jpeg[4]} << 8) | jpeg[5], c.exif_size + 8);
    EXPECT_EQ(Bytes(jpeg.begin() + 6, jpeg.begin() + 12), (Bytes{'E', 'x', 'i', 'f', 0, 0}));
    EXPECT_TRUE(std::equal(block.begin(), block.end(), jpeg.begin() + 12));
    EXPECT_EQ(jpeg[12 + c.exif_size + 1], 0xE0);
  }
}

TEST(JpegEncode, FlatteningWhileEncodingIsTheSame) {
  std::mt19937 rng(11);
  // Neither side is a multiple of 8, so partly filled blocks are compared too. The flattening
  // encoder reuses one scratch row, and a row overwritten too early would show up as different
  // bytes.
  const auto img = testing::make_image(37, 21, [&](auto, auto) {
    return testing::Rgba{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                         static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
  });
  const auto exif = testing::exif_block(1);
  EXPECT_EQ(*encode_flattened_jpeg_with_exif(img, 77, exif),
            *encode_jpeg_with_exif(flatten_on_white(img), 77, exif));
}

TEST(JpegEncode, RefusesWhatTheFormatCannotHold) {
  // libjpeg refuses this width through its error handler, which jumps back into `compress`;
  // `encode` then returns the message as the error. Just the prefix is checked, as the rest is the
  // library's wording.
  RgbImage wide(70'000, 1);
  std::fill(wide.pixels.begin(), wide.pixels.end(), 0);
  const auto r = encode_jpeg_with_exif(wide, 90, {});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("jpeg encode failed: ")) << r.error();
}

TEST(Exif, OrientationAndNormalisation) {
  struct Case {
    const char* what;
    Bytes block;
    std::optional<std::uint16_t> orientation;
    Bytes normalised;
  };
  // With this prefix no orientation is reported, yet normalising strips the six bytes and leaves
  // the value 6 behind them untouched.
  const auto with_header = [](Bytes b) {
    b.insert(b.begin(), {'E', 'x', 'i', 'f', 0, 0});
    return b;
  };
  auto wrong_type = testing::exif_block(6);
  // The first entry starts at byte 10: tag at 10, type at 12, count at 14, value at 18. Byte 12 is
  // the low byte of the little-endian type.
  wrong_type[12] = 4;  // LONG instead of SHORT
  auto far_ifd = testing::exif_block(6);
  far_ifd[4] = far_ifd[5] = far_ifd[6] = far_ifd[7] = 0xFF;
  auto many_entries = testing::exif_block(6);
  many_entries[8] = many_entries[9] = 0xFF;  // 65535 entries claimed; the first is still in range
  auto truncated = testing::exif_block(6);
  // Cuts the entry, bytes 10 to 21, two bytes short. The 16-bit value at 18 is still there, but an
  // incomplete entry must not be read.
  truncated.resize(20);
  const Case cases[] = {
      {"little endian", testing::exif_block(6), 6, testing::exif_block(1)},
      {"big endian", testing::exif_block(8, true), 8, testing::exif_block(1, true)},
      {"already 1", testing::exif_block(1), 1, testing::exif_block(1)},
      {"out of range value", testing::exif_block(9), std::nullopt, testing::exif_block(9)},
      {"Exif header kept the value", with_header(testing::exif_block(6)), std::nullopt,
       testing::exif_block(6)},
      {"wrong type", wrong_type, std::nullopt, wrong_type},
      {"IFD offset past the end", far_ifd, std::nullopt, far_ifd},
      {"entry count past the end", many_entries, 6,
       [&] {
         auto b = many_entries;
         // Byte 18 is the low byte of the value, so just the 6 turns into 1 and the false entry
         // count stays.
         b[18] = 1;
         return b;
       }()},
      {"truncated entry", truncated, std::nullopt, truncated},
      {"short", Bytes{'I', 'I', 42}, std::nullopt, Bytes{'I', 'I', 42}},
      {"only the header", Bytes{'E', 'x', 'i', 'f', 0, 0}, std::nullopt, Bytes{}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(exif_orientation(c.block), c.orientation) << c.what;
    // `normalise_exif` edits its argument in place, so it gets a copy and the table row stays
    // intact.
    auto b = c.block;
    normalise_exif(b);
    EXPECT_EQ(b, c.normalised) << c.what;
  }
}

}  // namespace
}  // namespace lumeno::image
