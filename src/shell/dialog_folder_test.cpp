// Where the open dialog starts, over a table of choices that exist or not.
#include "shell/dialog_folder.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace lumeno::shell {
namespace {

namespace fs = std::filesystem;

TEST(DialogFolder, TheFirstExistingFolderOfAskedLastPicturesHome) {
  const fs::path root = fs::temp_directory_path() / "lumeno-dialog-folder-test";
  fs::remove_all(root);
  for (const char* name : {"asked", "last", "Pictures", "home"})
    fs::create_directories(root / name);
  const auto at = [&root](const char* name) { return (root / name).string(); };
  const std::string gone = at("gone");
  const std::string file = at("home") + "/photo.jpg";
  { std::ofstream(file) << "x"; }

  const struct {
    const char* what;
    DialogFolderChoices choices;
    std::optional<std::string> expected;
  } cases[] = {
      {"the page's own folder first",
       {at("asked"), at("last"), at("Pictures"), at("home")},
       at("asked")},
      {"else the last one picked",
       {std::nullopt, at("last"), at("Pictures"), at("home")},
       at("last")},
      {"a last folder since removed: Pictures",
       {gone, gone, at("Pictures"), at("home")},
       at("Pictures")},
      {"no Pictures folder: home", {std::nullopt, std::nullopt, gone, at("home")}, at("home")},
      {"a relative or file path is no folder",
       {"Pictures", file, std::nullopt, std::nullopt},
       std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(dialog_start_folder(c.choices), c.expected) << c.what;

  EXPECT_EQ(folder_of_answer({at("last")}, true), at("last"));
  EXPECT_EQ(folder_of_answer({file, at("asked") + "/b.jpg"}, false), at("home"));
  EXPECT_EQ(folder_of_answer({}, false), std::nullopt);
  fs::remove_all(root);
}

}  // namespace
}  // namespace lumeno::shell
