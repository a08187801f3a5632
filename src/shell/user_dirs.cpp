// XDG base directory lookup: $XDG_*_HOME when set to an absolute path, else the default under
// $HOME.
#include "shell/user_dirs.hpp"

#include <cstdlib>
#include <string_view>

#include <fmt/format.h>

#include "shell/build_config.hpp"

namespace lumeno::shell {
namespace {

[[nodiscard]] std::expected<std::filesystem::path, std::string> xdg_dir(
    const char* variable, std::string_view home_default) {
  // The XDG rules ignore relative values: they would depend on the working directory.
  if (const char* value = std::getenv(variable); value && value[0] == '/') {
    return std::filesystem::path(value) / config::kIdentifier;
  }
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') {
    return std::unexpected(
        fmt::format("neither ${} nor $HOME is set to an absolute path", variable));
  }
  return std::filesystem::path(home) / home_default / config::kIdentifier;
}

}  // namespace

std::expected<std::filesystem::path, std::string> user_config_dir() {
  return xdg_dir("XDG_CONFIG_HOME", ".config");
}

std::expected<std::filesystem::path, std::string> user_cache_dir() {
  return xdg_dir("XDG_CACHE_HOME", ".cache");
}

std::expected<std::filesystem::path, std::string> user_data_dir() {
  return xdg_dir("XDG_DATA_HOME", ".local/share");
}

std::expected<std::filesystem::path, std::string> user_state_dir() {
  return xdg_dir("XDG_STATE_HOME", ".local/state");
}

}  // namespace lumeno::shell
