// decode_for_transform and read_header_size over fixtures of every format, the limits, and damaged
// or hostile files: each ends in its message, never a crash.
#include <gtest/gtest.h>

#include <png.h>
#include <webp/demux.h>

#include <cmath>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "image/decode.hpp"
#include "image/exif.hpp"
#include "image/fixtures.hpp"

namespace lumeno::image {
namespace {

using testing::Bytes;
using testing::Rgba;
using testing::TiffAlpha;

// Writes fixtures into a folder of the running test, decodes them through the functions of
// decode.hpp and compares pixels, sizes, orientation and error texts. Most tests go through
// decode_all, which judges the format by the name, opens the source and reads all its rows, so a
// failure at any of these stages comes out as one message. Tables of cases pair a writer with the
// result it must give, exact for lossless formats and within a tolerance where the encoding loses
// precision. HEIC cases join only where an encoder for them is available.
class Decode : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so this runs once per test and the
  // test's own name keeps the folders apart.
  std::filesystem::path dir =
      testing::temp_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::string at(const std::string& name) const { return (dir / name).string(); }
};

[[nodiscard]] std::expected<RgbaImage, std::string> decode_all(const std::string& path) {
  auto format = source_format(path);
  if (!format) return std::unexpected(format.error());
  auto src = decode_for_transform(path, *format);
  if (!src) return std::unexpected(src.error());
  // Reading the rows belongs to the check: a file cut off after its header may open well and fail
  // only here.
  return src->read_all();
}

// Does no range check: x and y have to lie within the image, so callers settle its size first.
Rgba pixel(const RgbaImage& img, std::uint32_t x, std::uint32_t y) {
  const auto* p = img.row(y) + std::size_t{x} * 4;
  return {p[0], p[1], p[2], p[3]};
}

void expect_near(Rgba got, Rgba want, int tolerance, const std::string& what) {
  for (std::size_t c = 0; c < 4; ++c) {
    EXPECT_NEAR(got[c], want[c], tolerance) << what << " channel " << c;
  }
}

// Left half opaque red, right half half-transparent green, one transparent corner pixel.
Rgba quadrants(std::uint32_t x, std::uint32_t y) {
  if (x == 0 && y == 0) return {0, 0, 0, 0};
  // The colours meet at x = 16 of 32. The samples taken at x = 4 and x = 24 lie 12 and 8 pixels
  // from that edge, away from most of the blur of a lossy format.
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
      {"rgba16.png",
       [&](auto& p) { testing::write_png(p, img, PNG_COLOR_TYPE_RGBA, {.depth = 16}); }, true, 0},
      {"rgb.png", [&](auto& p) { testing::write_png(p, img, PNG_COLOR_TYPE_RGB); }, false, 0},
      {"image.gif", [&](auto& p) { testing::write_gif(p, img); }, true, 0},
      {"lossless.webp", [&](auto& p) { testing::write_webp(p, img); }, true, 0},
      {"image.tif", [&](auto& p) { testing::write_tiff(p, img); }, false, 0},
      {"image.jpg", [&](auto& p) { testing::write_jpeg(p, img); }, false, 8},
  };
  // HEIC encoding depends on what the installed library offers, so the case is added at run time
  // and not listed as a fixed one.
  if (testing::heic_encoder_available()) {
    cases.push_back({"image.heic", [&](auto& p) { testing::write_heic(p, img); }, true, 24});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.write(at(c.name));
    const auto out = decode_all(at(c.name));
    ASSERT_TRUE(out) << out.error();
    // An assertion, not an expectation: the pixels read below would lie outside a smaller image.
    ASSERT_EQ(std::pair(out->width, out->height), std::pair(32u, 20u));
    // The header read must report the same size as the full decode of the same file.
    EXPECT_EQ(read_header_size(at(c.name), *source_format(c.name)), std::pair(32u, 20u));
    expect_near(pixel(*out, 4, 10), {255, 0, 0, 255}, c.tolerance, "red");
    if (c.name == "image.gif") {
      // GIF has no partial alpha: the fixture's palette keeps the colour opaque.
      expect_near(pixel(*out, 24, 10), {0, 255, 0, 255}, 0, "green");
      expect_near(pixel(*out, 0, 0), {0, 0, 0, 0}, 0, "transparent index");
    } else {
      // Formats written without alpha must come out opaque: the source's 128 reads as 255 for
      // rgb.png and as 128 for rgba.png.
      expect_near(pixel(*out, 24, 10), {0, 255, 0, static_cast<std::uint8_t>(c.alpha ? 128 : 255)},
                  c.tolerance, "green");
    }
  }
}

