// The desktop program on GTK: single instance, the main window and its life, the tray, the
// window-state hooks, the command bridge and the event channel, and the exit path.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/dispatcher.hpp"
#include "bridge/runtime.hpp"
#include "common/glib_ptr.hpp"
#include "keychain/commands.hpp"
#include "platform/gtk/event_channel.hpp"
#include "platform/gtk/instance_lock.hpp"
#include "platform/gtk/tray.hpp"
#include "platform/gtk/webview_window.hpp"
#include "services/http_engine.hpp"
#include "services/proxy.hpp"
#include "shell/ipc_router.hpp"
#include "shell/window_state.hpp"
#include "sync/upload_engine.hpp"
#include "watch/sync_service.hpp"

namespace lumeno::gtk {

struct DesktopOptions {
  // Test builds only: let WebKitWebDriver drive the program.
  bool automation = false;
  // The executable and its arguments, to start again after "restart_app".
  std::string executable;
  std::vector<std::string> arguments;
  // Where the service is: the build's setting, or a test build's loopback service.
  std::string api_base_url;
  std::string web_origin;
  // How long the window stays hidden with nothing running before its page is released (0: never).
  int release_page_after_s = 0;
  // Started at sign-in by the autostart entry: the window stays in the tray until asked for.
  bool start_hidden = false;
  // The folder of the program's log file, or why it has none.
  std::expected<std::filesystem::path, std::string> log_folder = std::unexpected("not opened");
};

// The exit code of a restart: the largest signed 32-bit integer.
inline constexpr int kRestartExitCode = 2147483647;

class DesktopApp {
 public:
  explicit DesktopApp(DesktopOptions options);
  ~DesktopApp();
  DesktopApp(const DesktopApp&) = delete;
  DesktopApp& operator=(const DesktopApp&) = delete;

  // Runs until the program exits; returns the exit code.
  int run(const char* argv0);

  void show_main_window();
  // The one exit path: saves the window state, then ends the event loop with `code`.
  void request_exit(int code);

 private:
  void setup();
  void create_main_window();
  void register_plugins();
  void start_safety_timer();
  void on_tray_menu(std::string_view id);
  WebviewWindow::Hooks window_hooks();
  void deliver_to_all(const std::string& message_json);
  std::optional<WebviewWindow*> window_by_label(std::string_view label);
  void save_window_state();
  // Tells the web UI where the service is, so both halves always talk to the same one.
  std::string service_page_script() const;
  void relaunch();
  // Second windows, the context menu and app events (desktop_app_windows.cpp).
  void register_window_commands();
  // The background sync's commands, the tray's status line and the save dialog
  // (desktop_app_sync.cpp).
  void register_background_sync();
  void on_sync_tray_action(std::string_view action);
  // Memory given back while hidden in the tray (desktop_app_idle.cpp).
  void set_page_busy(bool busy);
  // `at_least_s`: a page just brought back gets time to start and say what it holds.
  void schedule_page_release(int at_least_s = 0);
  void cancel_page_release();
  [[nodiscard]] std::expected<void, std::string> open_secondary_window(const bridge::Json& args);

  DesktopOptions options_;
  GObjectPtr<GtkApplication> app_;
  GObjectPtr<WebKitWebContext> web_context_;
  std::optional<InstanceLock> lock_;
  bridge::Runtime runtime_;
  // Destroyed before the runtime, whose tasks its transfers resume.
  sync::UploadEngine uploads_;
  // The proxy choice, read by both HTTP clients below on their own threads.
  services::ProxyResolver proxy_;
  services::HttpEngine http_;
  EventChannel events_;
  // Emits through events_ from its watcher thread, so it is destroyed before events_.
  std::unique_ptr<watch::SyncService> sync_;
  keychain::CredentialQueue credentials_;
  bridge::Dispatcher dispatcher_;
  shell::IpcRouter router_;
  shell::WindowStateStore window_state_;
  std::unique_ptr<WebviewWindow> main_;
  std::map<std::string, std::unique_ptr<WebviewWindow>, std::less<>> secondary_;
  std::unique_ptr<Tray> tray_;
  guint geometry_timer_ = 0;       // a pending look at the main window's geometry
  guint release_timer_ = 0;        // a pending release of the hidden main window's page
  bool page_busy_ = false;         // the page runs or holds an upload
  bool first_page_shown_ = false;  // later page loads leave the window as it is
  bool set_up_ = false;
  bool exiting_ = false;
  bool restart_ = false;
  int exit_code_ = 0;
};

// Builds and runs the program; the whole of main().
int run_desktop_app(int argc, char** argv);

}  // namespace lumeno::gtk
