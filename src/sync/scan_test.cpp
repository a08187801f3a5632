// Tests of the folder scan on real trees in a temporary folder: what lands in files, skipped and
// ignored, the byte-order sort, pruning, links, and the two failure texts.
#include "sync/scan.hpp"

#include "image/format.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bridge/json_text.hpp"
#include "sync/test_support.hpp"

namespace lumeno::sync {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using testing::TempDir;
using testing::write_file;

// Keeps the list's own order, so an ElementsAre on the result checks the sort as well as the
// names.
std::vector<std::string> rel_paths(const CandidateList& list) {
  std::vector<std::string> out;
  for (const auto& f : list.files) out.push_back(f.rel_path);
  return out;
}

// Joins name and reason so one matcher checks both. The order is that of the walk, which the file
// system decides, so a test expecting several entries sorts them first.
std::vector<std::string> skipped_names(const CandidateList& list) {
  std::vector<std::string> out;
  for (const auto& s : list.skipped) out.push_back(s.name + ": " + s.reason);
  return out;
}

// An ASSERT cannot be used in a function that returns a value, so a failed scan is recorded here
// and the test goes on with an empty list. result.error() is evaluated only on failure, when there
// is an error to read.
CandidateList scan_ok(const fs::path& root) {
  auto result = scan_folder(root.string());
  EXPECT_TRUE(result.has_value()) << result.error();
  return result ? std::move(*result) : CandidateList{};
}

TEST(ScanFolder, SortsPhotosSkipsRawCountsOthersAndDropsJunk) {
  TempDir dir;
  for (const auto* name : {"a.JPG", "b.png", "c.HEIF", "d.cr2", "e.txt", ".hidden.jpg", "Thumbs.db",
                           "f.jpg.crdownload"}) {
    write_file(dir / name, "data");
  }
  const auto list = scan_ok(dir.path());

  std::vector<std::string> mimes;
  for (const auto& f : list.files) mimes.push_back(f.mime_type);
  // d.cr2 is the one name whose place depends on the build: a file to convert with RAW support, a
  // skipped entry with a reason without it.
  if (image::kRawBuild) {
    EXPECT_THAT(rel_paths(list), ElementsAre("a.JPG", "b.png", "c.HEIF", "d.cr2"));
    EXPECT_THAT(mimes, ElementsAre("image/jpeg", "image/png", "image/heic", "image/x-raw"));
    EXPECT_TRUE(list.files[3].needs_conversion);
    EXPECT_THAT(skipped_names(list), IsEmpty());
  } else {
    EXPECT_THAT(rel_paths(list), ElementsAre("a.JPG", "b.png", "c.HEIF"));
    EXPECT_THAT(mimes, ElementsAre("image/jpeg", "image/png", "image/heic"));
    EXPECT_THAT(skipped_names(list),
                ElementsAre("d.cr2: RAW/TIFF conversion is not in this build"));
  }
  // Only e.txt is counted. The hidden file, Thumbs.db and the unfinished download are dropped
  // without a trace, so a count of 4 would mean that junk had become "ignored".
  EXPECT_EQ(list.ignored, 1U);

  // The temporary folder may itself be reached through a link, and the scan reports paths under
  // the resolved root, so the expected path is resolved too.
  const auto canonical = fs::canonical(dir.path()).string();
  const auto& a = list.files[0];
  EXPECT_EQ(a.abs_path, canonical + "/a.JPG");
  EXPECT_EQ(a.name, "a.JPG");
  EXPECT_EQ(a.size_bytes, 4U);
  EXPECT_FALSE(a.needs_conversion);
  EXPECT_FALSE(list.files[2].needs_conversion);  // HEIC too
}

TEST(ScanFolder, RecordCarriesMetadataAndJsonKeyOrder) {
  TempDir dir;
  write_file(dir / "sub/p.jpeg", "12345");
  // 2001-09-09T01:46:40.987654321Z: milliseconds are truncated, not rounded.
  const timespec times[2] = {{1'000'000'000, 987'654'321}, {1'000'000'000, 987'654'321}};
  // Sets access and modification time alike. 1,000,000,000 s and 987,654,321 ns must come out as
  // 1,000,000,000,987 ms; rounding would give 988 at the end.
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "sub/p.jpeg").c_str(), times, 0), 0);
  write_file(dir / "old.png");
  const timespec before_epoch[2] = {{-5, 0}, {-5, 0}};
  // Five seconds before the epoch: the scan reports such a time as 0, not as -5000.
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "old.png").c_str(), before_epoch, 0), 0);

  auto list = scan_ok(dir.path());
  ASSERT_EQ(list.files.size(), 2U);
  EXPECT_EQ(list.files[0].rel_path, "old.png");
  EXPECT_EQ(list.files[0].mtime_ms, 0);
  EXPECT_EQ(list.files[1].rel_path, "sub/p.jpeg");
  EXPECT_EQ(list.files[1].mtime_ms, 1'000'000'000'987);

  // The command's answer is written while walking; it must say the same.
  const auto json = scan_folder_json(dir.str());
  ASSERT_TRUE(json) << json.error();
  const auto canonical = fs::canonical(dir.path()).string();
  // Comparing the whole text pins key order, number format and the lack of spaces, which a
  // comparison of parsed values would miss. old.png has size 1 because write_file puts a single
  // "x" in it by default.
  EXPECT_EQ(
      bridge::to_json_text(*json),
      R"({"files":[{"absPath":")" + canonical +
          R"(/old.png","name":"old.png","relPath":"old.png","sizeBytes":1,"mtimeMs":0,"mimeType":"image/png","needsConversion":false},)" +
          R"({"absPath":")" + canonical +
          R"(/sub/p.jpeg","name":"p.jpeg","relPath":"sub/p.jpeg","sizeBytes":5,"mtimeMs":1000000000987,"mimeType":"image/jpeg","needsConversion":false}],"skipped":[],"ignored":0})");
}