// The first pixel farther than `tolerance` from `want` in some channel, or "" when there is none;
// the colour under alpha 0 is not compared.
std::string first_difference(const RgbaImage& got, const RgbaImage& want, int tolerance) {
  // Walks the size of `want` only, so the caller has to compare the sizes first; a smaller `got`
  // would be read past its end.
  for (std::uint32_t y = 0; y < want.height; ++y) {
    for (std::uint32_t x = 0; x < want.width; ++x) {
      const Rgba g = pixel(got, x, y), w = pixel(want, x, y);
      // Skipped only when both are transparent. If just one is, the alpha channel below reports
      // the difference.
      if (g[3] == 0 && w[3] == 0) continue;
      for (std::size_t c = 0; c < 4; ++c) {
        if (std::abs(int{g[c]} - int{w[c]}) > tolerance) {
          return fmt::format("({}, {}): got {} want {}", x, y, g, w);
        }
      }
    }
  }
  return "";
}

// Where an animated WebP's first frame sits on its canvas: x, y, width, height.
std::array<int, 4> first_frame_rect(const std::string& path) {
  // WebPData only points at the bytes, so `file` has to live as long as the demuxer.
  const Bytes file = testing::read_file(path);
  const WebPData data{file.data(), file.size()};
  const std::unique_ptr<WebPDemuxer, decltype(&WebPDemuxDelete)> demux(WebPDemux(&data),
                                                                       WebPDemuxDelete);
  WebPIterator it{};
  // Frames count from 1; 0 would ask for the last one. On failure the result is four zeros, which
  // cannot equal the rectangle expected below.
  if (!demux || !WebPDemuxGetFrame(demux.get(), 1, &it)) return {};
  const std::array rect{it.x_offset, it.y_offset, it.width, it.height};
  WebPDemuxReleaseIterator(&it);
  return rect;
}

// Spells out the narrowing that braces around an Rgba would otherwise reject. The patterns below
// stay within 0 to 255, so nothing wraps: x * 19 ends at 228 for x = 12.
constexpr std::uint8_t u8(std::uint32_t v) {
  return static_cast<std::uint8_t>(v);
}

RgbaImage flat(std::uint32_t w, std::uint32_t h, Rgba colour) {
  return testing::make_image(w, h, [=](auto, auto) { return colour; });
}

