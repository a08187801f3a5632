// The plugin commands that need the program's windows: listing them, opening second windows, the
// native context menu and events sent from a page. Second windows load the program's own pages (or
// a remote image URL, which gets no bridge) and close normally.
#include <fmt/format.h>

#include "platform/gtk/desktop_app.hpp"
#include "shell/build_config.hpp"
#include "shell/capability.hpp"

namespace lumeno::gtk {
namespace {

using bridge::CommandResult;
using bridge::Json;
using Reply = bridge::Dispatcher::Reply;

// Falls back when the arguments are not an object, the key is missing or its value is not a
// string, so {"label": 7} reads as the fallback instead of raising a type error.
std::string string_or(const Json& args, const char* key, std::string fallback) {
  if (args.is_object() && args.contains(key) && args[key].is_string())
    return args[key].get<std::string>();
  return fallback;
}

// Takes any JSON number; a fraction is cut towards zero, so 10.9 becomes 10. Strings such as "10"
// give the fallback.
int int_or(const Json& args, const char* key, int fallback) {
  if (args.is_object() && args.contains(key) && args[key].is_number()) return args[key].get<int>();
  return fallback;
}

// One native popup menu built from the page's items; answers with the chosen id or null.
struct PopupMenu {
  GObjectPtr<GtkMenu> menu;
  Reply reply;  // set while the menu is up
  // Empty until an item's "activate" handler fills it; still empty when the menu has closed means
  // that nothing was picked.
  std::optional<std::string> chosen;
};

}  // namespace

// Checks the label and URL before creating anything, so a refused request leaves no window behind.
// On success the window is owned by `secondary_` under its label, the map that get_all_windows
// lists.
std::expected<void, std::string> DesktopApp::open_secondary_window(const Json& args) {
  const std::string label = string_or(args, "label", "");
  if (!shell::glob_matches("secondary-*", label)) {
    return std::unexpected(
        fmt::format("a second window needs a label that starts with secondary-, not `{}`", label));
  }
  // The label is the map key and the handle by which windows are found, so it must be unique while
  // the window lives.
  if (secondary_.contains(label))
    return std::unexpected(fmt::format("a window labelled {} already exists", label));
  std::string url = string_or(args, "url", "/");
  if (url.starts_with("/")) {
    url = std::string(config::kOrigin) + url;
  } else if (!url.starts_with("https://") && !url.starts_with("http://")) {
    return std::unexpected(fmt::format("cannot open `{}` in a window", url));
  }
  WebviewWindow::Options options{label,
                                 string_or(args, "title", std::string(config::kProductName)),
                                 int_or(args, "width", 1100),
                                 int_or(args, "height", 760),
                                 false,
                                 args.is_object() && args.value("center", false),
                                 service_page_script()};
  auto hooks = window_hooks();
  // Must be set before `hooks` is moved into the window below. `release` takes the pointer without
  // deleting it and `erase` then drops the empty entry, so the label is free again at once while
  // the object itself lives until the idle callback deletes it.
  hooks.destroyed = [this](WebviewWindow& window) {
    auto found = secondary_.find(window.label());
    if (found == secondary_.end()) return;
    // This runs inside the window's own destruction: the object goes on the next turn of the loop.
    auto* doomed = found->second.release();
    secondary_.erase(found);
    g_idle_add(
        +[](gpointer p) -> gboolean {
          delete static_cast<WebviewWindow*>(p);
          return G_SOURCE_REMOVE;
        },
        doomed);
  };
  auto window =
      std::make_unique<WebviewWindow>(web_context_.get(), std::move(options), std::move(hooks));
  // Ties the window to the application, which GTK keeps running for as long as it has windows.
  gtk_application_add_window(app_.get(), window->window());
  window->load(url);
  gtk_widget_show(GTK_WIDGET(window->window()));
  secondary_.emplace(label, std::move(window));
  return {};
}

// Most commands here answer before they return, and `add` wraps those: it passes the function's
// result straight to the reply. The popup command has to wait for the user, so it is registered on
// the router directly and keeps its reply.
void DesktopApp::register_window_commands() {
  auto add = [this](std::string name, std::function<CommandResult(const shell::IpcCall&)> run) {
    router_.add_plugin_command(
        std::move(name), {[run = std::move(run)](const shell::IpcCall& call, const Reply& reply) {
                            reply(run(call));
                          },
                          nullptr});
  };
  // The main window comes first when it exists, then the second windows in the order of the map.
  add("plugin:window|get_all_windows", [this](const shell::IpcCall&) -> CommandResult {
    Json labels = Json::array();
    if (main_) labels.push_back(main_->label());
    for (const auto& [label, window] : secondary_) labels.push_back(label);
    return labels;
  });
  add("plugin:webview|create_webview_window", [this](const shell::IpcCall& call) -> CommandResult {
    if (auto opened = open_secondary_window(call.args); !opened)
      return std::unexpected(opened.error());
    return Json(nullptr);
  });
  add("plugin:event|emit", [this](const shell::IpcCall& call) -> CommandResult {
    events_.emit(string_or(call.args, "event", ""),
                 call.args.is_object() ? call.args.value("payload", Json()) : Json());
    return Json(nullptr);
  });
  // Unlike emit, this reaches one window, and an unknown label is an error instead of being
  // ignored.
  add("plugin:event|emit_to", [this](const shell::IpcCall& call) -> CommandResult {
    auto target = window_by_label(string_or(call.args, "target", ""));
    if (!target)
      return std::unexpected(
          fmt::format("window not found: {}", string_or(call.args, "target", "")));
    // Same two keys as the messages EventChannel::emit builds, so a page can read both alike.
    // `replace` swaps invalid UTF-8 for the replacement character; the default handler would
    // throw.
    Json message{{"event", string_or(call.args, "event", "")},
                 {"payload", call.args.is_object() ? call.args.value("payload", Json()) : Json()}};
    (*target)->deliver_event(message.dump(-1, ' ', false, Json::error_handler_t::replace));
    return Json(nullptr);
  });
  // Listening happens in the page itself; the shell delivers every event to every page.
  add("plugin:event|listen", [](const shell::IpcCall&) -> CommandResult { return Json(nullptr); });
  add("plugin:event|unlisten",
      [](const shell::IpcCall&) -> CommandResult { return Json(nullptr); });

  // Shared by the three menu commands below, whose captures keep the map alive for as long as any
  // of them is registered. Ids start at 1, which leaves 0 free as the "no id given" value that
  // finds no menu.
  auto menus = std::make_shared<std::map<std::uint64_t, std::shared_ptr<PopupMenu>>>();
  auto next_menu = std::make_shared<std::uint64_t>(1);
  add("plugin:menu|new", [menus, next_menu](const shell::IpcCall& call) -> CommandResult {
    if (!call.args.is_object() || !call.args.contains("items") || !call.args["items"].is_array()) {
      return std::unexpected("invalid args `items`: expected an array");
    }
    auto popup = std::make_shared<PopupMenu>();
    // A new GTK widget has a floating reference. Sinking it makes the reference ours, and `adopt`
    // then hands that one to the smart pointer without adding another.
    popup->menu = adopt(GTK_MENU(g_object_ref_sink(gtk_menu_new())));
    for (const auto& item : call.args["items"]) {
      if (!item.is_object()) continue;
      if (item.value("kind", std::string()) == "separator") {
        gtk_menu_shell_append(GTK_MENU_SHELL(popup->menu.get()), gtk_separator_menu_item_new());
        continue;
      }
      GtkWidget* entry = gtk_menu_item_new_with_label(item.value("text", std::string()).c_str());
      gtk_widget_set_sensitive(entry, item.value("enabled", true) ? TRUE : FALSE);
      // The item owns this copy of the id: GLib calls the deleter when the item is finalized, so
      // the string outlives the JSON arguments it came from.
      auto* id = new std::string(item.value("id", std::string()));
      g_object_set_data_full(G_OBJECT(entry), "lumeno-id", id,
                             [](gpointer p) { delete static_cast<std::string*>(p); });
      // The handler holds a plain pointer to the PopupMenu. That struct must stay in the map while
      // its menu can still send signals, which is why close leaves a menu that is up alone.
      g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem* self, gpointer data) {
                         auto* state = static_cast<PopupMenu*>(data);
                         state->chosen = *static_cast<std::string*>(
                             g_object_get_data(G_OBJECT(self), "lumeno-id"));
                       }),
                       popup.get());
      gtk_menu_shell_append(GTK_MENU_SHELL(popup->menu.get()), entry);
    }
    // GTK creates widgets hidden, so without this the items would not appear when the menu opens.
    gtk_widget_show_all(GTK_WIDGET(popup->menu.get()));
    const auto rid = (*next_menu)++;
    (*menus)[rid] = popup;
    return Json(rid);
  });
  router_.add_plugin_command(
      "plugin:menu|popup",
      {[this, menus](const shell::IpcCall& call, const Reply& reply) {
         // A missing `rid` becomes 0 and ends in the "no menu with id 0" error below.
         const auto rid = call.args.is_object() ? call.args.value("rid", std::uint64_t{0}) : 0;
         auto found = menus->find(rid);
         auto window = window_by_label(call.window_label);
         if (found == menus->end() || !window)
           return reply(std::unexpected(fmt::format("no menu with id {}", rid)));
         auto popup = found->second;
         // One menu can be opened several times. Without the reset, dismissing it the second time
         // would answer with the first choice.
         popup->chosen.reset();
         popup->reply = reply;
         // "deactivate" comes before the chosen item's "activate": answer on the next turn of the
         // loop.
         g_signal_handlers_disconnect_matched(popup->menu.get(), G_SIGNAL_MATCH_ID,
                                              g_signal_lookup("deactivate", GTK_TYPE_MENU_SHELL), 0,
                                              nullptr, nullptr, nullptr);
         // Connected anew for each popup; the disconnect above keeps handlers from piling up on a
         // menu that is opened repeatedly.
         g_signal_connect(popup->menu.get(), "deactivate",
                          G_CALLBACK(+[](GtkMenuShell*, gpointer data) {
                            g_idle_add(
                                +[](gpointer p) -> gboolean {
                                  auto* state = static_cast<PopupMenu*>(p);
                                  // Taking the reply out means it is used once, and leaves it null
                                  // so that close may drop the menu. Picking the item with id
                                  // "copy" runs deactivate, then activate, which sets `chosen`,
                                  // then this callback, which answers "copy". Dismissing the menu
                                  // skips activate and answers null.
                                  if (auto answer = std::exchange(state->reply, nullptr)) {
                                    answer(state->chosen ? Json(*state->chosen) : Json(nullptr));
                                  }
                                  return G_SOURCE_REMOVE;
                                },
                                data);
                          }),
                          popup.get());
         // A one-pixel rectangle at the page's coordinates, relative to the webview; the menu's
         // top-left corner is placed on its top-left corner.
         GdkRectangle at{int_or(call.args, "x", 0), int_or(call.args, "y", 0), 1, 1};
         // Null until the view is realized. The reply is taken out in that case too, otherwise the
         // menu would count as still up and could not be closed.
         GdkWindow* target = gtk_widget_get_window(GTK_WIDGET((*window)->view()));
         if (!target)
           return std::exchange(popup->reply, nullptr)(std::unexpected("the window is not shown"));
         gtk_menu_popup_at_rect(popup->menu.get(), target, &at, GDK_GRAVITY_NORTH_WEST,
                                GDK_GRAVITY_NORTH_WEST, nullptr);
       },
       nullptr});
  // Answers null for unknown ids as well, so closing twice is harmless to the caller.
  add("plugin:resources|close", [menus](const shell::IpcCall& call) -> CommandResult {
    const auto rid = call.args.is_object() ? call.args.value("rid", std::uint64_t{0}) : 0;
    auto found = menus->find(rid);
    // A menu still up keeps its state until it answers.
    if (found != menus->end() && !found->second->reply) menus->erase(found);
    return Json(nullptr);
  });
}

}  // namespace lumeno::gtk
