// transform_file end to end: pass-through facts, conversions (orientation, flattening, bounds),
// the ceiling's quality ladder and fallback order, output names, and the command's messages.
#include "sync/transform/transform.hpp"

#include <gtest/gtest.h>

#include <png.h>
#include <sys/resource.h>

#include <csignal>
#include <regex>
#include <set>
#include <thread>

#include "image/colour.hpp"
#include "image/exif.hpp"
#include "image/fixtures.hpp"
#include "image/format.hpp"
#include "sync/transform/output_name.hpp"

namespace lumeno::sync {
namespace {

namespace testing = image::testing;
using testing::Bytes;
using testing::Rgba;

// Writes source pictures into a directory named after the running test, hands their paths to
// transform_file, and compares the JSON answer with the file it names, decoded again where pixels
// matter. Successful calls go through run; calls meant to fail go to transform_file directly,
// because run records an error as a test failure. The directory name keeps tests from sharing
// files.
class Transform : public ::testing::Test {
 protected:
  std::filesystem::path dir =
      testing::temp_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Built from dir, so it must stay declared after it. The fixture does not create this directory,
  // which lets a test see whether the job did.
  std::filesystem::path cache = dir / "cache" / "upload-transforms";
  std::string at(const std::string& name) const { return (dir / name).string(); }