// Layouts each decoder claims beyond the plain one, every picture compared whole: CMYK and YCCK
// JPEG with and without Adobe's inverted ink, Adam7 and palette PNG, animations whose first frame
// alone comes out on its canvas, tiled or re-oriented TIFF whose rows stay in stored order for the
// orientation step, and TIFF alpha of both kinds as straight alpha.
TEST_F(Decode, FormatVariants) {
  // Quadrants of ink: none, magenta + yellow, cyan, half black.
  const testing::PixelFn ink = [](std::uint32_t x, std::uint32_t y) {
    static constexpr Rgba kInk[] = {{0, 0, 0, 0}, {0, 255, 255, 0}, {255, 0, 0, 0}, {0, 0, 0, 128}};
    // Numbers the quadrants from the top left, row by row: (20, 5) gives 1 + 2 * 0 = 1, and (5,
    // 20) gives 0 + 2 * 1 = 2.
    return kInk[x / 16 + 2 * (y / 16)];
  };
  // Adobe's files store ink inverted, so no ink is 255 and full ink 0. The decoder must end at the
  // same colours for both kinds.
  const testing::PixelFn adobe_ink = [&](std::uint32_t x, std::uint32_t y) {
    Rgba v = ink(x, y);
    for (auto& c : v) c = u8(255u - c);
    return v;
  };
  // What the ink looks like in RGB, each channel (255 - ink) * (255 - black) / 255. Magenta with
  // yellow leaves red, and black 128 on white leaves 127.
  const auto inked = testing::make_image(32, 32, [](std::uint32_t x, std::uint32_t y) {
    static constexpr Rgba kSeen[] = {
        {255, 255, 255, 255}, {255, 0, 0, 255}, {0, 255, 255, 255}, {127, 127, 127, 255}};
    return kSeen[x / 16 + 2 * (y / 16)];
  });
  const auto cmyk = [&](testing::JpegColour colour, bool adobe) {
    // `colour` and `adobe` are copied because they end with the call to cmyk, while the writer
    // runs later; what it takes by reference lives as long as the test.
    return [&, colour, adobe](const std::string& p) {
      testing::JpegOptions o;
      o.colour = colour;
      o.adobe_marker = adobe;
      testing::write_jpeg(p, testing::make_image(32, 32, adobe ? adobe_ink : ink), o);
    };
  };
  // Sides that are no multiple of the 8-pixel interlace grids.
  const auto rgba = testing::make_image(13, 11, [](auto x, auto y) {
    return Rgba{u8(x * 19), u8(y * 23), u8(255 - x * y), u8((x * 37 + y * 11) % 256)};
  });
  const auto indexed = testing::make_image(13, 11, [](auto x, auto y) {
    // Ten colours, few enough for the 16 entries of a 4-bit palette. Index 0 is transparent, 1
    // half transparent and the others opaque, so the palette's alpha has to be applied entry by
    // entry.
    const auto i = (x + 3 * y) % 10;
    return Rgba{u8(i * 25), u8(255 - i * 20), 40, u8(i == 0 ? 0 : i == 1 ? 128 : 255)};
  });
  const auto gif_first = testing::make_image(11, 13, [](auto x, auto y) {
    // 11 x 13 is 143 pixels, so even with every pixel different the colours fit a GIF palette of
    // 256. Each fifth diagonal is transparent.
    return (x + y) % 5 == 0 ? Rgba{} : Rgba{u8(x * 20), u8(y * 19), u8(90 + x + y), 255};
  });
  // The first frames' content is a 16 x 10 rectangle at (4, 6), transparent around it.
  const auto framed = [](Rgba (*inside)(std::uint32_t, std::uint32_t)) {
    return testing::make_image(24, 20, [=](auto x, auto y) {
      return x < 4 || x >= 20 || y < 6 || y >= 16 ? Rgba{} : inside(x, y);
    });
  };
  const auto webp_first = framed([](std::uint32_t x, std::uint32_t y) {
    return Rgba{u8(x * 10), u8(y * 12), 90, u8(x < 12 ? 255 : 128)};
  });
  // One flat colour, so lossy coding has little to distort; the alpha still changes at x = 12 and
  // has to survive.
  const auto webp_lossy_first = framed([](std::uint32_t x, std::uint32_t) {
    return Rgba{200, 60, 30, u8(x < 12 ? 255 : 128)};
  });
  // Neither side is a multiple of 16: 40 x 37 needs 3 x 3 tiles of that size, and the last column
  // and row of tiles reach past the picture.
  const auto photo = testing::make_image(40, 37, testing::photo_like);
  // Alpha from 128 up, where taking premultiplied colour back apart is exact to one level.
  const auto tiff_alpha = testing::make_image(13, 11, [](auto x, auto y) {
    // Transparent pixels are all zero, since premultiplying by alpha 0 loses their colour and
    // there is nothing to get back.
    return (x + y) % 4 == 0
               ? Rgba{}
               : Rgba{u8(x * 19), u8(y * 23), u8(255 - x * y), u8(128 + (x * 37 + y * 11) % 128)};
  });

  struct Variant {
    std::string name;
    std::function<void(const std::string&)> write;
    RgbaImage want;  // rows in stored order
    int tolerance = 0;
    std::uint16_t orientation = 1;
  };
  const Variant variants[] = {
      {"cmyk-adobe.jpg", cmyk(testing::JpegColour::kCmyk, true), inked, 4},
      {"cmyk-plain.jpg", cmyk(testing::JpegColour::kCmyk, false), inked, 4},
      {"ycck.jpg", cmyk(testing::JpegColour::kYcck, true), inked, 4},
      {"adam7-rgba.png",
       [&](auto& p) { testing::write_png(p, rgba, PNG_COLOR_TYPE_RGBA, {.interlaced = true}); },
       rgba},
      {"palette-trns.png", [&](auto& p) { testing::write_png(p, indexed, PNG_COLOR_TYPE_PALETTE); },
       indexed},
      {"adam7-palette4-trns.png",
       [&](auto& p) {
         // At 4 bits two pixels share a byte, and Adam7 passes over 13 columns can end in the
         // middle of one.
         testing::write_png(p, indexed, PNG_COLOR_TYPE_PALETTE, {.depth = 4, .interlaced = true});
       },
       indexed},
      {"animated-interlaced.gif",
       [&](auto& p) {
         // The second frame is plain blue, so a decoder that went on to it or mixed it in would be
         // noticed at once.
         testing::write_gif(p, gif_first,
                            {.interlaced = true, .more_frames = {flat(11, 13, {0, 0, 255, 255})}});
       },
       gif_first},
      {"animated.webp",
       [&](auto& p) {
         testing::write_webp(p, webp_first, {.more_frames = {flat(24, 20, {0, 0, 255, 255})}});
       },
       webp_first},
      {"animated-lossy.webp",
       [&](auto& p) {
         testing::write_webp(p, webp_lossy_first,
                             {.lossy = true, .more_frames = {flat(24, 20, {0, 0, 255, 255})}});
       },
       webp_lossy_first, 8},
      {"tiled.tif",
       [&](auto& p) { testing::write_tiff(p, photo, {.tile_width = 16, .tile_height = 16}); },
       photo},
      {"tiled-taller-than-image-o8.tif",
       [&](auto& p) {
         // Tiles of 32 x 48 cover the 37 rows in a single row of tiles, whose lower 11 rows are
         // padding that must not come out as picture.
         testing::write_tiff(p, photo, {.orientation = 8, .tile_width = 32, .tile_height = 48});
       },
       photo, 0, 8},
      {"unassociated-alpha.tif",
       [&](auto& p) { testing::write_tiff(p, tiff_alpha, {.alpha = TiffAlpha::kUnassociated}); },
       tiff_alpha, 1},
      {"associated-alpha-tiled.tif",
       [&](auto& p) {
         testing::write_tiff(
             p, tiff_alpha, {.alpha = TiffAlpha::kAssociated, .tile_width = 16, .tile_height = 16});
       },
       tiff_alpha, 1},
      {"strips-o4.tif", [&](auto& p) { testing::write_tiff(p, photo, {.orientation = 4}); }, photo,
       0, 4},
      {"strips-o6.tif", [&](auto& p) { testing::write_tiff(p, photo, {.orientation = 6}); }, photo,
       0, 6},
  };
  for (const auto& v : variants) {
    SCOPED_TRACE(v.name);
    v.write(at(v.name));
    const auto format = *source_format(v.name);
    auto src = decode_for_transform(at(v.name), format);
    ASSERT_TRUE(src) << src.error();
    // The orientation is reported and not applied: strips-o6.tif would be 37 x 40 upright, yet the
    // size expected below is the stored 40 x 37.
    EXPECT_EQ(src->orientation, v.orientation);
    const auto out = src->read_all();
    ASSERT_TRUE(out) << out.error();
    const auto size = std::pair(v.want.width, v.want.height);
    ASSERT_EQ(std::pair(out->width, out->height), size);
    EXPECT_EQ(read_header_size(at(v.name), format), size);
    // Compared with "" so that a failure prints the first pixel that differs and both its values.
    EXPECT_EQ(first_difference(*out, v.want, v.tolerance), "");
  }
  // The encoder did crop the first frames, so the canvas around them is the decoder's doing.
  EXPECT_EQ(first_frame_rect(at("animated.webp")), (std::array{4, 6, 16, 10}));
  EXPECT_EQ(first_frame_rect(at("animated-lossy.webp")), (std::array{4, 6, 16, 10}));
}

