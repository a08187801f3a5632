// The capability "desktop": the granted plugin commands, the window-label and local-page checks,
// and the URL scopes of the http and opener plugins, including the small URL splitter they share.
#include "shell/capability.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace lumeno::shell {
namespace {

// The size is part of the contract: a missing or extra entry fails to compile.
constexpr std::array<std::string_view, 125> kGranted = {
    // app ("shell_version" is the query of the shell platform's own version)
    "plugin:app|bundle_type",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|supports_multiple_windows",
    "plugin:app|version",
    "plugin:app|shell_version",
    // autostart
    "plugin:autostart|disable",
    "plugin:autostart|enable",
    "plugin:autostart|is_enabled",
    // dialog
    "plugin:dialog|open",
    // event
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    // http
    "plugin:http|fetch",
    "plugin:http|fetch_cancel",
    "plugin:http|fetch_cancel_body",
    "plugin:http|fetch_read_body",
    "plugin:http|fetch_send",
    // image
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    // menu
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    // notification
    "plugin:notification|batch",
    "plugin:notification|cancel",
    "plugin:notification|check_permissions",
    "plugin:notification|create_channel",
    "plugin:notification|delete_channel",
    "plugin:notification|get_active",
    "plugin:notification|get_pending",
    "plugin:notification|is_permission_granted",
    "plugin:notification|list_channels",
    "plugin:notification|notify",
    "plugin:notification|permission_state",
    "plugin:notification|register_action_types",
    "plugin:notification|register_listener",
    "plugin:notification|remove_active",
    "plugin:notification|remove_listener",
    "plugin:notification|request_permission",
    "plugin:notification|show",
    // opener
    "plugin:opener|open_url",
    "plugin:opener|reveal_item_in_dir",
    // path
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    // resources
    "plugin:resources|close",
    // tray
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_icon_with_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    // updater
    "plugin:updater|check",
    "plugin:updater|download",
    "plugin:updater|download_and_install",
    "plugin:updater|install",
    // webview: read-only queries plus creating a window
    "plugin:webview|create_webview_window",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    // window: read-only queries only; moving, resizing, showing or focusing stays refused
    "plugin:window|activity_name",
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|scene_identifier",
    "plugin:window|theme",
    "plugin:window|title",
};

constexpr std::array<std::string_view, 2> kWindowPatterns = {"main", "secondary-*"};

constexpr std::string_view kLocalOrigin = "lumeno://localhost";
constexpr std::string_view kDevServerOrigin = "http://localhost:1420";

constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::ranges::equal(a, b, {}, ascii_lower, ascii_lower);
}

// The origin must end exactly where the URL's authority does, or "lumeno://localhost.evil.com/" and
// "lumeno://localhost@evil/" would pass as prefixes.
bool has_origin(std::string_view url, std::string_view origin) {
  if (url.size() < origin.size() || !iequals(url.substr(0, origin.size()), origin)) return false;
  return url.size() == origin.size() || url[origin.size()] == '/';
}

bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The scheme before the first ':', lowercased, or nothing when the URL does not start with one.
std::optional<std::string> scheme_of(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(url[0])) return std::nullopt;
  std::string scheme;
  for (char c : url.substr(0, colon)) {
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    scheme += ascii_lower(c);
  }
  return scheme;
}

struct UrlParts {
  std::string scheme;  // lowercased
  bool has_userinfo = false;
  std::string host;                   // lowercased
  std::optional<std::uint16_t> port;  // only when written in the URL
  std::string_view rest;              // path, query and fragment
};

