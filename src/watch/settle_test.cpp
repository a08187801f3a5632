// Tests of the settle rule with a clock and file stamps made up by the test.
#include "watch/settle.hpp"

#include <map>

#include <gtest/gtest.h>

namespace lumeno::watch {
namespace {

constexpr std::int64_t kMs = 1000000;
constexpr std::int64_t kWall0 = 1700000000000 * kMs;

// Both clocks advance together from test time 0, with the wall clock offset by kWall0. A test thus
// names one number of milliseconds for both.
Instant at(std::int64_t ms) {
  return Instant{kWall0 + ms * kMs, ms * kMs};
}

// Both file times are equal and the inode is fixed, so stamps differ only by size and time. A
// negative modified_ms lies before the test's start.
FileStamp stamp(std::uint64_t size, std::int64_t modified_ms) {
  return FileStamp{size, kWall0 + modified_ms * kMs, kWall0 + modified_ms * kMs, 7};
}

// The file system as the test says it is.
struct Disk {
  std::map<std::string, FileStamp> files;
  // The returned function refers to this Disk and reads files at each call, so later edits to the
  // map are seen. The Disk must outlive it.
  SettleTracker::Look look() {
    return [this](const std::string& path) -> std::optional<FileStamp> {
      auto found = files.find(path);
      if (found == files.end()) return std::nullopt;
      return found->second;
    };
  }
};

// Calling this changes the tracker: paths it returns are no longer tracked, so a second call would
// not list them again.
std::vector<std::string> ready(SettleTracker& tracker, Disk& disk, std::int64_t ms) {
  std::vector<std::string> out;
  for (const auto& [path, s] : tracker.settled(at(ms), disk.look())) out.push_back(path);
  return out;
}

TEST(Settle, OldFilesFoundByAScanAreReadyAtOnce) {
  SettleTracker tracker(std::chrono::milliseconds(1000));
  Disk disk;
  // Sixty seconds old against a settle time of one second: observe() records no start of quiet,
  // and the file is ready at the same instant.
  disk.files["/f/old.jpg"] = stamp(10, -60000);
  tracker.observe("/f/old.jpg", disk.files["/f/old.jpg"], at(0));
  EXPECT_EQ(ready(tracker, disk, 0), std::vector<std::string>{"/f/old.jpg"});
  EXPECT_TRUE(tracker.empty());
}

TEST(Settle, AGrowingFileIsReadyOnlyOnceItHasStoppedForTheSettleTime) {
  SettleTracker tracker(std::chrono::milliseconds(1000));
  Disk disk;
  disk.files["/f/a.jpg"] = stamp(100, 0);
  tracker.observe("/f/a.jpg", disk.files["/f/a.jpg"], at(0));
  // Each pass sees a new stamp and restarts the quiet period, the last time at 2000. At 2750 only
  // 750 ms have passed; at 3000 exactly 1000 have, which is enough.
  for (std::int64_t t = 250; t <= 2000; t += 250) {
    disk.files["/f/a.jpg"] = stamp(static_cast<std::uint64_t>(100 + t), t);  // still growing
    EXPECT_TRUE(ready(tracker, disk, t).empty()) << t;
  }
  EXPECT_TRUE(ready(tracker, disk, 2750).empty());
  EXPECT_EQ(ready(tracker, disk, 3000), std::vector<std::string>{"/f/a.jpg"});
}

TEST(Settle, AFileStillHeldByItsWriterWaitsForTheCloseHoweverLongItStalls) {
  SettleTracker tracker(std::chrono::milliseconds(1000));
  Disk disk;
  disk.files["/f/slow.jpg"] = stamp(0, 0);
  tracker.opened("/f/slow.jpg", disk.files["/f/slow.jpg"], at(0));
  // The disk changes without a call to the tracker, so settled() has to find the change itself. It
  // does so at 250, and quiet is measured from then, not from 100.
  disk.files["/f/slow.jpg"] = stamp(4096, 100);
  EXPECT_TRUE(ready(tracker, disk, 250).empty());
  // Five quiet seconds in the middle of the copy: still not handed over half-written.
  EXPECT_TRUE(ready(tracker, disk, 5250).empty());
  disk.files["/f/slow.jpg"] = stamp(8192, 5300);
  // The new stamp restarts the quiet period at 5300 and the close lifts the writer's hold. That
  // makes 700 ms at 6000, too short, and 1100 ms at 6400.
  tracker.closed("/f/slow.jpg", disk.files["/f/slow.jpg"], at(5300));
  EXPECT_TRUE(ready(tracker, disk, 6000).empty());
  EXPECT_EQ(ready(tracker, disk, 6400), std::vector<std::string>{"/f/slow.jpg"});

  // A writer that never closes is not waited for past a minute of quiet.
  disk.files["/f/held.jpg"] = stamp(1, 10000);
  // Quiet runs from 10000 and the file is never closed: 50000 ms at the first check is under the
  // minute, 60001 ms at the second is over it.
  tracker.opened("/f/held.jpg", disk.files["/f/held.jpg"], at(10000));
  EXPECT_TRUE(ready(tracker, disk, 60000).empty());
  EXPECT_EQ(ready(tracker, disk, 70001), std::vector<std::string>{"/f/held.jpg"});
}

// A writer that adds a piece every 2.5 s, closing the file each time: no piece is handed over, and
// the whole file only once it has been quiet for longer than the longest pause seen.
TEST(Settle, AFileWrittenInPiecesWaitsForItsEndAndForLongerThanItsPauses) {
  SettleTracker tracker(std::chrono::milliseconds(1000));
  Disk disk;
  std::map<std::string, bool> whole;
  const SettleTracker::Complete complete = [&whole](const std::string& path) {
    return whole[path];
  };
  const auto ready_now = [&](std::int64_t ms) {
    std::vector<std::string> out;
    for (const auto& [path, s] : tracker.settled(at(ms), disk.look(), complete)) {
      out.push_back(path);
    }
    return out;
  };
  for (int piece = 0; piece < 3; ++piece) {
    const std::int64_t t = piece * 2500;
    disk.files["/f/slow.jpg"] = stamp(static_cast<std::uint64_t>(1000 * (piece + 1)), t);
    tracker.observe("/f/slow.jpg", disk.files["/f/slow.jpg"], at(t));
    tracker.closed("/f/slow.jpg", disk.files["/f/slow.jpg"], at(t));
    whole["/f/slow.jpg"] = piece == 2;
    EXPECT_TRUE(ready_now(t + 1200).empty()) << "piece " << piece;
    EXPECT_TRUE(ready_now(t + 2400).empty()) << "piece " << piece;
  }
  EXPECT_EQ(ready_now(5000 + 2600), std::vector<std::string>{"/f/slow.jpg"});

  // One that never gets its end is handed over after a minute of quiet, to fail with its reason.
  disk.files["/f/cut.jpg"] = stamp(500, 10000);
  tracker.observe("/f/cut.jpg", disk.files["/f/cut.jpg"], at(10000));
  EXPECT_TRUE(ready_now(60000).empty());
  EXPECT_EQ(ready_now(70001), std::vector<std::string>{"/f/cut.jpg"});
}

// Each case observes one file at time 0 and checks it once. The future stamps lie an hour ahead,
// beyond now plus the settle time, so the disk times are disregarded and the quiet seen by the
// tracker decides.
TEST(Settle, CasesOfClocksAndVanishingFiles) {
  const struct {
    const char* what;
    FileStamp first;
    std::int64_t check_ms;
    bool gone;
    bool expect_ready;
  } cases[] = {
      {"just written, checked too soon", stamp(5, 0), 500, false, false},
      {"just written, quiet for the settle time", stamp(5, 0), 1000, false, true},
      {"a time far in the future counts only the quiet seen here (too soon)", stamp(5, 3600000),
       500, false, false},
      {"a time far in the future counts only the quiet seen here", stamp(5, 3600000), 1000, false,
       true},
      {"gone before it settled", stamp(5, -60000), 0, true, false},
  };
  for (const auto& c : cases) {
    SettleTracker tracker(std::chrono::milliseconds(1000));
    Disk disk;
    // The vanished file is observed but never put on the disk. Its stamp is old enough to be ready
    // at once, so only the failed look keeps it out.
    if (!c.gone) disk.files["/f/x.jpg"] = c.first;
    tracker.observe("/f/x.jpg", c.first, at(0));
    EXPECT_EQ(!ready(tracker, disk, c.check_ms).empty(), c.expect_ready) << c.what;
    // A vanished file must also leave the tracker, or it would be looked up again on each pass.
    if (c.gone) {
      EXPECT_TRUE(tracker.empty()) << c.what;
    }
  }
}

}  // namespace
}  // namespace lumeno::watch