TEST_F(Decode, GreyAndSixteenBitPng) {
  // Grey 8-bit and grey+alpha become (g, g, g, a).
  const auto grey = testing::make_image(5, 3, [](auto x, auto) {
    // The grey level is taken from red: column 3 gives 150, and its alpha of 255 - 3 = 252 comes
    // back only from the file that has an alpha channel.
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
  // Only the 8 x 1 shape matters here; the grey levels come from `samples`.
  const auto shape = testing::make_image(8, 1, [](auto, auto) { return Rgba{}; });
  testing::write_png(at("g16.png"), shape, PNG_COLOR_TYPE_GRAY,
                     {.depth = 16, .samples16 = &samples});
  const auto g16 = decode_all(at("g16.png"));
  ASSERT_TRUE(g16);
  for (std::uint32_t x = 0; x < 8; ++x) {
    EXPECT_EQ(pixel(*g16, x, 0)[0], scale16(samples[x])) << samples[x];
    // Worked out apart from scale16, so an error shared by the decoder and that function would
    // still show.
    EXPECT_EQ(int{pixel(*g16, x, 0)[0]}, static_cast<int>(std::lround(samples[x] / 257.0)));
  }
}

TEST_F(Decode, SignatureWinsOverExtension) {
  const auto img = testing::make_image(6, 4, [](auto, auto) { return Rgba{9, 99, 199, 255}; });
  testing::write_png(at("really-png.jpg"), img, PNG_COLOR_TYPE_RGB);
  // The name makes decode_all pass JPEG, and a JPEG decoder would refuse these bytes. It works
  // only because the signature is looked at first, and the exact colour shows that nothing lossy
  // was involved.
  const auto out = decode_all(at("really-png.jpg"));
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(pixel(*out, 5, 3), (Rgba{9, 99, 199, 255}));
}

TEST_F(Decode, ExifOrientationAndNormalisedBlock) {
  const auto img = testing::make_image(8, 4, testing::photo_like);
  struct Case {
    std::string name;
    std::function<void(const std::string&)> write;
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
         testing::write_png(p, img, PNG_COLOR_TYPE_RGB, {.exif = testing::exif_block(3, true)});
       },
       3},
      {"o8.webp", [&](auto& p) { testing::write_webp(p, img, {.exif = testing::exif_block(8)}); },
       8},
      {"o5.tif", [&](auto& p) { testing::write_tiff(p, img, {.orientation = 5}); }, 5},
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
    // The value has to be the one the file was written with, so it must have been read before the
    // block was normalised.
    EXPECT_EQ(src->orientation, c.orientation);
    if (c.name.ends_with(".tif")) continue;  // the tag, not an EXIF block
    ASSERT_TRUE(src->exif);
    // The block now says upright while src->orientation keeps the real value, so whoever turns the
    // pixels can pass the block on without a second turn.
    EXPECT_EQ(exif_orientation(*src->exif), 1);
    // The normalised block is as long as a plain fixture block that says 1.
    EXPECT_EQ(src->exif->size(), testing::exif_block(1).size());
  }
}

