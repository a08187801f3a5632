// Replays every input the fuzzers ever crashed on (fuzz/regressions/{target}-*), and with
// LUMENO_WRITE_FUZZ_SEEDS=DIR writes the small seed corpora the fuzz script starts from.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>

#include "image/colour.hpp"
#include "image/fixtures.hpp"
#include "sync/transform/fuzz/fuzz_entries.hpp"

namespace lumeno::sync {
namespace {

namespace fs = std::filesystem;
namespace testing = image::testing;
// Built from the path the compiler was given, so the source tree must still be there when the test
// runs.
const fs::path kFuzzDir = fs::path(__FILE__).parent_path() / "fuzz";

// The fuzz entries return nothing to check: an input passes when its call comes back. A broken
// invariant in exif_one traps, which ends the whole test process.
TEST(FuzzRegressions, ReplayEverySavedInput) {
  std::size_t replayed = 0;
  // A missing folder throws and so fails the test, while an empty one passes with a count of 0.
  for (const auto& entry : fs::directory_iterator(kFuzzDir / "regressions")) {
    const auto name = entry.path().filename().string();
    if (!entry.is_regular_file() || name.starts_with(".")) continue;
    SCOPED_TRACE(name);
    const auto bytes = testing::read_file(entry.path());
    if (name.starts_with("decode-")) {
      fuzz::decode_one(bytes);
    } else if (name.starts_with("exif-")) {
      fuzz::exif_one(bytes);
    } else if (name.starts_with("args-")) {
      fuzz::args_one(bytes);
    } else if (name.starts_with("icc-")) {
      fuzz::icc_one(bytes);
    } else if (name.starts_with("raw-")) {
      fuzz::raw_one(bytes);
    } else {
      // A misnamed input would otherwise be passed over in silence and guard nothing.
      ADD_FAILURE() << "regression input of no known target";
    }
    ++replayed;
  }
  // Puts the count in the test report, where a run that replayed nothing can be noticed. Inputs of
  // no known target are included, and so are raw ones in a build where raw_one returns at once.
  RecordProperty("replayed", static_cast<int>(replayed));
}

// A generator in the form of a test, so that it can use the image fixtures; without the variable
// it writes nothing.
TEST(FuzzRegressions, WriteSeeds) {
  const char* out = std::getenv("LUMENO_WRITE_FUZZ_SEEDS");
  if (out == nullptr) GTEST_SKIP() << "set LUMENO_WRITE_FUZZ_SEEDS=DIR to write the seed corpora";
  const fs::path dir = out;
  for (const char* t : {"decode", "exif", "args", "icc", "raw"}) fs::create_directories(dir / t);
  const auto tmp = testing::temp_dir("seeds");
  // At 8 by 6 the largest values are 7 * 30 = 210 and 5 * 40 = 200, so no channel wraps. Column 0
  // is fully transparent and the rest partly, which gives the flattening on white both cases.
  const auto img = testing::make_image(8, 6, [](auto x, auto y) {
    return testing::Rgba{static_cast<std::uint8_t>(x * 30), static_cast<std::uint8_t>(y * 40), 90,
                         static_cast<std::uint8_t>(x == 0 ? 0 : 200)};
  });
  // decode_one takes byte 0 as an index into its extension list, so each seed is the image file
  // with that byte in front. The selectors below must follow that list: 0 jpg, 1 png, 2 gif, 3
  // webp, 4 tif, 5 heic.
  const auto seed = [&](const std::string& name, std::uint8_t selector, const fs::path& file) {
    auto bytes = testing::read_file(file);
    bytes.insert(bytes.begin(), selector);
    testing::write_file(dir / "decode" / name, bytes);
  };
  testing::JpegOptions jpeg;
  jpeg.exif = testing::exif_block(6);
  testing::write_jpeg(tmp / "a.jpg", img, jpeg);
  seed("jpeg-exif", 0, tmp / "a.jpg");
  // Cleared so that the second JPEG carries only the colour profile and each seed leads to one
  // feature.
  jpeg.exif.reset();
  jpeg.icc = testing::wide_gamut_profile();
  testing::write_jpeg(tmp / "b.jpg", img, jpeg);
  seed("jpeg-icc", 0, tmp / "b.jpg");
  testing::write_png(tmp / "a.png", img, PNG_COLOR_TYPE_RGBA,
                     {.exif = testing::exif_block(3, true)});
  seed("png-rgba-exif", 1, tmp / "a.png");
  testing::write_png(tmp / "b.png", img, PNG_COLOR_TYPE_GRAY, {.depth = 16});
  seed("png-grey16", 1, tmp / "b.png");
  testing::write_gif(tmp / "a.gif", img);
  seed("gif", 2, tmp / "a.gif");
  testing::write_webp(tmp / "a.webp", img, {.exif = testing::exif_block(8)});
  seed("webp-exif", 3, tmp / "a.webp");
  testing::write_tiff(tmp / "a.tif", img, {.orientation = 6});
  seed("tiff", 4, tmp / "a.tif");
  // Without an encoder the corpus simply has no HEIC seed; the others are still written.
  if (testing::heic_encoder_available()) {
    testing::write_heic(tmp / "a.heic", img, testing::exif_block(6));
    seed("heic", 5, tmp / "a.heic");
  }
  // Written straight to its place with no selector byte, because raw_one takes the whole input as
  // the file. The icc, exif and args seeds are whole inputs too.
  testing::write_dng(dir / "raw" / "dng", img);
  testing::write_file(dir / "icc" / "wide-gamut", testing::wide_gamut_profile());
  testing::write_file(dir / "icc" / "srgb",
                      testing::Bytes(image::srgb_profile().begin(), image::srgb_profile().end()));
  testing::write_file(dir / "exif" / "le", testing::exif_block(6));
  testing::write_file(dir / "exif" / "be-padded", testing::exif_block(8, true, 64));
  auto with_header = testing::exif_block(6);
  // The block with its six-byte "Exif" header in front; exif_one accepts a normalised block that
  // is six bytes shorter than its input.
  with_header.insert(with_header.begin(), {'E', 'x', 'i', 'f', 0, 0});
  testing::write_file(dir / "exif" / "header", with_header);
  testing::write_file(dir / "exif" / "date",
                      testing::exif_text_block(
                          {{0x9003, "2024:06:01 14:03:22"}, {0x9011, "+02:00"}, {0x9291, "25"}}));
  // All three are well-formed JSON, since args_one drops text that does not parse. "bad" fails
  // later, on a numeric path, a quality of 256 and a negative edge.
  const std::pair<const char*, const char*> args[] = {
      {"full",
       R"({"path":"/p/a.jpg","maxEdge":2160,"quality":90,"byteCeiling":500000,"fallbackEdges":[1440,1080]})"},
      {"pass", R"({"path":"a.heic","maxEdge":null,"quality":0,"fallbackEdges":[]})"},
      {"bad", R"({"path":1,"quality":256,"fallbackEdges":[-1]})"},
  };
  for (const auto& [name, text] : args) {
    // The length from strlen leaves out the closing zero byte, so the seed holds the JSON text
    // alone.
    testing::write_file(dir / "args" / name, testing::Bytes(text, text + std::strlen(text)));
  }
}

}  // namespace
}  // namespace lumeno::sync
