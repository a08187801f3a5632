// Tests of what a watched folder offers for each file: a table of names beside the files on disk,
// and the MIME type, conversion or skip reason each gets.
#include "watch/watched_offer.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "image/format.hpp"
#include "sync/records.hpp"
#include "watch/watcher.hpp"

namespace lumeno::watch {
namespace {

namespace fs = std::filesystem;

struct Case {
  const char* name;
  FileKind kind;
  const char* offered;  // "mime" or "mime, converted", or the skip reason
};

std::string render(const WatchedOffer& offer) {
  if (offer.skipped != nullptr) return offer.skipped;
  return std::string(offer.mime_type.value_or("?")) + (offer.needs_conversion ? ", converted" : "");
}

TEST(WatchedOffer, PhotosGoUpRawAndTiffAsCopiesAndARawBesideItsJpegIsLeftOut) {
  if (!image::kRawBuild) GTEST_SKIP() << "a build without RAW conversion skips RAW and TIFF";
  const auto folder = fs::temp_directory_path() / ("lumeno-offer-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const char* name : {"IMG_0001.JPG", "IMG_0001.CR2", "IMG_0002.NEF", "scan.tif"})
    std::ofstream(folder / name) << "x";
  const Case cases[] = {
      {"IMG_0001.JPG", FileKind::kPhoto, "image/jpeg"},
      {"IMG_0001.CR2", FileKind::kRawOrTiff, sync::kReasonRawTwin},
      {"IMG_0002.NEF", FileKind::kRawOrTiff, "image/x-raw, converted"},
      {"scan.tif", FileKind::kRawOrTiff, "image/tiff, converted"},
      {"notes.txt", FileKind::kOther, kReasonNotAPhoto},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render(watched_offer((folder / c.name).string(), c.kind)), c.offered) << c.name;
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace lumeno::watch