TEST(ScanFolder, SortsByUtf8BytesNotByCaseOrSeparator) {
  TempDir dir;
  // Folders whose names share a prefix with files: '-' < '.' < '/' < '0' decides across levels.
  for (const auto* rel : {"holiday/IMG_1.jpg", "Holiday/IMG_2.jpg", "a/b.jpg", "a/b/c.jpg", "a.jpg",
                          "a-b/x.jpg", "a0.jpg", "é.jpg", "z.jpg"}) {
    write_file(dir / rel);
  }
  // After the shared "a" the next byte decides: '-' 0x2D, '.' 0x2E, '/' 0x2F, '0' 0x30. Comparing
  // bare folder names while walking would put "a" before "a-b", yet a-b/x.jpg must precede
  // a/b.jpg. Capital 'H' (0x48) comes before 'a' (0x61), and the first byte of é (0xC3) after 'z'
  // (0x7A), which holds only if bytes are compared as unsigned.
  EXPECT_THAT(rel_paths(scan_ok(dir.path())),
              ElementsAre("Holiday/IMG_2.jpg", "a-b/x.jpg", "a.jpg", "a/b.jpg", "a/b/c.jpg",
                          "a0.jpg", "holiday/IMG_1.jpg", "z.jpg", "é.jpg"));
}

