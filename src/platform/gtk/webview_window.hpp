// One top-level window with its webview, its own content manager and the bridge injected into it.
// The window's owner decides what loads, closes and calls mean through the hooks.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "bridge/dispatcher.hpp"
#include "common/glib_ptr.hpp"
#include "shell/ipc_router.hpp"

namespace lumeno::gtk {

class WebviewWindow {
 public:
  struct Hooks {
    std::function<void(WebviewWindow&)> load_finished;
    // True keeps the window (the close is cancelled).
    std::function<bool(WebviewWindow&)> close_requested;
    // Shown on screen, moved, resized, maximised or restored.
    std::function<void(WebviewWindow&)> geometry_changed;
    std::function<void(const shell::IpcCall&, const bridge::Dispatcher::Reply&)> ipc;
    // The window is gone (closed for good); the owner drops this object later, never inside.
    std::function<void(WebviewWindow&)> destroyed;
  };

  struct Options {
    std::string label;
    std::string title;
    int width = 0;  // logical pixels
    int height = 0;
    bool controlled_by_automation = false;
    bool centered = false;
    // Run in the program's own pages after the bridge and before their scripts (may be empty).
    std::string page_script;
  };

  WebviewWindow(WebKitWebContext* context, Options options, Hooks hooks);
  ~WebviewWindow();
  WebviewWindow(const WebviewWindow&) = delete;
  WebviewWindow& operator=(const WebviewWindow&) = delete;

  const std::string& label() const { return options_.label; }
  GtkWindow* window() const { return window_.get(); }
  WebKitWebView* view() const { return view_; }

  void load(const std::string& url);
  // Hands a native event (the JSON text {"event":…,"payload":…}) to the page's listeners.
  void deliver_event(const std::string& message_json);
  // Show, un-minimise, focus; each request independent of the others.
  void show_and_focus();
  // Ends the page's web process to give its memory back; restore_page() loads the page again.
  void release_page();
  void restore_page();
  bool page_released() const { return released_; }

 private:
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  void install_bridge();

  Options options_;
  Hooks hooks_;
  GObjectPtr<GtkWindow> window_;
  GObjectPtr<WebKitUserContentManager> content_;
  WebKitWebView* view_ = nullptr;  // owned by the window's widget tree
  bool destroyed_ = false;
  bool released_ = false;
};

}  // namespace lumeno::gtk
