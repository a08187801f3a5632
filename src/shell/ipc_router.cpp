// Call routing between the webviews and native code.
#include "shell/ipc_router.hpp"

#include <utility>

#include <fmt/format.h>

#include "bridge/args.hpp"
#include "bridge/json_text.hpp"
#include "shell/capability.hpp"

namespace lumeno::shell {

IpcRouter::IpcRouter(bridge::Dispatcher& dispatcher, std::string api_base_url,
                     bool dev_server_build)
    : dispatcher_(dispatcher),
      api_base_url_(std::move(api_base_url)),
      dev_server_build_(dev_server_build) {}

void IpcRouter::add_plugin_command(std::string name, PluginCommand command) {
  plugins_.insert_or_assign(std::move(name), std::move(command));
}

void IpcRouter::route(const IpcCall& call, const bridge::Dispatcher::Reply& reply) {
  const bool local = is_local_page(call.page_url, dev_server_build_);
  // Only the program's own pages may reach native code at all; the page script is never injected
  // elsewhere, so this is the second lock on the same door.
  if (!local) {
    reply(std::unexpected(fmt::format("Command {} not allowed by ACL", call.command)));
    return;
  }

  if (call.command.starts_with("plugin:")) {
    const auto plugin = plugins_.find(call.command);
    std::optional<std::string> url;
    if (plugin != plugins_.end() && plugin->second.scoped_url)
      url = plugin->second.scoped_url(call.args);
    PluginCall check{call.window_label, local, call.command, std::nullopt};
    if (url) check.scoped_url = *url;
    if (auto allowed = check_capability(check, api_base_url_); !allowed) {
      reply(std::unexpected(allowed.error()));
      return;
    }
    if (plugin == plugins_.end()) {
      reply(std::unexpected(bridge::command_not_found(call.command)));
      return;
    }
    plugin->second.run(call, reply);
    return;
  }

  auto args = call.bytes_payload ? bridge::Args::from_bytes(call.command)
                                 : bridge::Args::from_json(call.command, call.args);
  if (!dispatcher_.dispatch(call.command, std::move(args), reply)) {
    reply(std::unexpected(bridge::command_not_found(call.command)));
  }
}

std::string encode_reply(const bridge::Json& id, const bridge::CommandResult& result) {
  // Written as text directly so that an answer already in JSON text form is spliced, not re-parsed.
  std::string out = R"({"id":)";
  bridge::append_json(out, id);
  if (result) {
    out += R"(,"ok":true,"value":)";
    bridge::append_json(out, *result);
  } else {
    // Error texts can carry lossy file names: invalid UTF-8 is replaced, never thrown on.
    out += R"(,"ok":false,"error":)";
    bridge::append_json_string(out, result.error());
  }
  out += '}';
  return out;
}

}  // namespace lumeno::shell
