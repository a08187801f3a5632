// The answer of every granted plugin command that this shell has no Linux counterpart for:
// "{command} is not supported on Linux". Registered before the real plugins, which take their names
// over, so a granted command never falls through to "Command {name} not found" — that text stays
// for names that are wrong, and the web UI can tell the two apart.
#include <fmt/format.h>

#include "platform/gtk/plugins.hpp"
#include "shell/capability.hpp"

namespace lumeno::gtk {

void register_unsupported_plugins(shell::IpcRouter& router) {
  for (std::string_view command : shell::granted_plugin_commands()) {
    router.add_plugin_command(std::string(command),
                              {[text = fmt::format("{} is not supported on Linux", command)](
                                   const shell::IpcCall&, const bridge::Dispatcher::Reply& reply) {
                                 reply(std::unexpected(text));
                               },
                               nullptr});
  }
}

}  // namespace lumeno::gtk
