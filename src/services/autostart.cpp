// The autostart entry is written whole through a temporary file and a rename, so a session that
// starts while it is being written sees the old entry or the new one, never half of one.
#include "services/autostart.hpp"

#include <glib.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "common/glib_ptr.hpp"

namespace lumeno::services {
namespace {

// Desktop-entry quoting of one Exec argument: inside double quotes, `"`, `` ` ``, `$` and `\` are
// escaped; `%` is doubled because Exec expands field codes.
std::string quote_exec_argument(const std::string& argument) {
  std::string out = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::filesystem::path autostart_entry_path(const std::filesystem::path& config_home) {
  return config_home / "autostart" / "com.quarndale.lumeno.desktop";
}

std::expected<std::filesystem::path, std::string> config_home() {
  if (const char* value = std::getenv("XDG_CONFIG_HOME"); value && value[0] == '/') return value;
  if (const char* home = std::getenv("HOME"); home && home[0] == '/')
    return std::filesystem::path(home) / ".config";
  return std::unexpected("neither $XDG_CONFIG_HOME nor $HOME is set to an absolute path");
}

std::expected<void, std::string> enable_autostart(const std::filesystem::path& config_home,
                                                  const std::string& executable) {
  const auto path = autostart_entry_path(config_home);
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec)
    return std::unexpected(
        fmt::format("cannot create {}: {}", path.parent_path().string(), ec.message()));

  const std::string entry = fmt::format(
      "[Desktop Entry]\nType=Application\nName=Lumeno\nComment=Photo sync "
      "agent\nExec={} {}\nIcon=com.quarndale.lumeno\n"
      "Terminal=false\nX-GNOME-Autostart-enabled=true\n",
      quote_exec_argument(executable), kAutostartArgument);
  const auto temp = std::filesystem::path(path.string() + ".tmp");
  {
    std::ofstream out(temp, std::ios::trunc);
    out << entry;
    out.close();
    if (!out) return std::unexpected(fmt::format("cannot write {}", temp.string()));
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return std::unexpected(fmt::format("cannot write {}: {}", path.string(), ec.message()));
  }
  return {};
}

std::expected<void, std::string> disable_autostart(const std::filesystem::path& config_home) {
  std::error_code ec;
  std::filesystem::remove(autostart_entry_path(config_home), ec);
  if (ec)
    return std::unexpected(fmt::format("cannot remove the autostart entry: {}", ec.message()));
  return {};
}

std::expected<bool, std::string> autostart_enabled(const std::filesystem::path& config_home) {
  const auto path = autostart_entry_path(config_home);
  if (!std::filesystem::exists(path)) return false;
  const GKeyFilePtr file(g_key_file_new());
  GErrorOut error;
  if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, error.out())) {
    return std::unexpected(fmt::format("cannot read {}: {}", path.string(), error.message()));
  }
  const bool hidden = g_key_file_get_boolean(file.get(), "Desktop Entry", "Hidden", nullptr);
  // A missing key reads as false from GLib, but means "enabled" for this one.
  const bool switched_off =
      g_key_file_has_key(file.get(), "Desktop Entry", "X-GNOME-Autostart-enabled", nullptr) &&
      !g_key_file_get_boolean(file.get(), "Desktop Entry", "X-GNOME-Autostart-enabled", nullptr);
  return !hidden && !switched_off;
}

}  // namespace lumeno::services