TEST(ScanFolder, RawAndTiffAreSkippedAndNamesWithoutExtensionAreIgnored) {
  TempDir dir;
  for (const auto* name :
       {"photo.tif", "photo.TIFF", "noextension", "archive.", "x.DNG", "y.pef", "z.IIQ"}) {
    write_file(dir / name);
  }
  const auto list = scan_ok(dir.path());
  auto skipped = skipped_names(list);
  std::sort(skipped.begin(), skipped.end());  // walk order is the file system's
  if (image::kRawBuild) {
    // Offered as files to convert, with the type each one is.
    std::vector<std::string> files;
    for (const auto& f : list.files) {
      EXPECT_TRUE(f.needs_conversion) << f.rel_path;
      files.push_back(f.rel_path + " " + f.mime_type);
    }
    // No sort is needed here, as files arrive in byte order: 'T' (0x54) puts photo.TIFF before
    // photo.tif. TIFF and DNG report types of their own, while the other two share image/x-raw.
    EXPECT_THAT(files,
                ElementsAre("photo.TIFF image/tiff", "photo.tif image/tiff",
                            "x.DNG image/x-adobe-dng", "y.pef image/x-raw", "z.IIQ image/x-raw"));
    EXPECT_THAT(skipped, IsEmpty());
  } else {
    EXPECT_THAT(list.files, IsEmpty());
    EXPECT_THAT(skipped, ElementsAre("photo.TIFF: RAW/TIFF conversion is not in this build",
                                     "photo.tif: RAW/TIFF conversion is not in this build",
                                     "x.DNG: RAW/TIFF conversion is not in this build",
                                     "y.pef: RAW/TIFF conversion is not in this build",
                                     "z.IIQ: RAW/TIFF conversion is not in this build"));
  }
  // These are "noextension" and "archive."; a trailing dot with nothing after it does not make a
  // photo type.
  EXPECT_EQ(list.ignored, 2U);
}

// A camera writing RAW + JPEG leaves pairs; each photo is offered once, the JPEG unless the user
// prefers RAW. TIFF files and lone files are not paired.
TEST(ScanFolder, RawAndJpegTwinsAreOfferedOnce) {
  if (!image::kRawBuild) GTEST_SKIP() << "without RAW conversion there is no pair to choose from";
  TempDir dir;
  // Two pairs are among these: IMG_1, and img_4 with IMG_4, which shows that the stems match
  // regardless of case and that .jpeg counts like .jpg. scan.tif and scan.jpg share a stem but
  // both stay.
  for (const auto* name : {"IMG_1.CR2", "IMG_1.JPG", "IMG_2.nef", "IMG_3.jpg", "img_4.dng",
                           "IMG_4.jpeg", "scan.tif", "scan.jpg"}) {
    write_file(dir / name, "data");
  }
  write_file(dir / "sub" / "IMG_2.jpg", "data");  // another folder: no twin of IMG_2.nef
  // Nine files are written; each row expects seven offered and two skipped. Switching prefer_raw
  // swaps the members of the two pairs and leaves the other five files alone.
  const struct {
    bool prefer_raw;
    std::vector<std::string> files, skipped;
  } cases[] = {
      {false,
       {"IMG_1.JPG", "IMG_2.nef", "IMG_3.jpg", "IMG_4.jpeg", "scan.jpg", "scan.tif",
        "sub/IMG_2.jpg"},
       {"IMG_1.CR2: its JPEG of the same name is uploaded instead",
        "img_4.dng: its JPEG of the same name is uploaded instead"}},
      {true,
       {"IMG_1.CR2", "IMG_2.nef", "IMG_3.jpg", "img_4.dng", "scan.jpg", "scan.tif",
        "sub/IMG_2.jpg"},
       {"IMG_1.JPG: its RAW file of the same name is uploaded instead (Prefer RAW)",
        "IMG_4.jpeg: its RAW file of the same name is uploaded instead (Prefer RAW)"}},
  };
  for (const auto& c : cases) {
    auto list = scan_folder(dir.path().string(), c.prefer_raw);
    ASSERT_TRUE(list) << list.error();
    EXPECT_EQ(rel_paths(*list), c.files) << c.prefer_raw;
    auto skipped = skipped_names(*list);
    // The expected lists are in byte order, so "IMG_1..." stands before "img_4..." in the first
    // row.
    std::sort(skipped.begin(), skipped.end());
    EXPECT_EQ(skipped, c.skipped) << c.prefer_raw;
  }
}

