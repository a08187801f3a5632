// Tests of the folder watcher on real folders under the kernel's inotify: what a start hands over
// and reports, files written slowly, sub-folders made later, a folder that goes away and comes
// back, folders beyond the watch limit, and the kernel's overflow signal.
#include "watch/watcher.hpp"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "image/format.hpp"
#include "sync/test_support.hpp"
#include "watch/inotify.hpp"

namespace lumeno::watch {
namespace {

using namespace std::chrono_literals;
using sync::testing::TempDir;
using sync::testing::write_file;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

class Watching : public ::testing::Test {
 protected:
  Watching() {
    std::filesystem::create_directories(folder);
    store = SyncStore::open(dir / "data" / "sync.db").value();
    options.settle = 150ms;
    options.tick = 40ms;
    options.missing_retry = 100ms;
  }

  void start() {
    watcher = Watcher::start(
                  *store, options, [](std::size_t) {}, [](const std::string&) {})
                  .value();
    rule =
        store->add_rule({0, "acct", folder.string(), "album-1", "Harbour", "edge_2160", 0}).value();
    watcher->watch({rule}, true);
  }

  // Everything handed over within `wait`, as relative paths with their sizes.
  std::vector<std::string> taken(std::chrono::milliseconds wait, std::size_t at_least = 1) {
    std::vector<std::string> out;
    const auto until = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < until) {
      for (const auto& batch : watcher->take()) {
        EXPECT_EQ(batch.rule_id, rule.id);
        EXPECT_EQ(batch.album_id, "album-1");
        EXPECT_EQ(batch.tier, "edge_2160");
        for (const auto& file : batch.files) {
          out.push_back(file.rel_path + ":" + std::to_string(file.size_bytes));
        }
      }
      if (out.size() >= at_least) break;
      std::this_thread::sleep_for(20ms);
    }
    return out;
  }

  std::vector<std::string> report_rows() {
    std::vector<std::string> rows;
    const auto report = store->report(rule.id, 100).value();
    for (const auto& row : report.rows) {
      rows.push_back(row.rel_path + ":" + row.outcome + ":" + row.reason);
    }
    return rows;
  }

  // The first status of the rule that satisfies `done`, within 3 s.
  template <typename Done>
  Watcher::RuleStatus status_when(Done done) {
    const auto until = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < until) {
      const auto status = watcher->status();
      if (!status.empty() && done(status[0])) return status[0];
      std::this_thread::sleep_for(20ms);
    }
    const auto status = watcher->status();
    return status.empty() ? Watcher::RuleStatus{} : status[0];
  }

  TempDir dir;
  std::filesystem::path folder = dir / "Card";
  Watcher::Options options;
  std::unique_ptr<SyncStore> store;
  std::unique_ptr<Watcher> watcher;
  WatchRule rule;
};

TEST_F(Watching, AStartHandsOverNewPhotosReportsTheRestAndLeavesUploadedOnesAlone) {
  write_file(folder / "a.jpg", "aaaa");
  write_file(folder / "day 2" / "b.png", "bb");
  write_file(folder / "notes.txt", "shot list");
  write_file(folder / "RAW_1.CR2", "raw");
  write_file(folder / ".thumbnails" / "c.jpg", "hidden");
  write_file(folder / "known.jpg", "known photo");
  // known.jpg went up earlier: the ledger has it with its size, time and inode.
  JournalItem known;
  known.id = "1:known";
  known.album_id = "album-1";
  known.state = "done";
  known.abs_path = (folder / "known.jpg").string();
  known.rel_path = "known.jpg";
  known.size_bytes = 11;
  struct stat metadata {};
  ::stat(known.abs_path.c_str(), &metadata);
  known.mtime_ms = metadata.st_mtim.tv_sec * 1000 + metadata.st_mtim.tv_nsec / 1000000;
  known.candidate = bridge::Json::object();
  ASSERT_TRUE(store->save_items("acct", {known}, {}));

  start();
  if (image::kRawBuild) {
    // A RAW photo with no JPEG beside it goes up as a copy, like any photo.
    EXPECT_THAT(taken(3s, 3), UnorderedElementsAre("a.jpg:4", "day 2/b.png:2", "RAW_1.CR2:3"));
    EXPECT_THAT(report_rows(),
                ElementsAre("notes.txt:skipped:not a photo", "RAW_1.CR2:waiting:", "a.jpg:waiting:",
                            "day 2/b.png:waiting:", "known.jpg:uploaded:"));
  } else {
    EXPECT_THAT(taken(3s, 2), UnorderedElementsAre("a.jpg:4", "day 2/b.png:2"));
    EXPECT_THAT(report_rows(),
                ElementsAre("RAW_1.CR2:skipped:RAW/TIFF conversion is not in this build",
                            "notes.txt:skipped:not a photo",
                            "a.jpg:waiting:", "day 2/b.png:waiting:", "known.jpg:uploaded:"));
  }
  // Nothing is handed twice while the same files sit there.
  EXPECT_TRUE(taken(500ms).empty());
}

