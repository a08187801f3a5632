// RAW decoding on DNG files the tests write themselves: the demosaic at full size and at half
// size, upright, in roughly the colours of the picture; and damaged files ending in a message.
#include <gtest/gtest.h>

#include "image/decode.hpp"
#include "image/exif.hpp"
#include "image/fixtures.hpp"
#include "image/format.hpp"
#include "image/upright.hpp"

namespace lumeno::image {
namespace {

using testing::Rgba;

class RawDecode : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kRawBuild) GTEST_SKIP() << "a build without RAW";
  }
  std::filesystem::path dir =
      testing::temp_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::string at(const std::string& name) const { return (dir / name).string(); }
};

// Left half red, right half blue, on a mid-grey top band.
Rgba halves(std::uint32_t x, std::uint32_t y) {
  if (y < 16) return {128, 128, 128, 255};
  return x < 64 ? Rgba{200, 40, 30, 255} : Rgba{30, 50, 200, 255};
}

TEST_F(RawDecode, DemosaicsUprightAtFullOrHalfSize) {
  testing::write_dng(at("a.dng"), testing::make_image(128, 96, halves));
  testing::write_dng(at("turned.dng"), testing::make_image(128, 96, halves), 6);
  const struct {
    const char* name;
    std::uint32_t edge;            // 0: the transform's full size
    std::uint32_t rows_w, rows_h;  // as LibRaw hands them out
    std::uint32_t w, h;            // upright within the edge
  } cases[] = {
      {"a.dng", 0, 128, 96, 128, 96},
      {"a.dng", 64, 64, 48, 64, 48},        // half size covers the bound
      {"a.dng", 100, 128, 96, 100, 75},     // half size would not
      {"turned.dng", 0, 96, 128, 96, 128},  // the demosaic comes upright
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " within " + std::to_string(c.edge));
    auto source = decode_beyond_cap_within(at(c.name), SourceFormat::kRaw, c.edge);
    ASSERT_TRUE(source) << source.error();
    EXPECT_EQ(std::pair(source->width, source->height), std::pair(c.rows_w, c.rows_h));
    // The camera's capture time goes with the copy, as EXIF.
    ASSERT_TRUE(source->exif);
    const std::string_view exif(reinterpret_cast<const char*>(source->exif->data()),
                                source->exif->size());
    EXPECT_NE(exif.find("2024:05:06 07:08:09"), std::string_view::npos);
    EXPECT_NE(exif.find("Lumeno"), std::string_view::npos);
    EXPECT_EQ(exif_orientation(*source->exif), 1);
    auto image = upright_within(*source, c.edge == 0 ? 100'000 : c.edge);
    ASSERT_TRUE(image) << image.error();
    ASSERT_EQ(std::pair(image->width, image->height), std::pair(c.w, c.h));
    if (std::string_view(c.name) != "a.dng") continue;
    const auto* left = image->row(c.h * 3 / 4) + std::size_t{c.w / 4} * 4;
    const auto* right = image->row(c.h * 3 / 4) + std::size_t{c.w * 3 / 4} * 4;
    EXPECT_GT(left[0], left[2] + 60);
    EXPECT_GT(right[2], right[0] + 60);
    EXPECT_EQ(left[3], 255);
  }
}

// A preview large enough for the bound is taken instead of a demosaic: here the preview shows
// the halves and the mosaic a flat grey, so the colours tell which one was used. A preview too
// small, or one whose JPEG tables are kept apart from its stream, leaves the demosaic.
TEST_F(RawDecode, ThePreviewServesWhenItCoversTheBound) {
  const auto grey = testing::make_image(128, 96, [](auto, auto) { return Rgba{90, 90, 90, 255}; });
  const auto shown = testing::make_image(128, 96, halves);
  const auto small = testing::make_image(64, 48, halves);
  testing::write_dng(at("full.dng"), grey, 6, &shown);
  testing::write_dng(at("small.dng"), grey, 6, &small);
  testing::write_dng(at("apart.dng"), grey, 6, &shown, true);
  const struct {
    const char* name;
    std::uint32_t edge;
    bool from_preview;
  } cases[] = {
      {"full.dng", 0, true},   {"full.dng", 100, true}, {"full.dng", 1000, true},
      {"small.dng", 64, true}, {"small.dng", 0, false}, {"small.dng", 100, false},
      {"apart.dng", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " within " + std::to_string(c.edge));
    auto source = decode_beyond_cap_within(at(c.name), SourceFormat::kRaw, c.edge);
    ASSERT_TRUE(source) << source.error();
    auto image = source->read_all();
    ASSERT_TRUE(image) << image.error();
    if (c.from_preview) {
      // The preview is stored as the sensor saw it: the orientation turns it.
      EXPECT_EQ(source->orientation, 6);
      const auto* left = image->row(image->height * 3 / 4) + std::size_t{image->width / 8} * 4;
      EXPECT_GT(left[0], left[2] + 60);
    } else {
      // The demosaic comes upright, and grey.
      EXPECT_EQ(source->orientation, 1);
      EXPECT_EQ(std::pair(image->width, image->height), std::pair(96u, 128u));
      const auto* px = image->row(64) + 48 * 4;
      EXPECT_LT(std::abs(int{px[0]} - int{px[2]}), 20);
    }
  }
}

TEST_F(RawDecode, DamagedFilesEndInTheirMessage) {
  testing::write_dng(at("a.dng"), testing::make_image(64, 48, halves));
  auto bytes = testing::read_file(at("a.dng"));
  auto cut = bytes;
  cut.resize(bytes.size() / 3);
  testing::write_file(at("cut.dng"), cut);
  testing::write_file(at("text.cr2"), testing::Bytes(4000, 'x'));
  testing::write_file(at("empty.nef"), {});
  for (const char* name : {"cut.dng", "text.cr2", "empty.nef"}) {
    auto source = decode_beyond_cap_within(at(name), SourceFormat::kRaw, 2160);
    if (!source) {
      EXPECT_TRUE(source.error().starts_with("cannot decode " + at(name) + ": ")) << source.error();
      continue;
    }
    // LibRaw may read what is left of a cut file; its rows must then all come.
    auto image = source->read_all();
    EXPECT_TRUE(image) << name;
  }
}

}  // namespace
}  // namespace lumeno::image
