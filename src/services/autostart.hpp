// Launch at sign-in as an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/com.quarndale.lumeno.desktop) that starts the program's executable
// with kAutostartArgument, so that a start at sign-in stays in the tray.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace lumeno::services {

// The one argument a release build reads: started at sign-in, the program starts hidden.
inline constexpr std::string_view kAutostartArgument = "--autostart";

// config_home is the user's configuration base ($XDG_CONFIG_HOME or ~/.config).
std::filesystem::path autostart_entry_path(const std::filesystem::path& config_home);

[[nodiscard]] std::expected<void, std::string> enable_autostart(
    const std::filesystem::path& config_home, const std::string& executable);
[[nodiscard]] std::expected<void, std::string> disable_autostart(
    const std::filesystem::path& config_home);
// False when there is no entry, or the user switched it off (Hidden=true, or
// X-GNOME-Autostart-enabled=false, as desktop settings panels do).
[[nodiscard]] std::expected<bool, std::string> autostart_enabled(
    const std::filesystem::path& config_home);

// The user's configuration base folder, or why it is unknown.
[[nodiscard]] std::expected<std::filesystem::path, std::string> config_home();

}  // namespace lumeno::services