  // Uses EXPECT because ASSERT cannot return from a function with a result. After a failure the
  // caller gets a null JSON value and goes on.
  bridge::Json run(const TransformArgs& a) {
    auto r = transform_file(a, cache);
    EXPECT_TRUE(r) << r.error();
    return r ? to_json(*r) : bridge::Json();
  }
  // Reads whatever file the answer's path names; for a pass-through that would be the source
  // itself.
  static Bytes output(const bridge::Json& r) {
    return testing::read_file(r["path"].get<std::string>());
  }
};

// Keeps the order in which the object yields its keys, so comparing with kResultKeys checks order
// as well as presence.
std::vector<std::string> keys(const bridge::Json& j) {
  std::vector<std::string> k;
  for (const auto& [key, value] : j.items()) k.push_back(key);
  return k;
}

// Without an edge the call is a pass-through. With only an edge there is neither a ceiling nor a
// fallback, so nothing asks for a second encoding.
TransformArgs args(std::string path, std::optional<std::uint32_t> edge = std::nullopt,
                   std::uint8_t quality = 90, std::optional<std::uint64_t> ceiling = std::nullopt,
                   std::vector<std::uint32_t> fallbacks = {}) {
  return {std::move(path), edge, quality, ceiling, std::move(fallbacks)};
}

testing::JpegOptions jpeg_options(int quality, bool subsample, std::optional<Bytes> exif) {
  testing::JpegOptions o;
  o.quality = quality;
  o.subsample = subsample;
  o.exif = std::move(exif);
  return o;
}

const std::vector<std::string> kResultKeys = {"path",  "sizeBytes", "mimeType",    "filename",
                                              "width", "height",    "transformed", "maxEdge"};

TEST_F(Transform, PassThroughReportsFactsAndWritesNothing) {
  const auto img = testing::make_image(30, 20, testing::photo_like);
  std::vector<std::pair<std::string, std::string>> cases = {{"a.png", "image/png"}};
  // A RAW build converts TIFF at every size (WithoutABoundRawBuildsConvertTiffAtFullSize).
  testing::write_tiff(at("scan.tif"), img);
  if (!image::kRawBuild) cases.emplace_back("scan.tif", "image/tiff");
  testing::write_png(at("a.png"), img, PNG_COLOR_TYPE_RGB);
  if (testing::heic_encoder_available()) {
    testing::write_heic(at("IMG_1.HEIC"), img);
    cases.emplace_back("IMG_1.HEIC", "image/heic");
  }
  testing::write_webp(at("a.webp"), img);
  cases.emplace_back("a.webp", "image/webp");
  for (const auto& [name, mime] : cases) {
    // quality, ceiling and fallbacks are ignored.
    const auto r = run(args(at(name), std::nullopt, 3, 1, {1}));
    EXPECT_EQ(keys(r), kResultKeys);
    EXPECT_EQ(r["path"], at(name));
    EXPECT_EQ(r["sizeBytes"], std::filesystem::file_size(dir / name));
    EXPECT_EQ(r["mimeType"], mime);
    EXPECT_EQ(r["filename"], name);
    EXPECT_EQ(r["width"], 30) << name;
    EXPECT_EQ(r["height"], 20) << name;
    EXPECT_EQ(r["transformed"], false);
    EXPECT_TRUE(r["maxEdge"].is_null());
  }
  EXPECT_FALSE(std::filesystem::exists(cache));
}

TEST_F(Transform, WithoutABoundRawBuildsConvertTiffAtFullSize) {
  if (!image::kRawBuild) GTEST_SKIP() << "TIFF is passed through in a build without RAW";
  const auto img = testing::make_image(30, 20, testing::photo_like);
  testing::write_tiff(at("scan.tif"), img, {.orientation = 6});
  const auto r = run(args(at("scan.tif")));
  EXPECT_EQ(r["transformed"], true);
  EXPECT_EQ(r["mimeType"], "image/jpeg");
  EXPECT_EQ(r["filename"], "scan.jpg");
  EXPECT_EQ(std::pair(r["width"].get<int>(), r["height"].get<int>()), std::pair(20, 30));
  EXPECT_TRUE(r["maxEdge"].is_null());
  // A ceiling still applies, with the fallback bound it took reported.
  const auto small = run(args(at("scan.tif"), std::nullopt, 90, 1, {10}));
  EXPECT_EQ(small["maxEdge"], 10);
  EXPECT_EQ(std::pair(small["width"].get<int>(), small["height"].get<int>()), std::pair(7, 10));
}

// A RAW file is always converted: at full size without a bound, within it otherwise.
TEST_F(Transform, RawPhotosBecomeJpegCopies) {
  if (!image::kRawBuild) GTEST_SKIP() << "a build without RAW";
  testing::write_dng(at("IMG_0042.DNG"), testing::make_image(128, 96, testing::photo_like));
  for (const auto& [edge, w, h] : {std::tuple{std::optional<std::uint32_t>{}, 128, 96},
                                   std::tuple{std::optional<std::uint32_t>{64}, 64, 48}}) {
    const auto r = run(args(at("IMG_0042.DNG"), edge));
    EXPECT_EQ(r["transformed"], true);
    EXPECT_EQ(r["mimeType"], "image/jpeg");
    EXPECT_EQ(r["filename"], "IMG_0042.jpg");
    EXPECT_EQ(std::pair(r["width"].get<int>(), r["height"].get<int>()), std::pair(w, h));
    EXPECT_EQ(r["maxEdge"], edge ? bridge::Json(*edge) : bridge::Json(nullptr));
    const auto out = testing::decode_jpeg(output(r));
    EXPECT_EQ(std::pair(static_cast<int>(out.width), static_cast<int>(out.height)),
              std::pair(w, h));
  }
}

TEST_F(Transform, OrientationSixTurnsClockwiseAndResetsTheTag) {
  // Left half red, right half blue; orientation 6 puts the left half on top.
  const auto img = testing::make_image(60, 40, [](auto x, auto) {
    return x < 30 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255};
  });
  // Full quality without chroma subsampling keeps the red and blue edge sharp, so the colour
  // thresholds below hold.
  testing::write_jpeg(at("o6.jpg"), img, jpeg_options(100, false, testing::exif_block(6)));
  struct Case {
    std::uint32_t edge, w, h;
  };
  for (const auto& c : {Case{1000, 40, 60}, Case{30, 20, 30}}) {  // as it is, and shrunk
    const auto r = run(args(at("o6.jpg"), c.edge, 95));
    EXPECT_EQ(std::pair(r["width"].get<std::uint32_t>(), r["height"].get<std::uint32_t>()),
              std::pair(c.w, c.h));
    const auto jpeg = output(r);
    const auto out = testing::decode_jpeg(jpeg);
    ASSERT_EQ(std::pair(out.width, out.height), std::pair(c.w, c.h));
    // Samples the middle column a quarter and three quarters of the way down, clear of the colour
    // edge at half height. For 40 by 60 that is column 20 in rows 15 and 45; the factor 4 is the
    // bytes per pixel.
    const auto* top = out.row(c.h / 4) + (c.w / 2) * 4;
    const auto* bottom = out.row(c.h * 3 / 4) + (c.w / 2) * 4;
    EXPECT_GT(top[0], 200);
    EXPECT_LT(top[2], 60);
    EXPECT_GT(bottom[2], 200);
    EXPECT_LT(bottom[0], 60);
    const auto app1 = testing::jpeg_app1(jpeg);
    ASSERT_TRUE(app1);
    // The first six bytes of the segment are the Exif identifier; the orientation parser starts
    // after them. The pixels are already turned, so a tag left at 6 would make a viewer turn them
    // again.
    EXPECT_EQ(image::exif_orientation(std::span(*app1).subspan(6)), 1);
    // Byte 3 is the code of the first marker after the start of image: 0xE1 means the EXIF segment
    // comes first.
    EXPECT_EQ(jpeg[3], 0xE1);
  }
}

// The colour check itself is the image library's (colour_test.cpp); here the copy is converted on
// both paths of the command and says it is sRGB, with the EXIF block still first.
TEST_F(Transform, WideGamutPhotoIsConvertedAndTaggedSrgb) {
  const Rgba stored{120, 160, 90, 255};
  const auto img = testing::make_image(80, 60, [&](auto, auto) { return stored; });
  auto o = jpeg_options(98, false, testing::exif_block(1));
  o.icc = testing::wide_gamut_profile();
  testing::write_jpeg(at("wide.jpg"), img, o);
  testing::write_jpeg(at("plain.jpg"), img, jpeg_options(98, false, std::nullopt));
  auto want = testing::make_image(1, 1, [&](auto, auto) { return stored; });
  image::convert_to_srgb(want, *o.icc);
  ASSERT_GT(std::abs(want.pixels[0] - stored[0]), 10);
  const Bytes srgb(image::srgb_profile().begin(), image::srgb_profile().end());
  ASSERT_FALSE(srgb.empty());
  for (const std::uint32_t edge : {40u, 2160u}) {
    const Rgba converted{want.pixels[0], want.pixels[1], want.pixels[2], 255};
    for (const auto& [name, expected] :
         {std::pair{"wide.jpg", converted}, std::pair{"plain.jpg", stored}}) {
      const auto jpeg = output(run(args(at(name), edge)));
      EXPECT_EQ(testing::jpeg_icc(jpeg), srgb) << name;
      EXPECT_EQ(jpeg[3], std::string_view(name) == "wide.jpg" ? 0xE1 : 0xE0) << name;
      const auto out = testing::decode_jpeg(jpeg);
      const auto* p = out.row(out.height / 2) + std::size_t{out.width / 2} * 4;
      for (std::size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(p[c], expected[c], 3) << name << " at " << edge;
    }
  }
}

// Captions, keywords and rights travel with the copy; what Photoshop keeps beside them (here a
// thumbnail of the unedited picture) and extended XMP do not, and the XMP orientation is reset
// with the EXIF one.
TEST_F(Transform, CopiesKeepXmpAndIptcButNothingElse) {
  const auto img = testing::make_image(60, 40, testing::photo_like);
  const std::string packet =
      R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF><rdf:Description tiff:Orientation="6">)"
      R"(<dc:description>Harbour, dawn</dc:description><dc:subject>boats</dc:subject>)"
      R"(</rdf:Description></rdf:RDF></x:xmpmeta>)";
  const auto with_header = [](std::string_view header, std::string_view body) {
    Bytes out(header.begin(), header.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
  };
  const Bytes record = {0x1C, 2, 120, 0, 5, 'd', 'a', 'w', 'n', '!'};
  // 8BIM 0x040C (thumbnail, 4 bytes), then 8BIM 0x0404 (the record, 10 bytes); names empty.
  Bytes resources = {'8', 'B', 'I', 'M', 0x04, 0x0C, 0, 0, 0, 0, 0, 4, 0xFF, 0xD8, 0xFF, 0xD9};
  const Bytes iptc = {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0, 0, 0, 0, 10};
  resources.insert(resources.end(), iptc.begin(), iptc.end());
  resources.insert(resources.end(), record.begin(), record.end());
  auto o = jpeg_options(95, false, testing::exif_block(6));
  o.segments = {
      {0xE1, with_header({"http://ns.adobe.com/xap/1.0/\0", 29}, packet)},
      {0xE1, with_header({"http://ns.adobe.com/xmp/extension/\0", 35}, "0123456789abcdef...")},
      {0xED, with_header({"Photoshop 3.0\0", 14},
                         {reinterpret_cast<const char*>(resources.data()), resources.size()})},
  };
  testing::write_jpeg(at("captioned.jpg"), img, o);

  const auto jpeg = output(run(args(at("captioned.jpg"), 30)));
  // EXIF first as always, the JFIF header, then XMP, the sRGB profile and IPTC.
  const auto markers = testing::jpeg_markers(jpeg);
  ASSERT_GE(markers.size(), 7u);
  EXPECT_EQ(std::vector(markers.begin(), markers.begin() + 7),
            (std::vector<std::uint8_t>{0xD8, 0xE1, 0xE0, 0xE1, 0xE2, 0xED, 0xC0}));
  const auto app1 = testing::jpeg_segments(jpeg, 0xE1);
  ASSERT_EQ(app1.size(), 2u);
  EXPECT_EQ(image::exif_orientation(std::span(app1[0]).subspan(6)), 1);
  std::string upright = packet;
  upright.replace(upright.find("\"6\""), 3, "\"1\"");
  EXPECT_EQ(app1[1], with_header({"http://ns.adobe.com/xap/1.0/\0", 29}, upright));
  Bytes kept = with_header({"Photoshop 3.0\0", 14}, {});
  kept.insert(kept.end(), iptc.begin(), iptc.end());
  kept.insert(kept.end(), record.begin(), record.end());
  EXPECT_EQ(testing::jpeg_segments(jpeg, 0xED), std::vector<Bytes>{kept});
}

// Beyond the pixel cap a JPEG is decoded reduced by DCT scaling: the cap holds for the decoded
// rows, so a medium-format photo reaches every bounded size. The original stays a pass-through.
TEST_F(Transform, HundredMegapixelJpegReachesEveryBound) {
  testing::write_large_jpeg(at("medium-format.jpg"), 12'000, 8'400);
  struct Case {
    std::uint32_t edge, w, h;
  };
  for (const auto& c : {Case{2160, 2160, 1512}, Case{4320, 4320, 3024}, Case{6480, 6480, 4536}}) {
    auto r = transform_file(args(at("medium-format.jpg"), c.edge), cache);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(std::pair(r->width, r->height), std::pair(c.w, c.h));
    const auto out = testing::decode_jpeg(testing::read_file(r->path));
    ASSERT_EQ(std::pair(out.width, out.height), std::pair(c.w, c.h));
    const auto* top = out.row(c.h / 8) + std::size_t{c.w / 4} * 4;
    const auto* left = out.row(c.h * 3 / 4) + std::size_t{c.w / 4} * 4;
    const auto* right = out.row(c.h * 3 / 4) + std::size_t{c.w * 3 / 4} * 4;
    EXPECT_GT(top[2], 230);
    EXPECT_GT(left[0], 190);
    EXPECT_LT(left[2], 60);
    EXPECT_GT(right[2], 190);
    EXPECT_LT(right[0], 60);
  }
  const auto passed = run(args(at("medium-format.jpg")));
  EXPECT_EQ(passed["transformed"], false);
  EXPECT_EQ(passed["width"], 12'000);
}

TEST_F(Transform, FlattensAlphaAndNeverEnlarges) {
  const auto img = testing::make_image(120, 80, [](auto x, auto) {
    return x < 60 ? Rgba{255, 0, 0, 128} : Rgba{0, 0, 0, 0};
  });
  testing::write_png(at("alpha.png"), img, PNG_COLOR_TYPE_RGBA);
  const auto r = run(args(at("alpha.png"), 4320, 100));
  EXPECT_EQ(keys(r), kResultKeys);
  EXPECT_EQ(r["transformed"], true);
  // The answer repeats the bound asked for, not the longer edge of 120 that the picture really
  // has.
  EXPECT_EQ(r["maxEdge"], 4320);
  EXPECT_EQ(r["mimeType"], "image/jpeg");
  EXPECT_EQ(r["filename"], "alpha.jpg");
  EXPECT_EQ(r["width"], 120);
  EXPECT_EQ(r["height"], 80);
  const auto jpeg = output(r);
  EXPECT_EQ(r["sizeBytes"], jpeg.size());
  EXPECT_EQ(jpeg[3], 0xE0);  // no EXIF in the source, none in the output
  const auto out = testing::decode_jpeg(jpeg);
  // Row 40 at columns 30 and 90 is the middle of each half. Red at alpha 128 over white gives
  // green and blue 255 * 127 / 255 = 127, while red stays 255. The clear half is stored as black,
  // so a near-white result shows that its alpha was used. The margins allow for JPEG loss.
  const auto* half_red = out.row(40) + 30 * 4;
  const auto* clear = out.row(40) + 90 * 4;
  EXPECT_NEAR(half_red[0], 255, 2);
  EXPECT_NEAR(half_red[1], 127, 2);
  EXPECT_NEAR(half_red[2], 127, 2);
  EXPECT_GE(clear[0], 253);
  EXPECT_GE(clear[2], 253);
}

TEST_F(Transform, ShrinksToTheBound) {
  testing::write_jpeg(at("cam.jpg"), testing::make_image(600, 400, testing::photo_like),
                      jpeg_options(92, true, std::nullopt));
  const auto r = run(args(at("cam.jpg"), 216, 90));
  EXPECT_EQ(r["width"], 216);
  // The longer edge goes from 600 to 216, so the other becomes 400 * 216 / 600 = 144.
  EXPECT_EQ(r["height"], 144);
  EXPECT_EQ(r["maxEdge"], 216);
  const auto out = testing::decode_jpeg(output(r));
  EXPECT_EQ(std::pair(out.width, out.height), std::pair(216u, 144u));
}

// Sources above two megapixels are decoded on a helper thread while resampling; a file that breaks
// off half-way ends in the decode message, not a hang.
TEST_F(Transform, LargeSourceDecodedWhileResampling) {
  // 2000 * 1200 is 2.4 million pixels, enough for the helper thread. Upright it is 1200 by 2000,
  // and the bound of 300 gives a width of 1200 * 300 / 2000 = 180.
  testing::write_jpeg(at("big.jpg"), testing::make_image(2000, 1200, testing::photo_like),
                      jpeg_options(90, true, testing::exif_block(8)));
  const auto r = run(args(at("big.jpg"), 300, 90));
  EXPECT_EQ(r["width"], 180);  // orientation 8 stands the picture up
  EXPECT_EQ(r["height"], 300);
  auto bytes = testing::read_file(dir / "big.jpg");
  // Two thirds of the file keeps the header readable and breaks off in the picture data, so the
  // failure comes during decoding.
  bytes.resize(bytes.size() * 2 / 3);
  testing::write_file(dir / "cut.jpg", bytes);
  const auto cut = transform_file(args(at("cut.jpg"), 300, 90), cache);
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().starts_with("cannot decode " + at("cut.jpg") + ": ")) << cut.error();
}

// A copy that cannot be written whole (the disk full; here the file size limit) leaves nothing
// behind: a short file would only hold the room the next try needs.
TEST_F(Transform, FailedWriteLeavesNoPartialCopy) {
  testing::write_jpeg(at("cam.jpg"), testing::make_image(600, 400, testing::photo_like),
                      jpeg_options(92, true, std::nullopt));
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto r = transform_file(args(at("cam.jpg"), 500, 90), cache);
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("cannot write " + cache.string())) << r.error();
  EXPECT_TRUE(std::filesystem::is_empty(cache));
}

// Qualities and bounds tried under a byte ceiling, observed through the quantisation table and the
// reported bound of the chosen encoding.
TEST_F(Transform, CeilingLadderThenFallbacks) {
  testing::write_png(at("p.png"), testing::make_image(400, 300, testing::photo_like),
                     PNG_COLOR_TYPE_RGB);
  const auto quality_of = [&](const bridge::Json& r) {
    return (*testing::jpeg_luma_table(output(r)))[0];
  };
  const auto dc = [](int q) {
    return std::clamp((16 * (q < 50 ? 5000 / q : 200 - 2 * q) + 50) / 100, 1, 255);
  };

  // At 400 the picture keeps its size, and its first encoding is made while it is decoded.
  for (const std::uint32_t edge : {320u, 400u}) {
    const auto at_edge = [&](std::uint8_t q) { return args(at("p.png"), edge, q); };
    const auto size_at = [&](std::uint8_t q) {
      return run(at_edge(q))["sizeBytes"].get<std::uint64_t>();
    };
    struct Ladder {
      std::uint8_t quality;
      std::uint64_t ceiling;
      int chosen;  // quality whose table the output carries
    };
    const Ladder ladder[] = {
        {90, size_at(65), 65},   // 85 and 75 too large, 65 fits
        {80, size_at(75), 75},   // from 80 only 75, 65, 55 are below
        {100, size_at(85), 85},  // the first rung
        {90, 1, 55},             // nothing fits: the last rung stays
        {55, 1, 55},             // nothing below 55: the first encoding stays
        {90, size_at(90), 90},   // the first encoding fits
    };
    for (const auto& c : ladder) {
      auto a = at_edge(c.quality);
      a.byte_ceiling = c.ceiling;
      const auto r = run(a);
      EXPECT_EQ(quality_of(r), dc(c.chosen)) << int{c.quality} << " / " << c.ceiling;
      EXPECT_EQ(r["maxEdge"], edge);
      EXPECT_EQ(r["width"], edge);
      if (c.ceiling == 1) {
        EXPECT_GT(r["sizeBytes"].get<std::uint64_t>(), 1u);
      }
    }
  }

  const auto base = [&](std::uint8_t q) { return args(at("p.png"), 320, q); };
  struct Fallback {
    std::vector<std::uint32_t> edges;
    std::uint64_t ceiling;
    std::uint32_t bound, w, h;
  };
  auto first_only = base(90);
  first_only.byte_ceiling = 1;
  first_only.fallback_edges = {200};
  const auto at_200 = run(first_only)["sizeBytes"].get<std::uint64_t>();
  const Fallback fallbacks[] = {
      {{200, 100, 50}, 1, 50, 50, 38},          // all tried in order, the last kept
      {{200, 100, 50}, at_200, 200, 200, 150},  // stops at the first that fits
      {{100, 200}, 1, 100, 100, 75},            // 200 is not below 100: skipped
      {{320, 400}, 1, 320, 320, 240},           // not below the bound E: skipped
  };
  for (const auto& c : fallbacks) {
    auto a = base(90);
    a.byte_ceiling = c.ceiling;
    a.fallback_edges = c.edges;
    const auto r = run(a);
    EXPECT_EQ(r["maxEdge"], c.bound);
    EXPECT_EQ(r["width"], c.w);
    EXPECT_EQ(r["height"], c.h);
    if (c.bound != 320) {
      EXPECT_EQ(quality_of(r), dc(55));
    }
  }
}

TEST_F(Transform, FallbackAboveTheImageReencodesWithoutResizing) {
  testing::write_png(at("small.png"), testing::make_image(100, 60, testing::photo_like),
                     PNG_COLOR_TYPE_RGB);
  // The edge 2000 is below the requested 4320, so it is tried although the picture is only 100 by
  // 60; 5000 is not below and is skipped. The reported bound changes while the size does not.
  const auto r = run(args(at("small.png"), 4320, 90, 1, {2000, 5000}));
  EXPECT_EQ(r["maxEdge"], 2000);
  EXPECT_EQ(r["width"], 100);
  EXPECT_EQ(r["height"], 60);
}

TEST_F(Transform, OutputNamesAreUnique) {
  testing::write_png(at("IMG_0042.PNG"), testing::make_image(8, 8, testing::photo_like),
                     PNG_COLOR_TYPE_RGB);
  const auto a = run(args(at("IMG_0042.PNG"), 100, 80));
  const auto b = run(args(at("IMG_0042.PNG"), 100, 80));
  EXPECT_NE(a["path"], b["path"]);
  EXPECT_EQ(a["filename"], "IMG_0042.jpg");
  const std::regex name(R"(IMG_0042-[0-9a-f]+-[0-9a-f]+\.jpg)");
  for (const auto& r : {a, b}) {
    const std::filesystem::path p = r["path"].get<std::string>();
    EXPECT_EQ(p.parent_path(), cache);
    EXPECT_TRUE(std::regex_match(p.filename().string(), name)) << p;
  }

  // A name as long as Linux allows still gets a copy (its name cut between characters).
  std::string long_stem;
  while (long_stem.size() < 240) long_stem += "\xC3\xA9";  // é
  testing::write_png(at(long_stem + ".png"), testing::make_image(8, 8, testing::photo_like),
                     PNG_COLOR_TYPE_RGB);
  const auto long_one = run(args(at(long_stem + ".png"), 100, 80));
  EXPECT_EQ(long_one["filename"], long_stem + ".jpg");
  const auto copy = std::filesystem::path(long_one["path"].get<std::string>()).filename().string();
  EXPECT_LE(copy.size(), 255u);
  EXPECT_TRUE(copy.starts_with(long_stem.substr(0, 216)) && copy[216] == '-') << copy;

  std::vector<std::vector<std::string>> per_thread(4);
  std::vector<std::thread> threads;
  for (auto& names : per_thread) {
    threads.emplace_back([&names] {
      for (int i = 0; i < 500; ++i) names.push_back(output_file_name("x"));
    });
  }
  for (auto& t : threads) t.join();
  std::set<std::string> all;
  for (const auto& names : per_thread) all.insert(names.begin(), names.end());
  EXPECT_EQ(all.size(), 2000u);
}

TEST_F(Transform, Messages) {
  testing::write_png(at("ok.png"), testing::make_image(8, 8, testing::photo_like),
                     PNG_COLOR_TYPE_RGB);
  testing::write_file(dir / "a-file", Bytes{1});
  struct Case {
    TransformArgs args;
    std::filesystem::path cache;
    std::string message;  // prefix
  };
  const Case cases[] = {
      // A RAW build reads RAW files: this one is not there.
      {args(at("raw.dng"), 100), cache,
       image::kRawBuild ? "cannot open " + at("raw.dng") + ": " : "unsupported image format: .dng"},
      {args(at("README")), cache, "unsupported image format: ."},
      {args(at("gone.png")), cache, "cannot stat " + at("gone.png") + ": "},
      {args(at("gone.png"), 100), cache, "cannot open " + at("gone.png") + ": "},
      {args(at("ok.png"), 100), dir / "a-file" / "cache",
       "cannot create " + (dir / "a-file" / "cache").string() + ": "},
  };
  for (const auto& c : cases) {
    const auto r = transform_file(c.args, c.cache);
    ASSERT_FALSE(r) << c.message;
    EXPECT_TRUE(r.error().starts_with(c.message)) << r.error();
  }
}

}  // namespace
}  // namespace lumeno::sync
