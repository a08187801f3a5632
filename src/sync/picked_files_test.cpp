// Tests of the file inspection: one reason per rejected path, input order kept, paths as given.
#include "sync/picked_files.hpp"

#include "image/format.hpp"

#include <string>
#include <vector>

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sync/candidate.hpp"
#include "sync/test_support.hpp"

namespace lumeno::sync {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::TempDir;
using testing::write_file;

// The tests lay out small trees in a TempDir, hand the paths to inspect_files and check which list
// they land in and in what order. The files hold a few bytes of text at most, because extension
// and file status decide the outcome here, not image content. Where RAW or TIFF conversion changes
// the result, the expectations branch on image::kRawBuild or the test is skipped. The last test
// calls build_candidate directly, to pin down the refusals that inspect_files turns into a skip
// reason.
TEST(InspectFiles, EachPathEndsInFilesOrWithItsReason) {
  TempDir dir;
  write_file(dir / "IMG_1.JPG", "jpeg");
  write_file(dir / "IMG_2.HEIF", "heif");
  write_file(dir / ".DS_Store");
  write_file(dir / "scan.tiff");
  write_file(dir / "notes.txt");
  fs::create_directory(dir / "folder.jpg");
  fs::create_symlink(dir / "IMG_1.JPG", dir / "link.jpg");
  // A FIFO passes the folder check and its .png extension classes it as a photo, so the refusal
  // comes from build_candidate; that is why its reason differs from the folder's.
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);

  // Accepted and rejected paths are interleaved on purpose: each result list must keep this
  // relative order.
  const std::vector<std::string> paths = {
      (dir / "IMG_1.JPG").string(),  (dir / "folder.jpg").string(), (dir / "missing.jpg").string(),
      (dir / ".DS_Store").string(),  (dir / "scan.tiff").string(),  (dir / "notes.txt").string(),
      (dir / "IMG_2.HEIF").string(), (dir / "link.jpg").string(),   (dir / "pipe.png").string(),
  };
  const auto list = inspect_files(paths);

  std::vector<std::string> files;
  for (const auto& f : list.files) files.push_back(f.rel_path + " " + f.mime_type);
  // A link is followed: the picked link to a photo is a photo.
  // A RAW build offers TIFF as a file to convert; any other build names it as skipped.
  std::vector<std::string> skipped;
  for (const auto& s : list.skipped) skipped.push_back(s.name + ": " + s.reason);
  if (image::kRawBuild) {
    EXPECT_THAT(files, ElementsAre("IMG_1.JPG image/jpeg", "scan.tiff image/tiff",
                                   "IMG_2.HEIF image/heic", "link.jpg image/jpeg"));
    EXPECT_TRUE(list.files[1].needs_conversion);
    EXPECT_THAT(skipped,
                ElementsAre("folder.jpg: not a file", "missing.jpg: not a file",
                            ".DS_Store: not a supported image", "notes.txt: not a supported image",
                            "pipe.png: could not read this file"));
  } else {
    EXPECT_THAT(
        files, ElementsAre("IMG_1.JPG image/jpeg", "IMG_2.HEIF image/heic", "link.jpg image/jpeg"));
    EXPECT_THAT(skipped, ElementsAre("folder.jpg: not a file", "missing.jpg: not a file",
                                     ".DS_Store: not a supported image",
                                     "scan.tiff: RAW/TIFF conversion is not in this build",
                                     "notes.txt: not a supported image",
                                     "pipe.png: could not read this file"));
  }
  // Index 0 is IMG_1.JPG in both builds, so these checks stand outside the branch.
  EXPECT_FALSE(list.files[0].needs_conversion);
  EXPECT_EQ(list.ignored, 0U);
  EXPECT_EQ(list.files[0].abs_path, paths[0]);
  EXPECT_EQ(list.files[0].name, "IMG_1.JPG");
  // The size is that of the four bytes "jpeg" written above.
  EXPECT_EQ(list.files[0].size_bytes, 4U);
}

