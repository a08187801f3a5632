// Routes one call from a webview: refuses every call from a page that is not the program's own,
// sends "plugin:*" commands through the capability check to their plugin, and everything else to
// the dispatcher of the program's own commands; unknown names answer "Command {name} not found".
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/command.hpp"
#include "bridge/dispatcher.hpp"

namespace lumeno::shell {

struct IpcCall {
  std::string window_label;
  std::string page_url;
  std::string command;
  bridge::Json args;           // the arguments object (null when the page sent none)
  bool bytes_payload = false;  // the page sent a binary payload instead of arguments
};

// A plugin command's handler and, for scoped plugins, where its target URL sits in the arguments.
struct PluginCommand {
  std::function<void(const IpcCall& call, bridge::Dispatcher::Reply reply)> run;
  std::function<std::optional<std::string>(const bridge::Json& args)> scoped_url;
};

class IpcRouter {
 public:
  IpcRouter(bridge::Dispatcher& dispatcher, std::string api_base_url, bool dev_server_build);

  void add_plugin_command(std::string name, PluginCommand command);

  // Answers reply exactly once.
  void route(const IpcCall& call, const bridge::Dispatcher::Reply& reply);

 private:
  bridge::Dispatcher& dispatcher_;
  std::string api_base_url_;
  bool dev_server_build_;
  std::map<std::string, PluginCommand, std::less<>> plugins_;
};

// The JSON text the page's forwarder expects for a call's outcome: {"id":…,"ok":true,"value":…}
// or {"id":…,"ok":false,"error":"…"}.
std::string encode_reply(const bridge::Json& id, const bridge::CommandResult& result);

}  // namespace lumeno::shell
