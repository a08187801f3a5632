// "proxy_settings_get" and "proxy_settings_set": the app settings' choice of proxy for the
// program's own HTTP, read from the per-user configuration folder at start and applied at once when
// changed.
#include <iostream>

#include "platform/gtk/plugins.hpp"
#include "shell/user_dirs.hpp"

namespace lumeno::gtk {
namespace {

using bridge::CommandResult;
using bridge::Json;

// The url is filled in for manual mode only. System mode leaves the switch and shares the final
// return, which also covers a value outside the enum.
Json to_json(const services::ProxySettings& settings) {
  switch (settings.mode) {
    case services::ProxyMode::kNone:
      return Json{{"mode", "none"}, {"url", ""}};
    case services::ProxyMode::kManual:
      return Json{{"mode", "manual"}, {"url", settings.url}};
    case services::ProxyMode::kSystem:
      break;
  }
  return Json{{"mode", "system"}, {"url", ""}};
}

}  // namespace

void register_network_commands(bridge::Dispatcher& dispatcher, services::ProxyResolver& proxy) {
  // Holds either the path of network.json or the reason there is no configuration folder; the set
  // handler keeps a copy and reports that reason.
  auto file = shell::user_config_dir();
  if (file) *file /= "network.json";
  if (file) {
    // A failed read is only logged: the resolver keeps the settings it already had and
    // registration continues.
    if (auto settings = services::read_proxy_settings(*file)) {
      proxy.use(*settings);
    } else {
      std::cerr << "[network] " << settings.error() << std::endl;
    }
  }

  // Both handlers hold the resolver by reference, so it must outlive the dispatcher's use of them.
  dispatcher.add_sync("proxy_settings_get", [&proxy](const bridge::Args&) -> CommandResult {
    return to_json(proxy.settings());
  });

  dispatcher.add_sync(
      "proxy_settings_set", [&proxy, file](const bridge::Args& args) -> CommandResult {
        auto mode = args.get<std::string>("mode");
        if (!mode) return std::unexpected(mode.error());
        // For "system" no branch below assigns anything, so this relies on a default-constructed
        // value meaning system mode.
        services::ProxySettings settings;
        if (*mode == "none") {
          settings.mode = services::ProxyMode::kNone;
        } else if (*mode == "manual") {
          auto url = args.get<std::string>("url");
          if (!url) return std::unexpected(url.error());
          auto checked = services::check_proxy_url(*url);
          if (!checked) return std::unexpected(checked.error());
          // Stores the form the check returned, not the text the caller sent.
          settings = {services::ProxyMode::kManual, *checked};
        } else if (*mode != "system") {
          return std::unexpected("mode must be \"system\", \"none\" or \"manual\"");
        }
        // The file is written before the resolver changes, so a failure here or in the write
        // leaves the current proxy in force, and a choice that takes effect has already been saved
        // for the next start.
        if (!file) return std::unexpected("cannot keep the proxy setting: " + file.error());
        if (auto written = services::write_proxy_settings(*file, settings); !written)
          return std::unexpected(written.error());
        proxy.use(settings);
        return to_json(settings);
      });
}

}  // namespace lumeno::gtk