TEST(InspectFiles, RawAndJpegTwinsPickedTogetherGoUpOnce) {
  if (!image::kRawBuild) GTEST_SKIP() << "without RAW conversion there is no pair to choose from";
  TempDir dir;
  write_file(dir / "IMG_1.CR2", "raw");
  write_file(dir / "IMG_1.JPG", "jpeg");
  write_file(dir / "IMG_2.NEF", "raw");
  const std::vector<std::string> paths = {
      (dir / "IMG_1.CR2").string(), (dir / "IMG_1.JPG").string(), (dir / "IMG_2.NEF").string(),
      (dir / "IMG_2.JPG").string()};  // not there
  // Files come first, then skipped entries, so IMG_1.CR2 appears after IMG_2.NEF below although it
  // was picked first.
  const auto joined = [](const CandidateList& list) {
    std::vector<std::string> out;
    for (const auto& f : list.files) out.push_back(f.name);
    for (const auto& s : list.skipped) out.push_back(s.name + ": " + s.reason);
    return out;
  };
  EXPECT_THAT(joined(inspect_files(paths)),
              ElementsAre("IMG_1.JPG", "IMG_2.NEF",
                          "IMG_1.CR2: its JPEG of the same name is uploaded instead",
                          "IMG_2.JPG: not a file"));
  // Preferring RAW swaps the outcome for IMG_1 only. IMG_2.JPG does not exist, so it never enters
  // the twin table and IMG_2.NEF goes up under either setting.
  EXPECT_THAT(
      joined(inspect_files(paths, true)),
      ElementsAre("IMG_1.CR2", "IMG_2.NEF",
                  "IMG_1.JPG: its RAW file of the same name is uploaded instead (Prefer RAW)",
                  "IMG_2.JPG: not a file"));
}

TEST(InspectFiles, PathsStayAsGivenAndDuplicatesStay) {
  TempDir dir;
  write_file(dir / "a/p.png");
  // The doubled slash and the "." component would both vanish if the path were normalised.
  const std::string spelled = dir.str() + "//a/./p.png";
  const auto list = inspect_files({spelled, spelled});
  ASSERT_EQ(list.files.size(), 2U);
  EXPECT_EQ(list.files[0].abs_path, spelled);
  EXPECT_EQ(list.files[0].rel_path, "p.png");
  // Comparing the JSON covers all seven fields of the two records at once.
  EXPECT_EQ(to_json(list.files[0]), to_json(list.files[1]));

  // A relative path is neither canonicalised nor made absolute.
  const auto cwd = fs::current_path();
  fs::current_path(dir.path());
  const auto relative = inspect_files({"a/p.png"});
  // The working directory belongs to the whole process, so it is restored before the assertions: a
  // failing ASSERT returns at once and would leave later tests inside the temporary folder.
  fs::current_path(cwd);
  ASSERT_EQ(relative.files.size(), 1U);
  EXPECT_EQ(relative.files[0].abs_path, "a/p.png");
}

TEST(InspectFiles, EmptyListGivesEmptyResult) {
  const auto list = inspect_files({});
  EXPECT_THAT(list.files, IsEmpty());
  EXPECT_THAT(list.skipped, IsEmpty());
  EXPECT_EQ(list.ignored, 0U);
}

TEST(BuildCandidate, RefusesNonPhotosFoldersAndMissingFiles) {
  TempDir dir;
  write_file(dir / "x.txt");
  fs::create_directory(dir / "d.png");
  // No earlier check protects these calls: build_candidate itself must turn down a wrong
  // extension, a folder with a photo's name and a missing file.
  EXPECT_FALSE(build_candidate((dir / "x.txt").string(), "x.txt"));
  EXPECT_FALSE(build_candidate((dir / "d.png").string(), "d.png"));
  EXPECT_FALSE(build_candidate((dir / "gone.gif").string(), "gone.gif"));
  write_file(dir / "y.GIF");
  // The upper-case extension still maps to image/gif, and the second argument becomes rel_path
  // unchanged, folder part included.
  const auto made = build_candidate((dir / "y.GIF").string(), "rel/y.GIF");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->rel_path, "rel/y.GIF");
  EXPECT_EQ(made->mime_type, "image/gif");
}

}  // namespace
}  // namespace lumeno::sync
