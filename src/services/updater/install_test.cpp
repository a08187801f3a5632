// Installing release archives: unsafe archives change nothing, the swap of "current", reinstalling
// a version, pruning old releases, and the launch path through "current".
#include "services/updater/install.hpp"

#include <gtest/gtest.h>

#include "services/updater/test_support.hpp"

namespace lumeno::updater {
namespace {

using namespace testing;
using Kind = ArchiveEntry::Kind;

// Feeds archives built in memory to install_archive and looks at the folders it leaves behind. The
// fixture lays out a prefix that already holds release 0.1.2 with "current" linked to it, so an
// update has something to replace. Refusals are judged by their error text and by a snapshot of
// the prefix equal to the one taken before; successes are judged by reading files back through
// "current". The launch path test installs nothing and works on the fixture's layout alone.
std::span<const unsigned char> bytes(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

class Install : public ::testing::Test {
 protected:
  // The snapshot comes last, once the old release is in place, so that a later comparison also
  // covers the old program's contents.
  void SetUp() override {
    prefix = tmp.path() / "app";
    fs::create_directories(prefix / "versions" / "0.1.2");
    write_file(prefix / "versions" / "0.1.2" / "lumeno", "old program");
    // The target is relative to the folder that holds the link, so it resolves to versions/0.1.2
    // under the prefix wherever the temporary folder lies.
    fs::create_directory_symlink("versions/0.1.2", prefix / "current");
    before = snapshot(prefix);
  }
  [[nodiscard]] std::expected<fs::path, std::string> install(
      std::string_view version, const std::vector<ArchiveEntry>& entries) {
    // The archive needs a name here because bytes() only views the string, which has to live until
    // install_archive returns.
    const std::string archive = make_tar_gz(entries);
    return install_archive(prefix, version, bytes(archive), "lumeno");
  }

  TempDir tmp;
  fs::path prefix;
  std::map<std::string, std::string> before;
};

// The 0755 mode is part of the fixture: with the default 0644 of ArchiveEntry the same entry is
// refused, as one of the cases below shows.
const ArchiveEntry kProgram{"lumeno", Kind::kFile, "new program", 0755};

TEST_F(Install, UnsafeOrIncompleteArchivesChangeNothing) {
  struct Case {
    std::vector<ArchiveEntry> entries;
    std::string error;
  };
  // The first six cases start with a valid program, which leaves the second entry as the only
  // ground for refusal. In `lib/escape` the first ".." reaches the release folder and the other
  // two climb out of it. The last three have no unsafe entry but lack a usable program: it sits in
  // a subfolder, has no execute bit, or is a link to a file the archive does not contain.
  const std::vector<Case> cases = {
      {{kProgram, {"/tmp/evil", Kind::kFile, "x"}},
       "the update archive has an unsafe entry `/tmp/evil`: absolute path"},
      {{kProgram, {"share/../../evil", Kind::kFile, "x"}},
       "the update archive has an unsafe entry `share/../../evil`: the path contains `..`"},
      {{kProgram, {"lib/escape", Kind::kSymlink, "../../.."}},
       "the update archive has an unsafe entry `lib/escape`: the link points outside the release "
       "folder"},
      {{kProgram, {"passwd", Kind::kSymlink, "/etc/passwd"}},
       "the update archive has an unsafe entry `passwd`: the link points outside the release "
       "folder"},
      {{kProgram, {"hard", Kind::kHardlink, "../outside"}},
       "the update archive has an unsafe entry `hard`: the hard link leaves the release folder"},
      {{kProgram, {"pipe", Kind::kFifo, ""}},
       "the update archive has an unsafe entry `pipe`: only files, folders and links are allowed"},
      {{{"bin/lumeno", Kind::kFile, "x", 0755}},
       "the update archive has no executable `lumeno` at its top"},
      {{{"lumeno", Kind::kFile, "not executable", 0644}},
       "the update archive has no executable `lumeno` at its top"},
      {{{"lumeno", Kind::kSymlink, "share/lumeno"}},
       "the update archive has no executable `lumeno` at its top"},
  };
  for (const auto& c : cases) {
    auto installed = install("0.2.0", c.entries);
    // This stops the test on an unexpected success, since error() may only be read when there is
    // no value.
    ASSERT_FALSE(installed) << c.error;
    EXPECT_EQ(installed.error(), c.error);
    EXPECT_EQ(snapshot(prefix), before) << c.error;
  }
  const std::string not_gzip = "plain text, not an archive";
  auto refused = install_archive(prefix, "0.2.0", bytes(not_gzip), "lumeno");
  ASSERT_FALSE(refused);
  // Only the start of the message is compared, so the detail after the colon is free to vary.
  EXPECT_TRUE(refused.error().starts_with("the update archive could not be unpacked: "))
      << refused.error();
  // The archive itself is good, which leaves the version as the only reason to refuse: versions/..
  // would be the prefix itself.
  EXPECT_EQ(install_archive(prefix, "..", bytes(make_tar_gz({kProgram})), "lumeno").error(),
            "`..` cannot name a release folder");
  EXPECT_EQ(snapshot(prefix), before);
}

TEST_F(Install, LinksInsideTheReleaseAndDotPrefixedPathsAreFine) {
  // The two kinds of link name their targets differently. A symlink target counts from the link's
  // own folder, so `real.so` means lib/real.so and `../lumeno` the program at the top; a hard link
  // target counts from the top of the archive, hence `lib/real.so`.
  auto installed = install("0.2.0", {{"./", Kind::kDir, "", 0755},
                                     {"./lumeno", Kind::kFile, "new program", 0755},
                                     {"./lib/", Kind::kDir, "", 0755},
                                     {"./lib/real.so", Kind::kFile, "so"},
                                     {"./lib/link.so", Kind::kSymlink, "real.so"},
                                     {"./lib/up", Kind::kSymlink, "../lumeno"},
                                     {"./lib/hard.so", Kind::kHardlink, "lib/real.so"}});
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(*installed, prefix / "versions" / "0.2.0");
  EXPECT_EQ(read_file(prefix / "current" / "lib" / "link.so"), "so");
  EXPECT_EQ(read_file(prefix / "current" / "lib" / "hard.so"), "so");
  EXPECT_EQ(read_file(prefix / "current" / "lib" / "up"), "new program");
}

TEST_F(Install, SwapsCurrentKeepsThePreviousReleaseAndPrunesOlderOnes) {
  // Here 0.1.2 becomes the previous release; it has to be gone once 0.3.0 is current and 0.2.0 has
  // taken over that place.
  ASSERT_TRUE(install("0.2.0", {kProgram}));
  EXPECT_EQ(fs::read_symlink(prefix / "current"), "versions/0.2.0");
  // The same version again replaces the folder in place of reusing it.
  ASSERT_TRUE(install("0.2.0", {{"lumeno", Kind::kFile, "rebuilt", 0755}}));
  EXPECT_EQ(read_file(prefix / "current" / "lumeno"), "rebuilt");
  ASSERT_TRUE(install("0.3.0", {kProgram}));
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(prefix / "versions"))
    left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"0.2.0", "0.3.0"}));
  std::set<std::string> top;
  for (const auto& e : fs::directory_iterator(prefix)) top.insert(e.path().filename().string());
  EXPECT_EQ(top, (std::set<std::string>{"current", "versions"})) << "no temporary folders left";
}

