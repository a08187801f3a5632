// Where the open dialog starts: GTK's own default is "Recent", where a typed path does nothing
// until a place is clicked. The dialog opens in the folder the page asks for, else the last one
// picked, else the user's Pictures folder (XDG), else the home folder; each only while it exists.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lumeno::shell {

struct DialogFolderChoices {
  std::optional<std::string> asked;     // the page's defaultPath
  std::optional<std::string> last;      // the last folder picked (or the folder of the last files)
  std::optional<std::string> pictures;  // XDG_PICTURES_DIR
  std::optional<std::string> home;
};

// The first of the choices that is an absolute path to an existing folder; nullopt when none is.
[[nodiscard]] std::optional<std::string> dialog_start_folder(const DialogFolderChoices& choices);

// What a dialog's answer makes the last folder: the folder picked, or the folder of the first file.
[[nodiscard]] std::optional<std::string> folder_of_answer(const std::vector<std::string>& picked,
                                                          bool directory);

}  // namespace lumeno::shell
