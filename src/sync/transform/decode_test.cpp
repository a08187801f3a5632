// decode_for_transform and read_header_size over fixtures of every format, the limits, and damaged
// or hostile files: each ends in its message, never a crash.
#include <gtest/gtest.h>

#include <png.h>

#include <cmath>

#include "sync/transform/decode.hpp"
#include "sync/transform/exif.hpp"
#include "sync/transform/fixtures.hpp"

namespace lumeno::sync {
namespace {

using testing::Bytes;
using testing::Rgba;

// Writes fixture images into a directory named after the running test, decodes them and compares
// size, pixels, orientation or error text with known values. Pixel and damage tests go through
// decode_all, which chains format choice, opening and reading; tests of orientation, limits and
// file access call decode_for_transform themselves. A file's extension is part of the test, since
// source_format picks the format from it. Expected messages embed the full path, so they are built
// with the same at() that named the file.
class Decode : public ::testing::Test {
 protected:
  std::filesystem::path dir_ =
      testing::temp_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::string at(const std::string& name) const { return (dir_ / name).string(); }
};

// A failure at any of the three steps returns that step's message, so a caller need not know
// whether damage shows up on opening or only while rows are read.
std::expected<RgbaImage, std::string> decode_all(const std::string& path) {
  auto format = source_format(path);
  if (!format) return std::unexpected(format.error());
  auto src = decode_for_transform(path, *format);
  if (!src) return std::unexpected(src.error());
  return src->read_all();
}

// Four bytes per pixel: x = 3 starts at byte 12 of its row. Nothing here checks x or y, so callers
// must stay inside the decoded size.
Rgba pixel(const RgbaImage& img, std::uint32_t x, std::uint32_t y) {
  const auto* p = img.row(y) + std::size_t{x} * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Alpha is compared like the colours, and a tolerance of 0 demands equality. EXPECT rather than
// ASSERT lets one bad pixel report all its wrong channels.
void expect_near(Rgba got, Rgba want, int tolerance, const std::string& what) {
  for (std::size_t c = 0; c < 4; ++c) {
    EXPECT_NEAR(got[c], want[c], tolerance) << what << " channel " << c;
  }
}

// Left half opaque red, right half half-transparent green, one transparent corner pixel.
Rgba quadrants(std::uint32_t x, std::uint32_t y) {
  // Must come before the half test, because x = 0 also satisfies x < 16 and would turn red.
  if (x == 0 && y == 0) return {0, 0, 0, 0};
  return x < 16 ? Rgba{255, 0, 0, 255} : Rgba{0, 255, 0, 128};
}

TEST_F(Decode, EveryFormatToRgba) {
  const auto img = testing::make_image(32, 20, quadrants);
  struct Case {
    std::string name;
    std::function<void(const std::string&)> write;
    bool alpha;     // the format keeps alpha
    int tolerance;  // lossy formats
  };
  std::vector<Case> cases = {
      {"rgba.png", [&](auto& p) { testing::write_png(p, img, PNG_COLOR_TYPE_RGBA); }, true, 0},
      {"rgba16.png", [&](auto& p) { testing::write_png(p, img, PNG_COLOR_TYPE_RGBA, 16); }, true,
       0},
      {"rgb.png", [&](auto& p) { testing::write_png(p, img, PNG_COLOR_TYPE_RGB); }, false, 0},
      {"image.gif", [&](auto& p) { testing::write_gif(p, img); }, true, 0},
      {"lossless.webp", [&](auto& p) { testing::write_webp(p, img); }, true, 0},
      {"image.tif", [&](auto& p) { testing::write_tiff(p, img, 1); }, false, 0},
      {"image.jpg", [&](auto& p) { testing::write_jpeg(p, img); }, false, 8},
  };
  // Without an encoder the HEIC row is left out and the test runs on the seven others.
  if (testing::heic_encoder_available()) {
    cases.push_back({"image.heic", [&](auto& p) { testing::write_heic(p, img); }, true, 24});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.write(at(c.name));
    const auto out = decode_all(at(c.name));
    ASSERT_TRUE(out) << out.error();
    // Stops here on a wrong size, since pixel() below would otherwise read outside a smaller
    // image.
    ASSERT_EQ(std::pair(out->width, out->height), std::pair(32u, 20u));
    EXPECT_EQ(read_header_size(at(c.name), *source_format(c.name)), std::pair(32u, 20u));
    // The samples at x = 4 and x = 24 lie 12 and 8 columns from the colour edge at x = 16, so
    // blending by a lossy codec at the edge does not count.
    expect_near(pixel(*out, 4, 10), {255, 0, 0, 255}, c.tolerance, "red");
    if (c.name == "image.gif") {
      // GIF has no partial alpha: the fixture's palette keeps the colour opaque.
      expect_near(pixel(*out, 24, 10), {0, 255, 0, 255}, 0, "green");
      expect_near(pixel(*out, 0, 0), {0, 0, 0, 0}, 0, "transparent index");
    } else {
      // Where alpha is dropped, the colour must come through unblended: (0, 255, 0, 128) reads
      // back as (0, 255, 0, 255).
      expect_near(pixel(*out, 24, 10), {0, 255, 0, static_cast<std::uint8_t>(c.alpha ? 128 : 255)},
                  c.tolerance, "green");
    }
  }
}

TEST_F(Decode, GreyAndSixteenBitPng) {
  // Grey 8-bit and grey+alpha become (g, g, g, a).
  const auto grey = testing::make_image(5, 3, [](auto x, auto) {
    // At x = 3 this gives red 150 and alpha 252, the values expected below; the largest red, 4 *
    // 50 = 200, still fits a byte.
    return Rgba{static_cast<std::uint8_t>(x * 50), 0, 0, static_cast<std::uint8_t>(255 - x)};
  });
  testing::write_png(at("g.png"), grey, PNG_COLOR_TYPE_GRAY);
  testing::write_png(at("ga.png"), grey, PNG_COLOR_TYPE_GRAY_ALPHA);
  const auto g = decode_all(at("g.png"));
  const auto ga = decode_all(at("ga.png"));
  ASSERT_TRUE(g && ga);
  EXPECT_EQ(pixel(*g, 3, 1), (Rgba{150, 150, 150, 255}));
  EXPECT_EQ(pixel(*ga, 3, 1), (Rgba{150, 150, 150, 252}));

  // 16-bit samples go to the nearest 8-bit value: round(v / 257).
  const std::vector<std::uint16_t> samples = {0, 128, 129, 32896, 33153, 65535, 386, 385};
  // Supplies only the 8x1 size; the grey values come from samples, which needs one entry per
  // column.
  const auto shape = testing::make_image(8, 1, [](auto, auto) { return Rgba{}; });
  testing::write_png(at("g16.png"), shape, PNG_COLOR_TYPE_GRAY, 16, std::nullopt, &samples);
  const auto g16 = decode_all(at("g16.png"));
  ASSERT_TRUE(g16);
  for (std::uint32_t x = 0; x < 8; ++x) {
    // The decoder must agree with scale16, and then with plain division. The samples straddle
    // rounding points: 128 / 257 = 0.498 gives 0, 129 / 257 = 0.502 gives 1, 385 gives 1 and 386
    // gives 2. As 257 is odd, no sample falls exactly halfway.
    EXPECT_EQ(pixel(*g16, x, 0)[0], scale16(samples[x])) << samples[x];
    EXPECT_EQ(int{pixel(*g16, x, 0)[0]}, static_cast<int>(std::lround(samples[x] / 257.0)));
  }
}

// source_format answers JPEG from the extension, yet the PNG content must decode, and to exact
// colours.
TEST_F(Decode, SignatureWinsOverExtension) {
  const auto img = testing::make_image(6, 4, [](auto, auto) { return Rgba{9, 99, 199, 255}; });
  testing::write_png(at("really-png.jpg"), img, PNG_COLOR_TYPE_RGB);
  const auto out = decode_all(at("really-png.jpg"));
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(pixel(*out, 5, 3), (Rgba{9, 99, 199, 255}));
}

TEST_F(Decode, ExifOrientationAndNormalisedBlock) {
  const auto img = testing::make_image(8, 4, testing::photo_like);
  struct Case {
    std::string name;
    std::function<void(const std::string&)> write;
    // The value expected in src->orientation, which for HEIC differs from the 6 written into the
    // file.
    std::uint16_t orientation;
  };
  std::vector<Case> cases = {
      {"o6.jpg",
       [&](auto& p) {
         testing::JpegOptions o;
         o.exif = testing::exif_block(6);
         testing::write_jpeg(p, img, o);
       },
       6},
      {"o3.png",
       [&](auto& p) {
         testing::write_png(p, img, PNG_COLOR_TYPE_RGB, 8, testing::exif_block(3, true));
       },
       3},
      {"o8.webp", [&](auto& p) { testing::write_webp(p, img, testing::exif_block(8)); }, 8},
      {"o5.tif", [&](auto& p) { testing::write_tiff(p, img, 5); }, 5},
  };
  if (testing::heic_encoder_available()) {
    // The decoder's output is taken as upright; the block still says 1 afterwards.
    cases.push_back(
        {"o6.heic", [&](auto& p) { testing::write_heic(p, img, testing::exif_block(6)); }, 1});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.write(at(c.name));
    auto src = decode_for_transform(at(c.name), *source_format(c.name));
    ASSERT_TRUE(src) << src.error();
    EXPECT_EQ(src->orientation, c.orientation);
    if (c.name.ends_with(".tif")) continue;  // the tag, not an EXIF block
    ASSERT_TRUE(src->exif);
    // The turn is handed over in src->orientation and the block reset to 1; a viewer obeying an
    // old value in the output's EXIF would turn upright pixels a second time.
    EXPECT_EQ(exif_orientation(*src->exif), 1);
    // Equal length shows that the reset neither grew the block nor left a container prefix in
    // front of it.
    EXPECT_EQ(src->exif->size(), testing::exif_block(1).size());
  }
}

TEST_F(Decode, PixelCapAndDecoderLimits) {
  // 64,000,000 pixels exactly are decoded; one column more is refused before any pixel is read.
  testing::write_flat_grey_png(at("cap.png"), 8000, 8000);
  testing::write_flat_grey_png(at("over.png"), 8001, 8000);
  // 25,000,000 pixels are well under the cap, so this refusal comes from a different limit and
  // carries the "cannot decode" message instead of the "too large" one.
  testing::write_flat_grey_png(at("wide.png"), 25'000, 1000);
  {
    auto src = decode_for_transform(at("cap.png"), SourceFormat::kPng);
    ASSERT_TRUE(src) << src.error();
    // One band of 100 rows, 3,200,000 bytes, is reused for 80 reads; the whole image as RGBA would
    // take 256,000,000. After the loop rows[0] belongs to row 7900.
    std::vector<std::uint8_t> rows(8000u * 4 * 100);
    for (std::uint32_t y = 0; y < 8000; y += 100) ASSERT_TRUE(src->read_rows(rows.data(), 100));
    EXPECT_EQ(rows[0], 77);
  }
  EXPECT_EQ(decode_for_transform(at("over.png"), SourceFormat::kPng).error(),
            at("over.png") + " is too large to process (8001x8000 pixels)");
  const auto wide = decode_for_transform(at("wide.png"), SourceFormat::kPng);
  ASSERT_FALSE(wide);
  EXPECT_TRUE(wide.error().starts_with("cannot decode " + at("wide.png") + ": ")) << wide.error();
  // Header reads run with default limits.
  EXPECT_EQ(read_header_size(at("wide.png"), SourceFormat::kPng), std::pair(25'000u, 1000u));
}

// A JPEG header declaring any size, followed by nothing useful.
Bytes jpeg_declaring(std::uint16_t w, std::uint16_t h) {
  auto jpeg = testing::encode_jpeg(testing::make_image(16, 16, testing::photo_like));
  static constexpr std::uint8_t kSof0[] = {0xFF, 0xC0};
  // Finds the baseline frame header. The fixture encoder must write one: a progressive JPEG has FF
  // C2 instead, and the search could then return end(), which must not be indexed.
  const auto sof = std::search(jpeg.begin(), jpeg.end(), std::begin(kSof0), std::end(kSof0));
  // After the marker come two length bytes and one precision byte, so height sits at 5 and 6 and
  // width at 7 and 8, high byte first: 65000 is stored as FD E8.
  sof[5] = static_cast<std::uint8_t>(h >> 8), sof[6] = static_cast<std::uint8_t>(h);
  sof[7] = static_cast<std::uint8_t>(w >> 8), sof[8] = static_cast<std::uint8_t>(w);
  return jpeg;
}

TEST_F(Decode, DamagedAndHostileFiles) {
  const auto img = testing::make_image(64, 48, testing::photo_like);
  testing::write_jpeg(at("good.jpg"), img);
  testing::write_png(at("good.png"), img, PNG_COLOR_TYPE_RGB);
  // A ramp of 64 reds, 0 to 252 in steps of 4, fits a GIF palette of 256 colours.
  testing::write_gif(at("good.gif"), testing::make_image(64, 48, [](auto x, auto) {
                       return Rgba{static_cast<std::uint8_t>(x * 4), 0, 0, 255};
                     }));
  testing::write_webp(at("good.webp"), img);
  testing::write_tiff(at("good.tif"), img, 1);
  // Keeps the front of the file, so the signature survives and the failure has to come from the
  // missing rest.
  const auto half = [&](const std::string& name) {
    auto b = testing::read_file(at(name));
    b.resize(b.size() / 2);
    return b;
  };
  // Changes every seventh byte from the given offset. For the PNG, 40 lies past the 8-byte
  // signature and the 25-byte IHDR chunk, so the header stays intact and the damage falls behind
  // it.
  const auto flipped = [&](const std::string& name, std::size_t from) {
    auto b = testing::read_file(at(name));
    for (std::size_t i = from; i < b.size(); i += 7) b[i] ^= 0x5A;
    return b;
  };
  // The good files must already be on disk, because half and flipped read them while this table is
  // built. The last two rows lie about sizes: the RIFF length is 0xFFFFFFFF, and the TIFF
  // directory offset, 0xFFFFFFF0, points far beyond its 8 bytes.
  const std::pair<std::string, Bytes> cases[] = {
      {"empty.jpg", {}},
      {"empty.png", {}},
      {"empty.gif", {}},
      {"empty.webp", {}},
      {"empty.tif", {}},
      {"empty.heic", {}},
      {"garbage.jpg", Bytes(300, 0x41)},
      {"garbage.heic", Bytes(300, 0x41)},
      {"half.jpg", half("good.jpg")},
      {"half.png", half("good.png")},
      {"half.gif", half("good.gif")},
      {"half.webp", half("good.webp")},
      {"half.tif", half("good.tif")},
      {"flipped.png", flipped("good.png", 40)},
      {"huge.jpg", jpeg_declaring(65000, 65000)},
      {"signature-only.png", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}},
      {"riff-only.webp", Bytes{'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0xFF, 'W', 'E', 'B', 'P'}},
      {"tiff-bad-ifd.tif", Bytes{'I', 'I', 42, 0, 0xF0, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    testing::write_file(dir_ / name, bytes);
    const auto out = decode_all(at(name));
    ASSERT_FALSE(out);
    EXPECT_TRUE(out.error().starts_with("cannot decode " + at(name) + ": ")) << out.error();
    // Called for each case to show that it returns on damaged input. Only empty and garbage files
    // have a fixed answer, 0x0; a truncated one may still hold a readable header.
    const auto size = read_header_size(at(name), *source_format(name));
    if (name.starts_with("empty.") || name.starts_with("garbage.")) {
      EXPECT_EQ(size, std::pair(0u, 0u));
    }
  }
}

TEST_F(Decode, FileAccessMessages) {
  // Only the prefix is compared, as the reason after it is the system's wording. A missing HEIC
  // reports "read" where the JPEG reports "open".
  EXPECT_TRUE(decode_for_transform(at("missing.jpg"), SourceFormat::kJpeg)
                  .error()
                  .starts_with("cannot open " + at("missing.jpg") + ": "));
  EXPECT_TRUE(decode_for_transform(at("missing.heic"), SourceFormat::kHeif)
                  .error()
                  .starts_with("cannot read " + at("missing.heic") + ": "));
  std::filesystem::create_directory(dir_ / "folder.png");
  EXPECT_EQ(decode_for_transform(at("folder.png"), SourceFormat::kPng).error(),
            "cannot read " + at("folder.png") + ": Is a directory");
  // A header read has no error channel: a missing file yields 0x0, just like an unreadable header.
  EXPECT_EQ(read_header_size(at("missing.png"), SourceFormat::kPng), std::pair(0u, 0u));
}

}  // namespace
}  // namespace lumeno::sync
