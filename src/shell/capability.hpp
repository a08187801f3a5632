// The capability "desktop": which windows and pages may call which plugin commands, and the URL
// scopes of the HTTP and opener plugins. Refusals read "Command {name} not allowed by ACL".
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lumeno::shell {

// Every plugin command the capability grants ("plugin:http|fetch", ...).
std::span<const std::string_view> granted_plugin_commands();

// Glob where "*" matches any run of characters (including none) and every other byte itself.
bool glob_matches(std::string_view pattern, std::string_view text);

// True for pages served from the program's own origin (and from the development server in builds
// that load it).
bool is_local_page(std::string_view page_url, bool dev_server_build);

// Scope entries. api_base_url is the configured service API base URL; its origin is allowed over
// https with any path. Plain http to port 3000 on 127.0.0.1 or localhost is allowed too, and to
// the API's own port when the API itself is plain http on loopback.
bool http_scope_allows(std::string_view url, std::string_view api_base_url);
// mailto, tel, http and https URLs.
bool opener_scope_allows(std::string_view url);

struct PluginCall {
  std::string_view window_label;
  bool local_page = false;
  std::string_view command;                    // "plugin:http|fetch"
  std::optional<std::string_view> scoped_url;  // target URL of http and opener calls
};

// Allowed when the label matches "main" or "secondary-*", the page is local, the command is granted
// and, for http and opener calls, the URL is within the scope.
[[nodiscard]] std::expected<void, std::string> check_capability(const PluginCall& call,
                                                                std::string_view api_base_url);

}  // namespace lumeno::shell