TEST_F(Decode, PixelCapAndDecoderLimits) {
  // 64,000,000 pixels exactly are decoded; one column more is refused before any pixel is read.
  testing::write_flat_grey_png(at("cap.png"), 8000, 8000);
  // Within the decoder limits, with 8001 columns and 256,032,000 bytes at 4 per pixel, so only the
  // pixel cap can refuse it.
  testing::write_flat_grey_png(at("over.png"), 8001, 8000);
  // The other way round: 25,000,000 pixels are well under the cap, but 25,000 columns exceed the
  // 20,000 a side may have.
  testing::write_flat_grey_png(at("wide.png"), 25'000, 1000);
  {
    auto src = decode_for_transform(at("cap.png"), SourceFormat::kPng);
    ASSERT_TRUE(src) << src.error();
    // Room for 100 rows, 3,200,000 bytes, used again for each of the 80 reads; the whole picture
    // at once would take 256,000,000.
    std::vector<std::uint8_t> rows(8000u * 4 * 100);
    for (std::uint32_t y = 0; y < 8000; y += 100) ASSERT_TRUE(src->read_rows(rows.data(), 100));
    // The buffer holds the last 100 rows by now, so this pixel comes from row 7900 and shows that
    // decoding reached the end of the picture.
    EXPECT_EQ(rows[0], 77);
  }
  EXPECT_EQ(decode_for_transform(at("over.png"), SourceFormat::kPng).error(),
            at("over.png") + " is too large to process (8001x8000 pixels)");
  const auto wide = decode_for_transform(at("wide.png"), SourceFormat::kPng);
  ASSERT_FALSE(wide);
  // The decoder itself refuses this one, so the message starts as a decoding error and not with
  // the pixel cap's wording.
  EXPECT_TRUE(wide.error().starts_with("cannot decode " + at("wide.png") + ": ")) << wide.error();
  // Header reads run with default limits.
  EXPECT_EQ(read_header_size(at("wide.png"), SourceFormat::kPng), std::pair(25'000u, 1000u));
}

// A JPEG header declaring any size, followed by nothing useful.
Bytes jpeg_declaring(std::uint16_t w, std::uint16_t h) {
  auto jpeg = testing::encode_jpeg(testing::make_image(16, 16, testing::photo_like));
  static constexpr std::uint8_t kSof0[] = {0xFF, 0xC0};
  // FF C0 starts the frame header of a baseline JPEG, which the fixture has to be. Two bytes of
  // length and one of precision follow, so the height is at offset 5 and the width at 7.
  const auto sof = std::search(jpeg.begin(), jpeg.end(), std::begin(kSof0), std::end(kSof0));
  // Both sizes are stored high byte first: 65000 is 0xFDE8 and becomes FD, then E8.
  sof[5] = static_cast<std::uint8_t>(h >> 8), sof[6] = static_cast<std::uint8_t>(h);
  sof[7] = static_cast<std::uint8_t>(w >> 8), sof[8] = static_cast<std::uint8_t>(w);
  return jpeg;
}

TEST_F(Decode, DamagedAndHostileFiles) {
  const auto img = testing::make_image(64, 48, testing::photo_like);
  testing::write_jpeg(at("good.jpg"), img);
  testing::write_png(at("good.png"), img, PNG_COLOR_TYPE_RGB);
  // 64 shades of red, x * 4 from 0 to 252, so the picture fits a GIF palette without any loss of
  // colour.
  testing::write_gif(at("good.gif"), testing::make_image(64, 48, [](auto x, auto) {
                       return Rgba{static_cast<std::uint8_t>(x * 4), 0, 0, 255};
                     }));
  testing::write_webp(at("good.webp"), img);
  testing::write_tiff(at("good.tif"), img);
  // Keeps the front of the file, signature and header included, so the damage is met only once the
  // decoder is under way.
  const auto half = [&](const std::string& name) {
    auto b = testing::read_file(at(name));
    b.resize(b.size() / 2);
    return b;
  };
  const auto flipped = [&](const std::string& name, std::size_t from) {
    auto b = testing::read_file(at(name));
    // XOR with a value other than 0 changes each byte it touches, here every seventh from `from`
    // on. For the PNG, 40 lies past the 8 bytes of signature and 25 of header chunk, so its size
    // stays readable.
    for (std::size_t i = from; i < b.size(); i += 7) b[i] ^= 0x5A;
    return b;
  };
  // The names matter as well as the bytes: an empty or garbage file has no signature, so its
  // extension alone decides which decoder has to refuse it.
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
    testing::write_file(dir / name, bytes);
    // Reads to the last row, since a halved file may give a valid header and good rows before it
    // fails.
    const auto out = decode_all(at(name));
    ASSERT_FALSE(out);
    // The same beginning is required whether opening failed or a later row did; the library's own
    // text after it is left open.
    EXPECT_TRUE(out.error().starts_with("cannot decode " + at(name) + ": ")) << out.error();
    const auto size = read_header_size(at(name), *source_format(name));
    // Only these have no header to read, so only they must give 0 x 0. The others may still report
    // a size, huge.jpg for one, and for them it is enough that the call returns.
    if (name.starts_with("empty.") || name.starts_with("garbage.")) {
      EXPECT_EQ(size, std::pair(0u, 0u));
    }
  }
}

TEST_F(Decode, FileAccessMessages) {
  // JPEG is opened as a stream and HEIF read whole, two separate routes that must begin their
  // message alike. The system's own text follows and is not compared.
  EXPECT_TRUE(decode_for_transform(at("missing.jpg"), SourceFormat::kJpeg)
                  .error()
                  .starts_with("cannot open " + at("missing.jpg") + ": "));
  EXPECT_TRUE(decode_for_transform(at("missing.heic"), SourceFormat::kHeif)
                  .error()
                  .starts_with("cannot open " + at("missing.heic") + ": "));
  // POSIX lets a folder be opened for reading, and only a read from it fails. The refusal has to
  // come earlier, as a message about opening.
  std::filesystem::create_directory(dir / "folder.png");
  EXPECT_EQ(decode_for_transform(at("folder.png"), SourceFormat::kPng).error(),
            "cannot open " + at("folder.png") + ": Is a directory");
  // The header read has no way to report an error, so a missing file looks like one that cannot be
  // read.
  EXPECT_EQ(read_header_size(at("missing.png"), SourceFormat::kPng), std::pair(0u, 0u));
}

}  // namespace
}  // namespace lumeno::image
