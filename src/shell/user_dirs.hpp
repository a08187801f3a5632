// The per-user folders of the program, named by its bundle identifier under the XDG base
// directories: configuration (window state), cache (transform copies, webview cache), data and
// state (the log).
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace lumeno::shell {

[[nodiscard]] std::expected<std::filesystem::path, std::string> user_config_dir();
[[nodiscard]] std::expected<std::filesystem::path, std::string> user_cache_dir();
[[nodiscard]] std::expected<std::filesystem::path, std::string> user_data_dir();
[[nodiscard]] std::expected<std::filesystem::path, std::string> user_state_dir();

}  // namespace lumeno::shell