TEST_F(Watching, NewFilesAreHandedOnceEachWhenTheirWritersAreDone) {
  start();
  EXPECT_TRUE(taken(300ms).empty());

  write_file(folder / "quick.jpg", "q");
  std::filesystem::create_directories(folder / "later");
  write_file(folder / "later" / "inside.jpg", "inside");
  EXPECT_THAT(taken(3s, 2), UnorderedElementsAre("quick.jpg:1", "later/inside.jpg:6"));

  // A copy that stalls for longer than the settle time is still handed over only when complete.
  const auto slow = folder / "slow.jpg";
  const int fd = ::open(slow.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const std::string chunk(4096, 's');
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(::write(fd, chunk.data(), chunk.size()), 4096);
    std::this_thread::sleep_for(400ms);
    EXPECT_TRUE(taken(1ms).empty()) << "handed over after chunk " << i;
  }
  ::close(fd);
  EXPECT_THAT(taken(3s), ElementsAre("slow.jpg:12288"));

  // A change of permissions is not a new photo; new content is.
  std::filesystem::permissions(folder / "quick.jpg", std::filesystem::perms::owner_read,
                               std::filesystem::perm_options::replace);
  EXPECT_TRUE(taken(600ms).empty());
  std::filesystem::permissions(folder / "quick.jpg", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  write_file(folder / "quick.jpg", "quicker");
  EXPECT_THAT(taken(3s), ElementsAre("quick.jpg:7"));
}

TEST_F(Watching, AFolderThatGoesAwayIsWatchedAgainWhenItComesBack) {
  start();
  const auto away = dir / "Card (unplugged)";
  std::filesystem::rename(folder, away);
  const auto until = std::chrono::steady_clock::now() + 3s;
  while (std::chrono::steady_clock::now() < until &&
         (watcher->status().empty() || watcher->status()[0].present)) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_FALSE(watcher->status().empty());
  EXPECT_FALSE(watcher->status()[0].present);
  EXPECT_EQ(watcher->status()[0].error, kFolderMissing);

  // Photos written to the card elsewhere are found when it is back where the rule says.
  write_file(away / "while away.jpg", "xyz");
  EXPECT_TRUE(taken(300ms).empty());
  std::filesystem::rename(away, folder);
  EXPECT_THAT(taken(3s), ElementsAre("while away.jpg:3"));
  EXPECT_TRUE(watcher->status()[0].present);
  EXPECT_EQ(store->rules("acct").value().size(), 1U);
}

// A card mounted inside a watched folder, and a disk mounted over the folder itself, are watched
// from the moment they are mounted; once unmounted, the folder underneath is watched again.
TEST_F(Watching, DisksMountedInsideOrOverTheFolderAreWatchedAsTheyCome) {
  // A small tmpfs, unmounted however the test ends.
  struct Mount {
    std::filesystem::path at;
    bool ok;
    explicit Mount(std::filesystem::path where)
        : at(std::move(where)), ok(::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=1m") == 0) {}
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    ~Mount() {
      if (ok) ::umount2(at.c_str(), MNT_DETACH);
    }
    bool unmount() { return std::exchange(ok, false) && ::umount(at.c_str()) == 0; }
  };
  std::filesystem::create_directories(folder / "card");
  start();
  EXPECT_TRUE(taken(300ms).empty());
  Mount card(folder / "card");
  if (!card.ok) GTEST_SKIP() << "mounting needs root: " << std::strerror(errno);
  write_file(folder / "card" / "on card.jpg", "card");
  EXPECT_THAT(taken(3s), ElementsAre("card/on card.jpg:4"));
  {
    Mount over(folder);
    ASSERT_TRUE(over.ok);
    write_file(folder / "over.jpg", "over the folder");
    EXPECT_THAT(taken(3s), ElementsAre("over.jpg:15"));
    ASSERT_TRUE(over.unmount());
  }
  ASSERT_TRUE(card.unmount());
  write_file(folder / "underneath.jpg", "under");
  EXPECT_THAT(taken(3s), ElementsAre("underneath.jpg:5"));
}

TEST_F(Watching, PhotosInFoldersBeyondTheWatchLimitAreFoundByTheRescan) {
  std::filesystem::create_directories(folder / "day 1");
  // Room for the rule's own folder only: "day 1" gets no watch, so nothing tells of new files
  // there.
  options.max_watches = 1;
  options.unwatched_rescan = 300ms;
  start();
  const auto short_of_watches = status_when([](const auto& s) { return !s.error.empty(); });
  EXPECT_TRUE(short_of_watches.present);
  EXPECT_EQ(short_of_watches.error, kTooManyFolders);
  EXPECT_TRUE(taken(300ms).empty());

  write_file(folder / "day 1" / "late.jpg", "late");
  write_file(folder / "top.jpg", "top");
  EXPECT_THAT(taken(3s, 2), UnorderedElementsAre("top.jpg:3", "day 1/late.jpg:4"));
  // Rescans that find the same files hand nothing twice, and the rule still says why.
  EXPECT_TRUE(taken(1s).empty());
  EXPECT_EQ(watcher->status()[0].error, kTooManyFolders);
}

TEST(Inotify, ABurstBeyondTheKernelQueueIsReportedAsAnOverflow) {
  TempDir dir;
  auto inotify = Inotify::create().value();
  ASSERT_TRUE(inotify.add_directory(dir.str()));
  std::ifstream limit("/proc/sys/fs/inotify/max_queued_events");
  std::size_t queued = 16384;
  limit >> queued;
  // Nobody reads while the files are made: every create and close waits in the kernel's queue.
  for (std::size_t i = 0; i < queued / 2 + 100; ++i) {
    const auto path = dir / ("f" + std::to_string(i) + ".jpg");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  const auto events = inotify.read();
  EXPECT_TRUE(std::any_of(events.begin(), events.end(),
                          [](const Inotify::Event& e) { return (e.mask & IN_Q_OVERFLOW) != 0; }));
}

}  // namespace
}  // namespace lumeno::watch
