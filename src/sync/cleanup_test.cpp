// Tests of the transform-cache clean-up: only files inside the cache directory are deleted, however
// a path is spelled, and the count says how many went.
#include "sync/cleanup.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sync/test_support.hpp"

namespace lumeno::sync {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

class Cleanup : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(cache / "a-1-0.jpg");
    write_file(cache / "b-1-1.jpg");
    write_file(cache / "sub/c-1-2.jpg");
    write_file(outside / "photo.jpg");
    write_file(outside / "target.jpg");
  }
  std::uint64_t clean(const std::vector<std::string>& paths) {
    return cleanup_transforms(cache, paths);
  }
  static std::string s(const fs::path& p) { return p.string(); }

  TempDir dir;
  fs::path cache = dir / "com.quarndale.lumeno/upload-transforms";
  fs::path outside = dir / "Photos";
};

TEST_F(Cleanup, DeletesCacheCopiesAndLeavesSourcePhotos) {
  EXPECT_EQ(clean({s(cache / "a-1-0.jpg"), s(outside / "photo.jpg"), s(cache / "b-1-1.jpg")}), 2U);
  EXPECT_FALSE(fs::exists(cache / "a-1-0.jpg"));
  EXPECT_FALSE(fs::exists(cache / "b-1-1.jpg"));
  EXPECT_TRUE(fs::exists(outside / "photo.jpg"));
}

TEST_F(Cleanup, CountsOnlyWhatWasReallyDeleted) {
  const struct {
    const char* what;
    std::vector<std::string> paths;
    std::uint64_t count;
  } cases[] = {
      {"empty list", {}, 0},
      {"same path twice", {s(cache / "a-1-0.jpg"), s(cache / "a-1-0.jpg")}, 1},
      {"file that no longer exists", {s(cache / "gone.jpg")}, 0},
      {"the cache directory itself", {s(cache)}, 0},
      {"the cache directory with a trailing slash", {s(cache) + "/"}, 0},
      {"a file in a subfolder", {s(cache / "sub/c-1-2.jpg")}, 1},
      {"doubled and dotted separators", {s(cache) + "//./b-1-1.jpg"}, 1},
      {"different letter case in a folder",
       {s(dir / "com.quarndale.lumeno/Upload-Transforms/a-1-0.jpg")},
       0},
      {"relative spelling", {"upload-transforms/a-1-0.jpg"}, 0},
  };
  for (const auto& c : cases) {
    SetUp();
    EXPECT_EQ(clean(c.paths), c.count) << c.what;
  }
  EXPECT_TRUE(fs::is_directory(cache));
}

TEST_F(Cleanup, NeverDeletesOutsideTheCacheDirectory) {
  fs::create_symlink(outside / "target.jpg", cache / "link-1-3.jpg");
  fs::create_directory_symlink(outside, cache / "linkdir");

  // ".." after the prefix points out of the directory: refused.
  EXPECT_EQ(clean({s(cache) + "/../../Photos/photo.jpg"}), 0U);
  EXPECT_EQ(clean({s(cache) + "/sub/../a-1-0.jpg"}), 0U) << "refused even when it stays inside";
  // A folder link inside the cache that leads out: nothing beneath it is touched.
  EXPECT_EQ(clean({s(cache / "linkdir/photo.jpg")}), 0U);
  EXPECT_TRUE(fs::exists(outside / "photo.jpg"));
  EXPECT_TRUE(fs::exists(cache / "a-1-0.jpg"));

  // A file link inside the cache is removed as a link; its target outside stays.
  EXPECT_EQ(clean({s(cache / "link-1-3.jpg")}), 1U);
  EXPECT_FALSE(fs::is_symlink(cache / "link-1-3.jpg"));
  EXPECT_TRUE(fs::exists(outside / "target.jpg"));
}

TEST_F(Cleanup, CacheReachedThroughALinkedParentStillCleans) {
  // ~/.cache may itself be a link to another disk.
  fs::create_directory_symlink(dir / "com.quarndale.lumeno", dir / "cache-link");
  const auto linked = dir / "cache-link/upload-transforms";
  EXPECT_EQ(cleanup_transforms(linked, {s(linked / "a-1-0.jpg"), s(cache / "b-1-1.jpg")}), 1U)
      << "the prefix test is on the path as spelled";
  EXPECT_FALSE(fs::exists(cache / "a-1-0.jpg"));
}

TEST_F(Cleanup, MissingCacheDirectoryDeletesNothing) {
  const auto absent = dir / "absent/upload-transforms";
  EXPECT_EQ(cleanup_transforms(absent, {s(absent / "x.jpg"), s(outside / "photo.jpg")}), 0U);
  EXPECT_TRUE(fs::exists(outside / "photo.jpg"));
}

}  // namespace
}  // namespace lumeno::sync