// Splits "scheme://[userinfo@]host[:port][rest]". Deliberately stricter than a browser: a host may
// only hold letters, digits, '.', '-' (or be a bracketed IPv6 literal), so percent-encoded,
// backslash or whitespace tricks that other parsers would read as a different host are refused
// outright.
std::optional<UrlParts> split_url(std::string_view url) {
  UrlParts parts;
  auto scheme = scheme_of(url);
  if (!scheme) return std::nullopt;
  parts.scheme = std::move(*scheme);
  url.remove_prefix(parts.scheme.size() + 1);
  if (!url.starts_with("//")) return std::nullopt;
  url.remove_prefix(2);

  const auto authority_end = std::min(url.find_first_of("/?#"), url.size());
  std::string_view authority = url.substr(0, authority_end);
  parts.rest = url.substr(authority_end);

  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    parts.has_userinfo = true;
    authority.remove_prefix(at + 1);
  }

  std::string_view port_text;
  bool has_port = false;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    const auto inside = authority.substr(1, close - 1);
    if (inside.empty() || !std::ranges::all_of(inside, [](char c) {
          return is_digit(c) || (ascii_lower(c) >= 'a' && ascii_lower(c) <= 'f') || c == ':' ||
                 c == '.';
        })) {
      return std::nullopt;
    }
    const auto after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return std::nullopt;
      has_port = true;
      port_text = after.substr(1);
    }
    authority = authority.substr(0, close + 1);
  } else {
    if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
      has_port = true;
      port_text = authority.substr(colon + 1);
      authority = authority.substr(0, colon);
    }
    if (authority.empty() || !std::ranges::all_of(authority, [](char c) {
          return is_alpha(c) || is_digit(c) || c == '.' || c == '-';
        })) {
      return std::nullopt;
    }
  }
  for (char c : authority) parts.host += ascii_lower(c);

  if (has_port) {
    if (port_text.empty()) return std::nullopt;
    unsigned value = 0;
    for (char c : port_text) {
      if (!is_digit(c)) return std::nullopt;
      value = value * 10 + static_cast<unsigned>(c - '0');
      if (value > 65535) return std::nullopt;
    }
    parts.port = static_cast<std::uint16_t>(value);
  }
  return parts;
}

bool is_granted(std::string_view command) {
  return std::ranges::find(kGranted, command) != kGranted.end();
}

}  // namespace

std::span<const std::string_view> granted_plugin_commands() {
  return kGranted;
}

bool glob_matches(std::string_view pattern, std::string_view text) {
  // Greedy match with one backtrack point: on a mismatch the last '*' absorbs one more character,
  // which is enough for '*'-only globs and keeps the work linear in practice.
  std::size_t p = 0;
  std::size_t t = 0;
  std::optional<std::size_t> star;
  std::size_t star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star) {
      p = *star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool is_local_page(std::string_view page_url, bool dev_server_build) {
  return has_origin(page_url, kLocalOrigin) ||
         (dev_server_build && has_origin(page_url, kDevServerOrigin));
}

bool http_scope_allows(std::string_view url, std::string_view api_base_url) {
  const auto target = split_url(url);
  if (!target || target->has_userinfo) return false;

  const auto api = split_url(api_base_url);
  const auto loopback = [](const auto& u) {
    return u.host == "127.0.0.1" || u.host == "localhost";
  };
  if (target->scheme == "http") {
    if (!loopback(*target)) return false;
    // The local development port, or a loopback service the program was pointed at.
    return target->port == 3000 || (api && !api->has_userinfo && api->scheme == "http" &&
                                    loopback(*api) && api->port && target->port == api->port);
  }
  if (target->scheme != "https") return false;

  if (!api || api->has_userinfo) return false;
  // The API's origin is allowed over https only, so a port it does not name is https's own.
  return target->host == api->host && target->port.value_or(443) == api->port.value_or(443);
}

bool opener_scope_allows(std::string_view url) {
  const auto scheme = scheme_of(url);
  return scheme &&
         (*scheme == "mailto" || *scheme == "tel" || *scheme == "http" || *scheme == "https");
}

std::expected<void, std::string> check_capability(const PluginCall& call,
                                                  std::string_view api_base_url) {
  auto refuse = [&] {
    return std::unexpected(fmt::format("Command {} not allowed by ACL", call.command));
  };

  const bool window_ok = std::ranges::any_of(kWindowPatterns, [&](std::string_view pattern) {
    return glob_matches(pattern, call.window_label);
  });
  if (!window_ok || !call.local_page || !is_granted(call.command)) return refuse();

  // A call that should carry a URL but does not is refused: the scope cannot vouch for it.
  if (call.command.starts_with("plugin:http|")) {
    if (call.command == "plugin:http|fetch" && !call.scoped_url) return refuse();
    if (call.scoped_url && !http_scope_allows(*call.scoped_url, api_base_url)) return refuse();
  } else if (call.command == "plugin:opener|open_url") {
    if (!call.scoped_url || !opener_scope_allows(*call.scoped_url)) return refuse();
  }
  return {};
}

}  // namespace lumeno::shell
