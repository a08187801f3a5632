// dialog_start_folder and folder_of_answer over std::filesystem.
#include "shell/dialog_folder.hpp"

#include <filesystem>
#include <system_error>

namespace lumeno::shell {

std::optional<std::string> dialog_start_folder(const DialogFolderChoices& choices) {
  for (const auto* choice : {&choices.asked, &choices.last, &choices.pictures, &choices.home}) {
    if (!*choice || choice->value().empty()) continue;
    const std::filesystem::path path(**choice);
    std::error_code ec;
    if (path.is_absolute() && std::filesystem::is_directory(path, ec)) return **choice;
  }
  return std::nullopt;
}

std::optional<std::string> folder_of_answer(const std::vector<std::string>& picked,
                                            bool directory) {
  if (picked.empty() || picked.front().empty()) return std::nullopt;
  if (directory) return picked.front();
  const auto parent = std::filesystem::path(picked.front()).parent_path();
  if (parent.empty()) return std::nullopt;
  return parent.string();
}

}  // namespace lumeno::shell
