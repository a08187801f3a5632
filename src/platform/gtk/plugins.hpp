// Registration of the shell's own plugin commands with the router.
#pragma once

#include <gtk/gtk.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/dispatcher.hpp"
#include "services/http_engine.hpp"
#include "services/proxy.hpp"
#include "shell/ipc_router.hpp"

namespace lumeno::gtk {

class WebviewWindow;

// Every granted plugin command answers "{command} is not supported on Linux" until a real plugin
// registers the name; call before the other registrations.
void register_unsupported_plugins(shell::IpcRouter& router);

// "plugin:app|…": the program's name, version and identifier, and the shell's version.
void register_app_plugin(shell::IpcRouter& router);

// "plugin:window|…": read-only queries of a window, the caller's own unless `label` names another.
void register_window_plugin(
    shell::IpcRouter& router,
    std::function<std::optional<WebviewWindow*>(std::string_view label)> find);

// Notifications, autostart (starting `executable` with the argument that keeps it in the tray),
// the system opener and the native open dialog (parented to the calling window).
void register_desktop_plugins(shell::IpcRouter& router, std::string executable,
                              std::function<GtkWindow*(std::string_view label)> parent_of);

// "plugin:http|…": requests through the native HTTP engine, which must outlive the router.
void register_http_plugin(shell::IpcRouter& router, services::HttpEngine& engine);

// "plugin:updater|…": check, download, install and download_and_install of the self-update, with
// download progress as "updater-download" events; `executable` names the program in a release.
void register_updater_plugin(shell::IpcRouter& router, bridge::Runtime& runtime,
                             bridge::EventSink& events, const std::string& executable);

// "proxy_settings_get" and "proxy_settings_set" over `proxy`, which they load from the per-user
// configuration folder.
void register_network_commands(bridge::Dispatcher& dispatcher, services::ProxyResolver& proxy);

// "log_file_path" and "export_diagnostics" over the log in `log_folder` (or why there is none).
void register_diagnostics_commands(bridge::Dispatcher& dispatcher,
                                   std::expected<std::filesystem::path, std::string> log_folder);

// Test builds started with --automation only: commands that let end-to-end tests drive native
// behaviour that has no user-facing trigger yet (pushing an event through the event channel), and
// answer the native popup menu and file dialog as a user would.
void register_automation_commands(bridge::Dispatcher& dispatcher);
// The menu and dialog halves of the above (automation_commands_menu.cpp, …_dialog.cpp).
void register_automation_menu_commands(bridge::Dispatcher& dispatcher);
void register_automation_dialog_commands(bridge::Dispatcher& dispatcher);

}  // namespace lumeno::gtk