TEST(ScanFolder, HiddenFoldersArePrunedButADottedRootIsScanned) {
  TempDir dir;
  // The root's own name starts with a dot: the hidden rule applies to entries below the root, not
  // to the folder the user picked.
  const auto root = dir / ".photos";
  write_file(root / "keep.jpg");
  write_file(root / ".git/objects/x.jpg");
  write_file(root / ".git/readme.txt");
  write_file(root / ".thumbnails/t.png");
  write_file(root / "sub/.cache.d/y.txt");
  const auto list = scan_ok(root);
  EXPECT_THAT(rel_paths(list), ElementsAre("keep.jpg"));
  // readme.txt and y.txt lie in hidden folders. A zero shows that those folders were not entered
  // at all, rather than entered with their photos filtered out.
  EXPECT_EQ(list.ignored, 0U);
}

TEST(ScanFolder, LinksAreNeitherFollowedNorCounted) {
  TempDir dir;
  const auto root = dir / "root";
  write_file(root / "real.jpg");
  write_file(dir / "outside/o.jpg");
  write_file(dir / "outside/o.txt");
  fs::create_directory_symlink(dir / "outside", root / "linkdir");
  fs::create_symlink(dir / "outside/o.jpg", root / "link.jpg");
  fs::create_symlink(dir / "outside/o.txt", root / "link.txt");
  // The target does not exist, so a scan that tried to follow this link would meet an error
  // instead of passing over it.
  fs::create_symlink(dir / "nowhere", root / "dangling.jpg");
  const auto list = scan_ok(root);
  EXPECT_THAT(rel_paths(list), ElementsAre("real.jpg"));
  EXPECT_THAT(list.skipped, IsEmpty());
  // Counting link.txt, or entering linkdir and finding o.txt, would make this 1 or more.
  EXPECT_EQ(list.ignored, 0U);
}

TEST(ScanFolder, RootGivenThroughALinkIsCanonicalised) {
  TempDir dir;
  write_file(dir / "real/p.jpg");
  fs::create_directory_symlink(dir / "real", dir / "alias");
  // The path goes through the link twice with a ".." between; the expected result contains neither
  // "alias" nor "..".
  const auto list = scan_ok(dir / "alias/../alias");
  ASSERT_EQ(list.files.size(), 1U);
  EXPECT_EQ(list.files[0].abs_path, fs::canonical(dir / "real").string() + "/p.jpg");
}

TEST(ScanFolder, RootThatIsAFileYieldsThatFileWithEmptyRelPath) {
  TempDir dir;
  write_file(dir / "one.webp", "abc");
  write_file(dir / "one.txt");
  const auto list = scan_ok(dir / "one.webp");
  ASSERT_EQ(list.files.size(), 1U);
  // Nothing lies below a root that is itself the file, so the relative path is empty and only the
  // name identifies it.
  EXPECT_EQ(list.files[0].rel_path, "");
  EXPECT_EQ(list.files[0].name, "one.webp");
  EXPECT_EQ(list.files[0].mime_type, "image/webp");

  const auto other = scan_ok(dir / "one.txt");
  EXPECT_THAT(other.files, IsEmpty());
  EXPECT_EQ(other.ignored, 1U);
}

TEST(ScanFolder, EmptyFolderYieldsEmptyLists) {
  TempDir dir;
  const auto list = scan_ok(dir.path());
  EXPECT_THAT(list.files, IsEmpty());
  EXPECT_THAT(list.skipped, IsEmpty());
  EXPECT_EQ(list.ignored, 0U);
}