TEST_F(Install, AFreshPrefixIsCreated) {
  // Neither `fresh` nor `app` exists yet, so the install has to create the whole chain of folders
  // and has no earlier "current" to replace.
  const fs::path fresh = tmp.path() / "fresh" / "app";
  const std::string archive = make_tar_gz({kProgram});
  ASSERT_TRUE(install_archive(fresh, "0.2.0", bytes(archive), "lumeno"));
  EXPECT_EQ(read_file(fresh / "current" / "lumeno"), "new program");
}

TEST_F(Install, LaunchPathGoesThroughCurrent) {
  // Canonical form resolves links in the temporary path, so the text may differ from `prefix`. The
  // result is still expected to be spelled with `prefix` as given.
  const fs::path versions = fs::canonical(prefix / "versions");
  EXPECT_EQ(launch_path(versions / "0.1.2" / "lumeno", prefix), prefix / "current" / "lumeno");
  EXPECT_EQ(launch_path(versions / "0.1.2" / "bin" / "lumeno", prefix),
            prefix / "current" / "bin" / "lumeno");
  // These come back unchanged: two programs outside versions/, a release folder with no file named
  // below it, and a path that already goes through "current".
  for (const fs::path& other : {fs::path("/usr/bin/lumeno"), tmp.path() / "build" / "lumeno",
                                versions / "0.1.2", prefix / "current" / "lumeno"}) {
    EXPECT_EQ(launch_path(other, prefix), other);
  }
}

}  // namespace
}  // namespace lumeno::updater
