// Tests of the diagnostics zip: read back with libarchive, entry by entry.
#include "services/diagnostics_zip.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include <gtest/gtest.h>

namespace lumeno::services {
namespace {

namespace fs = std::filesystem;

// Unpacks a zip into a map from entry name to content. The map sorts by name, so comparisons do
// not depend on the order of writing. An archive that cannot be opened gives an empty map.
std::map<std::string, std::string> read_zip(const fs::path& path) {
  std::map<std::string, std::string> entries;
  archive* zip = archive_read_new();
  archive_read_support_format_zip(zip);
  if (archive_read_open_filename(zip, path.c_str(), 16384) == ARCHIVE_OK) {
    archive_entry* entry = nullptr;
    while (archive_read_next_header(zip, &entry) == ARCHIVE_OK) {
      // The buffer takes its length from the entry's header, since archive_read_data fills at most
      // the size it is given.
      std::string bytes(static_cast<std::size_t>(archive_entry_size(entry)), '\0');
      archive_read_data(zip, bytes.data(), bytes.size());
      entries[archive_entry_pathname(entry)] = bytes;
    }
  }
  archive_read_free(zip);
  return entries;
}

class DiagnosticsZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folder; the
    // removal below clears what an earlier run with the same id left.
    folder = fs::temp_directory_path() / ("lumeno-diag-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  fs::path folder;
};

TEST_F(DiagnosticsZipTest, HoldsTheFilesThatExistAndTheMadeTexts) {
  std::ofstream(folder / "lumeno.log") << "line one\nline two\n";
  const auto target = folder / "out.zip";
  // gone.log is never created, so its entry must be missing from the result. The explicit
  // std::string picks the text alternative, as a bare literal could become either a path or a
  // string.
  auto written = write_diagnostics_zip(target, {{"logs/lumeno.log", folder / "lumeno.log"},
                                                {"logs/lumeno.log.1", folder / "gone.log"},
                                                {"about.txt", std::string("Lumeno 1.0\n")}});
  ASSERT_TRUE(written) << written.error();
  const auto entries = read_zip(target);
  EXPECT_EQ(entries,
            (std::map<std::string, std::string>{{"about.txt", "Lumeno 1.0\n"},
                                                {"logs/lumeno.log", "line one\nline two\n"}}));
  EXPECT_FALSE(fs::exists(folder / "out.zip.part"));
}

// The parent folder does not exist and the writer does not create it, so opening the partial file
// fails.
TEST_F(DiagnosticsZipTest, AFolderThatCannotBeWrittenIsAnErrorAndLeavesNothing) {
  const auto target = folder / "missing" / "out.zip";
  auto written = write_diagnostics_zip(target, {{"about.txt", std::string("x")}});
  ASSERT_FALSE(written);
  // Only the prefix is compared, because the rest is the reason reported by the library.
  EXPECT_TRUE(written.error().starts_with("cannot export diagnostics to " + target.string() + ": "))
      << written.error();
  EXPECT_FALSE(fs::exists(target));
}

}  // namespace
}  // namespace lumeno::services
