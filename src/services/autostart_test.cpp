// The autostart entry's round trip and the user's off switches.
#include "services/autostart.hpp"

#include <glib.h>

#include <fstream>

#include <gtest/gtest.h>

namespace lumeno::services {
namespace {

// Checks the autostart entry by writing it into a throwaway configuration folder and reading it
// back through the same services calls. The fixture makes a fresh folder per test and removes it
// afterwards, so the user's real entry is not touched. The tests cover the round trip, entries
// switched off by hand, and a file that cannot be parsed.
class Autostart : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumeno-autostart-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(home); }
  std::filesystem::path home;
};

TEST_F(Autostart, EnableDisableRoundTrip) {
  EXPECT_EQ(autostart_enabled(home).value(), false);
  ASSERT_TRUE(enable_autostart(home, "/opt/My Apps/lumeno"));
  EXPECT_EQ(autostart_enabled(home).value(), true);

  // The entry starts the executable, quoted, with the one argument that keeps it in the tray.
  GKeyFile* file = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_file(file, autostart_entry_path(home).c_str(), G_KEY_FILE_NONE,
                                        nullptr));
  gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
  gchar** argv = nullptr;
  // Parsing the line as a shell would undoes the quoting, so the space in "My Apps" must not split
  // the path into two arguments.
  ASSERT_TRUE(g_shell_parse_argv(exec, nullptr, &argv, nullptr));
  EXPECT_STREQ(argv[0], "/opt/My Apps/lumeno");
  EXPECT_STREQ(argv[1], "--autostart");
  EXPECT_EQ(argv[2], nullptr);
  g_strfreev(argv);
  g_free(exec);
  g_key_file_free(file);

  ASSERT_TRUE(disable_autostart(home));
  EXPECT_EQ(autostart_enabled(home).value(), false);
  EXPECT_TRUE(disable_autostart(home)) << "disabling twice is fine";
}

TEST_F(Autostart, TheUsersOffSwitchesWin) {
  for (const char* line : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
    ASSERT_TRUE(enable_autostart(home, "/usr/bin/lumeno"));
    // The entry has a single group, so an appended line still belongs to it. For the repeated
    // X-GNOME key GLib keeps the later value, and false replaces the true written above it.
    std::ofstream(autostart_entry_path(home), std::ios::app) << line << "\n";
    EXPECT_EQ(autostart_enabled(home).value(), false) << line;
  }
}

TEST_F(Autostart, AnUnreadableEntryIsAnError) {
  std::filesystem::create_directories(autostart_entry_path(home).parent_path());
  // Text with no group header makes GLib's parser fail, which must come back as an error and not
  // as "off".
  std::ofstream(autostart_entry_path(home)) << "not a key file\n";
  EXPECT_FALSE(autostart_enabled(home).has_value());
}

}  // namespace
}  // namespace lumeno::services