TEST(ScanFolder, NamesThatAreNotUtf8BecomeReplacementCharacters) {
  TempDir dir;
  write_file(dir / "bad\xFF.jpg");
  // 0xC3 announces a two-byte character, but the name ends there, so this lone byte becomes one
  // U+FFFD, as the 0xFF above does.
  write_file(dir / "\xC3/x.png");
  const auto list = scan_ok(dir.path());
  ASSERT_EQ(list.files.size(), 2U);
  EXPECT_EQ(list.files[0].rel_path, "bad\xEF\xBF\xBD.jpg");
  EXPECT_EQ(list.files[1].rel_path, "\xEF\xBF\xBD/x.png");
  // The absolute path is converted as well, so it no longer spells the bytes on disk.
  EXPECT_THAT(list.files[1].abs_path, ::testing::EndsWith("/\xEF\xBF\xBD/x.png"));
}

TEST(ScanFolder, DeepTreesBeyondTheHeldDescriptorsStillScan) {
  TempDir dir;
  fs::path deep = dir.path();
  std::string rel;
  // 300 levels add 600 bytes to the path, deep enough to outrun the directories a walk may hold
  // open, yet short enough for write_file to open the file by its full path.
  for (int i = 0; i < 300; ++i) {
    deep /= "d";
    rel += "d/";
  }
  write_file(deep / "deep.jpg");
  write_file(deep / "deep.nef");
  const auto list = scan_ok(dir.path());
  EXPECT_THAT(rel_paths(list), ElementsAre(rel + "deep.jpg"));
  if (image::kRawBuild) {  // the two are twins
    EXPECT_THAT(skipped_names(list),
                ElementsAre("deep.nef: its JPEG of the same name is uploaded instead"));
  } else {
    EXPECT_THAT(skipped_names(list),
                ElementsAre("deep.nef: RAW/TIFF conversion is not in this build"));
  }
}

TEST(ScanFolder, MissingRootFailsWithCannotRead) {
  TempDir dir;
  const auto missing = (dir / "missing").string();
  const auto result = scan_folder(missing);
  ASSERT_FALSE(result.has_value());
  // The message repeats the root as the caller gave it, followed by the system's text for the
  // error.
  EXPECT_EQ(result.error(), "cannot read " + missing + ": No such file or directory");
}

// Runs the scan as an unprivileged user when the test runs as root, who reads every folder.
std::string scan_error_unprivileged(const std::string& root) {
  // An ordinary user is already bound by the folder permissions, so the scan can run in this
  // process.
  if (::geteuid() != 0) {
    auto result = scan_folder(root);
    return result ? "ok" : result.error();
  }
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  // Dropping root cannot be undone, so it happens in a child; the later tests keep their rights.
  // The pipe is made first so that both processes share it.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    std::string text = "setuid failed";
    // The group goes first: once the user is changed, the process may no longer change its group.
    if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
      auto result = scan_folder(root);
      text = result ? "ok" : result.error();
    }
    // The child then leaves through _exit. Returning would run the rest of the test and TempDir's
    // destructor a second time, removing the folder under the parent.
    [[maybe_unused]] auto n = ::write(fds[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[512];
  ssize_t n = 0;
  // Ends when the last write end is closed. The parent has to close its own copy beforehand, or
  // this read would wait forever.
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return text;
}

TEST(ScanFolder, UnreadableSubfolderFailsTheWholeScan) {
  TempDir dir;
  write_file(dir / "ok.jpg");
  write_file(dir / "locked/inner.jpg");
  fs::permissions(dir.path(), fs::perms::all);  // the unprivileged scanner must reach the root
  fs::permissions(dir / "ok.jpg", fs::perms::all);
  // Comes after inner.jpg is written, since nothing can be created in the folder afterwards.
  // TempDir's destructor restores the permissions before removing the tree.
  fs::permissions(dir / "locked", fs::perms::none);
  const auto error = scan_error_unprivileged(dir.str());
  // The root itself can be read, so this is the walk's error and not "cannot read". One locked
  // folder costs the whole answer, although ok.jpg was readable.
  EXPECT_THAT(error, StartsWith("scan error: "));
  EXPECT_THAT(error, ::testing::HasSubstr("locked"));
  EXPECT_THAT(error, ::testing::HasSubstr("Permission denied"));
}

}  // namespace
}  // namespace lumeno::sync
