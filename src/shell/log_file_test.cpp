// Tests of the log file: lines stamped and redacted, rotation through the kept files, and the
// capture of the standard streams that still pass everything on.
#include "shell/log_file.hpp"

#include <sys/stat.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "shell/log_capture.hpp"

namespace lumeno::shell {
namespace {

namespace fs = std::filesystem;

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() /
             ("lumeno-log-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  static std::string read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path folder;
};

TEST_F(LogFileTest, StampsEachLineAndKeepsItPrivate) {
  auto log = RotatingLogFile::open(folder / "logs");
  ASSERT_TRUE(log) << log.error();
  log->write_line("[upload] PUT https://h/p?signature=s failed");
  const auto text = read(folder / "logs" / "lumeno.log");
  EXPECT_EQ(text.size(), std::string("2027-01-05T01:02:03.456Z ").size() +
                             std::string("[upload] PUT https://h/p?[redacted] failed\n").size());
  EXPECT_TRUE(text.ends_with("Z [upload] PUT https://h/p?[redacted] failed\n")) << text;
  struct stat st {};
  ASSERT_EQ(::stat((folder / "logs" / "lumeno.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LogFileTest, RotatesThroughTheKeptFilesAndDropsTheOldest) {
  auto log = RotatingLogFile::open(folder, 100);
  ASSERT_TRUE(log) << log.error();
  // Each stamped line is 25 + 40 + 1 bytes: one line per file.
  for (int i = 0; i < 6; ++i) log->write_line(std::string(39, 'a') + std::to_string(i));
  const auto files = log_files(folder);
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[0].filename(), "lumeno.log");
  EXPECT_TRUE(read(files[0]).ends_with("a5\n"));
  EXPECT_TRUE(read(files[3]).ends_with("a2\n"));  // a0 and a1 rotated out
  EXPECT_FALSE(fs::exists(folder / "lumeno.log.4"));
}

TEST_F(LogFileTest, ReopenedLogAppends) {
  {
    auto log = RotatingLogFile::open(folder);
    ASSERT_TRUE(log);
    log->write_line("first run");
  }
  auto log = RotatingLogFile::open(folder);
  ASSERT_TRUE(log);
  log->write_line("second run");
  const auto text = read(folder / "lumeno.log");
  EXPECT_NE(text.find("first run\n"), std::string::npos);
  EXPECT_NE(text.find("second run\n"), std::string::npos);
}

TEST_F(LogFileTest, UnwritableFolderIsAnError) {
  fs::create_directories(folder);
  std::ofstream(folder / "file") << "x";
  auto log = RotatingLogFile::open(folder / "file" / "logs");
  ASSERT_FALSE(log);
  EXPECT_TRUE(log.error().starts_with("cannot create ")) << log.error();
}

TEST_F(LogFileTest, CaptureCopiesPrintedLinesAndStillPassesThemOn) {
  std::stringstream terminal_out;
  std::stringstream terminal_err;
  auto* saved_out = std::cout.rdbuf(terminal_out.rdbuf());
  auto* saved_err = std::cerr.rdbuf(terminal_err.rdbuf());
  {
    auto log = RotatingLogFile::open(folder);
    ASSERT_TRUE(log);
    LogCapture capture(std::move(*log));
    std::cout << "[sync] 3 photos " << 42 << '\n' << std::flush;
    std::cerr << "[startup] Bearer abc failed" << std::endl;
    std::cout << "partial";
  }
  std::cout.rdbuf(saved_out);
  std::cerr.rdbuf(saved_err);
  EXPECT_EQ(terminal_out.str(), "[sync] 3 photos 42\npartial");
  EXPECT_EQ(terminal_err.str(), "[startup] Bearer abc failed\n");
  const auto text = read(folder / "lumeno.log");
  EXPECT_NE(text.find("Z [sync] 3 photos 42\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Z [startup] Bearer [redacted] failed\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Z partial\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace lumeno::shell
