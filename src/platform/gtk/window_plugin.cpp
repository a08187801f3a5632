// The window plugin's read-only queries, plus the title-bar maximise toggle. Sizes and positions
// are physical pixels, like the window-state file. The capability refuses every other command that
// would change a window.
#include <gtk/gtk.h>

#include <fmt/format.h>

#include "platform/gtk/gtk_window_port.hpp"
#include "platform/gtk/plugins.hpp"
#include "platform/gtk/webview_window.hpp"

namespace lumeno::gtk {
namespace {

using Query = std::function<bridge::CommandResult(GtkWindow*)>;

// A window that is not realised yet has no GdkWindow, so every flag asked for here reads as false
// until then.
bool has_state(GtkWindow* window, GdkWindowState flag) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk_window && (gdk_window_get_state(gdk_window) & flag) != 0;
}

// Turns the port's size into a JSON reply and passes its error text through unchanged, so the page
// sees the port's own reason.
[[nodiscard]] bridge::CommandResult size_json(
    std::expected<shell::PhysicalSize, std::string> size) {
  if (!size) return std::unexpected(size.error());
  return bridge::Json{{"width", size->width}, {"height", size->height}};
}

}  // namespace

// Registers one router command per table row, named like plugin:window|title. A call first settles
// which window it means, then find looks that window up, and the row's query runs on its GtkWindow
// and fills the reply.
void register_window_plugin(
    shell::IpcRouter& router,
    std::function<std::optional<WebviewWindow*>(std::string_view label)> find) {
  // Each lambda names its return type where it gives back a bare bool, string, number or error,
  // because Query expects a CommandResult. The != FALSE tests turn GTK's integer gboolean into a
  // real bool, so the page gets true and not 1.
  const std::pair<const char*, Query> queries[] = {
      {"is_visible",
       [](GtkWindow* w) -> bridge::CommandResult {
         // This is the widget's own show flag, so a minimised window still answers true.
         return gtk_widget_get_visible(GTK_WIDGET(w)) != FALSE;
       }},
      {"is_maximized",
       [](GtkWindow* w) -> bridge::CommandResult { return gtk_window_is_maximized(w) != FALSE; }},
      {"is_minimized",
       [](GtkWindow* w) -> bridge::CommandResult {
         return has_state(w, GDK_WINDOW_STATE_ICONIFIED);
       }},
      {"is_fullscreen",
       [](GtkWindow* w) -> bridge::CommandResult {
         return has_state(w, GDK_WINDOW_STATE_FULLSCREEN);
       }},
      {"is_focused",
       [](GtkWindow* w) -> bridge::CommandResult { return gtk_window_is_active(w) != FALSE; }},
      {"is_decorated",
       [](GtkWindow* w) -> bridge::CommandResult { return gtk_window_get_decorated(w) != FALSE; }},
      {"is_resizable",
       [](GtkWindow* w) -> bridge::CommandResult { return gtk_window_get_resizable(w) != FALSE; }},
      {"title",
       [](GtkWindow* w) -> bridge::CommandResult {
         // GTK gives NULL for a window that never had a title, and a std::string must not be built
         // from NULL.
         const char* title = gtk_window_get_title(w);
         return std::string(title ? title : "");
       }},
      {"scale_factor",
       [](GtkWindow* w) -> bridge::CommandResult {
         return gtk_widget_get_scale_factor(GTK_WIDGET(w));
       }},
      {"outer_size", [](GtkWindow* w) { return size_json(GtkWindowPort(w).outer_size()); }},
      {"inner_size",
       [](GtkWindow* w) -> bridge::CommandResult {
         // GTK allocations are in logical pixels: 800 by 600 at scale 2 is answered as 1600 by
         // 1200.
         const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
         return bridge::Json{{"width", gtk_widget_get_allocated_width(GTK_WIDGET(w)) * scale},
                             {"height", gtk_widget_get_allocated_height(GTK_WIDGET(w)) * scale}};
       }},
      {"outer_position",
       [](GtkWindow* w) -> bridge::CommandResult {
         auto position = GtkWindowPort(w).outer_position();
         if (!position) return std::unexpected(position.error());
         return bridge::Json{{"x", position->x}, {"y", position->y}};
       }},
      {"inner_position",
       [](GtkWindow* w) -> bridge::CommandResult {
         GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w));
         // Without a GdkWindow there is no origin to ask for, so the query fails instead of
         // answering 0, 0 as if it were a position.
         if (!gdk_window) return std::unexpected("the window is not shown");
         int x = 0;
         int y = 0;
         gdk_window_get_origin(gdk_window, &x, &y);
         // The origin comes in logical root coordinates and needs the same scaling as the sizes: x
         // 100 at scale 2 becomes 200.
         const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
         return bridge::Json{{"x", x * scale}, {"y", y * scale}};
       }},
      {"is_closable",
       [](GtkWindow* w) -> bridge::CommandResult { return gtk_window_get_deletable(w) != FALSE; }},
      // GTK 3 has no switch of its own for these: a window manager maximises what can be resized
      // and minimises any top-level window.
      {"is_maximizable",
       [](GtkWindow* w) -> bridge::CommandResult { return gtk_window_get_resizable(w) != FALSE; }},
      {"is_minimizable", [](GtkWindow*) -> bridge::CommandResult { return true; }},
      {"is_always_on_top",
       [](GtkWindow* w) -> bridge::CommandResult { return has_state(w, GDK_WINDOW_STATE_ABOVE); }},
      {"is_enabled",
       [](GtkWindow* w) -> bridge::CommandResult {
         return gtk_widget_get_sensitive(GTK_WIDGET(w)) != FALSE;
       }},
      // The one granted change: what a double click on a title bar does.
      {"internal_toggle_maximize",
       [](GtkWindow* w) -> bridge::CommandResult {
         // A window of fixed size is left alone, yet the call still succeeds with null. Maximising
         // is a request to the window manager, so is_maximized can give the old state for a moment
         // afterwards.
         if (gtk_window_get_resizable(w)) {
           if (gtk_window_is_maximized(w)) {
             gtk_window_unmaximize(w);
           } else {
             gtk_window_maximize(w);
           }
         }
         return nullptr;
       }},
  };
  // The table is gone once this function returns, so each handler keeps its own copies of find and
  // query.
  for (const auto& [name, query] : queries) {
    // `query = query`: clang 14, which clang-tidy parses with, cannot capture a structured binding.
    router.add_plugin_command(
        fmt::format("plugin:window|{}", name),
        {[find, query = query](const shell::IpcCall& call, const bridge::Dispatcher::Reply& reply) {
           // The calling window is the default target. A string "label" argument overrides it, so
           // a call from "main" with label "settings" asks about "settings"; a label of another
           // type is ignored.
           std::string label = call.window_label;
           if (call.args.is_object() && call.args.contains("label") &&
               call.args["label"].is_string()) {
             label = call.args["label"].get<std::string>();
           }
           auto window = find(label);
           // Only an empty optional counts as not found. A pointer inside it is used without a
           // further check, so find must not wrap a null one.
           if (!window) {
             reply(std::unexpected(fmt::format("window not found: {}", label)));
             return;
           }
           reply(query((*window)->window()));
         },
         nullptr});
  }
}

}  // namespace lumeno::gtk
