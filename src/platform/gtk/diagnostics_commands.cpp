// "log_file_path" and "export_diagnostics": where the program's log file is (for "Open log
// folder") and the support zip of the logs, the versions of this build and the platform, and the
// settings the page hands over; nothing in it is a secret (the page sends only what it chose, and
// that too passes the log's redaction).
#include <gtk/gtk.h>
#include <sys/utsname.h>
#include <webkit2/webkit2.h>

#include <fstream>
#include <string>

#include <fmt/format.h>

#include "platform/gtk/plugins.hpp"
#include "services/diagnostics_zip.hpp"
#include "shell/build_config.hpp"
#include "shell/log_file.hpp"
#include "shell/log_redaction.hpp"
#include "shell/user_dirs.hpp"

namespace lumeno::gtk {
namespace {

using bridge::CommandResult;
using bridge::Json;

// Scans for the first line that starts with PRETTY_NAME= and returns its value without the
// surrounding double quotes, so PRETTY_NAME="Debian GNU/Linux 12" gives Debian GNU/Linux 12. If
// the file cannot be opened, the loop body never runs and the answer is "unknown".
std::string os_release_name() {
  std::ifstream in("/etc/os-release");
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("PRETTY_NAME=")) continue;
    auto value = line.substr(std::string_view("PRETTY_NAME=").size());
    // The length check keeps a lone quote from counting as both the opening and the closing one,
    // which would make size() - 2 wrap around.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    return value;
  }
  return "unknown";
}

// The WebKitGTK and GTK numbers come from the libraries loaded at run time, which can be newer
// than the headers the program was built with.
std::string about_text() {
  struct utsname system {};
  // The result is kept because the fields of system are only meaningful when uname succeeds;
  // otherwise the kernel line reads "unknown".
  const bool have_uname = ::uname(&system) == 0;
  return fmt::format(
      "{} {}\nWebKitGTK {}.{}.{}\nGTK {}.{}.{}\nSystem: {}\nKernel: {}\n", config::kProductName,
      config::kVersion, webkit_get_major_version(), webkit_get_minor_version(),
      webkit_get_micro_version(), gtk_get_major_version(), gtk_get_minor_version(),
      gtk_get_micro_version(), os_release_name(),
      have_uname ? fmt::format("{} {} {}", system.sysname, system.release, system.machine)
                 : std::string("unknown"));
}

}  // namespace

// Both handlers capture log_folder by value, since they run after this function has returned. It
// may hold an error instead of a path: log_file_path then fails with that reason, while the export
// goes on without logs.
void register_diagnostics_commands(bridge::Dispatcher& dispatcher,
                                   std::expected<std::filesystem::path, std::string> log_folder) {
  dispatcher.add_sync("log_file_path", [log_folder](const bridge::Args&) -> CommandResult {
    if (!log_folder) return std::unexpected("the log file is not available: " + log_folder.error());
    return Json((*log_folder / shell::kLogFileName).string());
  });

  dispatcher.add_async(
      "export_diagnostics",
      [log_folder](bridge::Args args,
                   bridge::CommandContext context) -> asio::awaitable<CommandResult> {
        auto path = args.get<std::string>("path");
        if (!path) co_return std::unexpected(path.error());
        // There are two layers to test: the outer one carries an error that ends the command, the
        // inner one is empty when there are no settings to add.
        auto settings = args.get_optional<Json>("settings");
        if (!settings) co_return std::unexpected(settings.error());
        std::vector<services::DiagnosticsEntry> entries{{"about.txt", about_text()}};
        if (*settings) {
          // Redaction runs on the serialised text, so it covers nested values as well as top-level
          // ones.
          entries.push_back(
              {"settings/page.json", shell::redact_secrets((*settings)->dump(2)) + "\n"});
        }
        // This entry and the log entries carry a path, where the two above carry their text.
        // Without a configuration folder the entry is left out and the export continues.
        if (auto config = shell::user_config_dir()) {
          entries.push_back({"settings/window-state.json", *config / "window-state.json"});
        }
        if (log_folder) {
          for (const auto& file : shell::log_files(*log_folder)) {
            entries.push_back({"logs/" + file.filename().string(), file});
          }
        }
        // The task owns its target and entries, so it needs nothing from this coroutine while it
        // runs on the blocking pool, where file work does not hold up other commands.
        auto work = [target = std::filesystem::path(*path), entries = std::move(entries)]() {
          auto written = services::write_diagnostics_zip(target, entries);
          return written ? CommandResult(Json(nullptr)) : std::unexpected(written.error());
        };
        co_return co_await bridge::on_blocking_pool(context.runtime, "export task failed",
                                                    std::move(work));
      });
}

}  // namespace lumeno::gtk
