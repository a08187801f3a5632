// The start-up sweep of the transform cache: old copies go; a copy written since, other names,
// links (and what they point to) and folders stay.
#include "sync/cache_sweep.hpp"

#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include "sync/test_support.hpp"

namespace lumeno::sync {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// Sets the modification time, which is what the sweep compares, so no test has to wait for a file
// to grow old. A failed ASSERT here leaves only this helper; the calling test runs on.
void age(const fs::path& path, std::time_t mtime) {
  const utimbuf times{mtime, mtime};
  ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

TEST(CacheSweep, DeletesOnlyOldCopiesByTheirNames) {
  TempDir dir;
  const fs::path cache = dir / "upload-transforms";
  const std::time_t start = 1'700'000'000;
  // The name is split from the right: "a-b-c-1-2f.jpg" gives counter 2f, time 1 and stem "a-b-c",
  // so dashes in the stem do no harm. "x-zz-1.jpg" stays because zz is not hex.
  for (const char* name : {"IMG_0001-18f7bafcf4aac76a-0.jpg", "a-b-c-1-2f.jpg", "new-1-0.jpg",
                           "notes.txt", "photo.jpg", "x-zz-1.jpg"}) {
    write_file(cache / name);
    age(cache / name, start - 60);
  }
  age(cache / "new-1-0.jpg", start + 1);
  write_file(dir / "outside.jpg");
  age(dir / "outside.jpg", start - 60);
  // The link's name fits the pattern and its target is an old regular file, so a sweep that
  // followed links would count it as stale.
  fs::create_symlink(dir / "outside.jpg", cache / "link-1-0.jpg");
  fs::create_directories(cache / "sub-1-0.jpg");
  // The sweep does not descend, so this old copy stays although its name and age both fit.
  write_file(cache / "deeper/old-1-0.jpg");
  age(cache / "deeper/old-1-0.jpg", start - 60);

  EXPECT_EQ(sweep_stale_transforms(cache, start), 2U);
  EXPECT_FALSE(fs::exists(cache / "IMG_0001-18f7bafcf4aac76a-0.jpg"));
  EXPECT_FALSE(fs::exists(cache / "a-b-c-1-2f.jpg"));
  for (const char* kept : {"new-1-0.jpg", "notes.txt", "photo.jpg", "x-zz-1.jpg", "sub-1-0.jpg",
                           "deeper/old-1-0.jpg"}) {
    EXPECT_TRUE(fs::exists(cache / kept)) << kept;
  }
  EXPECT_TRUE(fs::is_symlink(cache / "link-1-0.jpg"));
  EXPECT_TRUE(fs::exists(dir / "outside.jpg"));
  EXPECT_EQ(sweep_stale_transforms(dir / "missing", start), 0U);
}

}  // namespace
}  // namespace lumeno::sync
