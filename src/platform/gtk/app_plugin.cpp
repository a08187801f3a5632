// The app plugin: fixed facts of this build.
#include <webkit2/webkit2.h>

#include <fmt/format.h>

#include "platform/gtk/plugins.hpp"
#include "shell/build_config.hpp"

namespace lumeno::gtk {
namespace {

void add_constant(shell::IpcRouter& router, std::string name, bridge::Json value) {
  router.add_plugin_command(
      std::move(name),
      {[value](const shell::IpcCall&, const bridge::Dispatcher::Reply& reply) { reply(value); },
       nullptr});
}

}  // namespace

void register_app_plugin(shell::IpcRouter& router) {
  add_constant(router, "plugin:app|name", std::string(config::kProductName));
  add_constant(router, "plugin:app|version", std::string(config::kVersion));
  add_constant(router, "plugin:app|identifier", std::string(config::kIdentifier));
  // The package kind this build updates itself as (see the updater's platform keys).
  add_constant(router, "plugin:app|bundle_type", std::string("tar"));
  add_constant(router, "plugin:app|supports_multiple_windows", true);
  add_constant(router, "plugin:app|shell_version",
               fmt::format("webkitgtk-{}.{}.{}", webkit_get_major_version(),
                           webkit_get_minor_version(), webkit_get_micro_version()));
}

}  // namespace lumeno::gtk
