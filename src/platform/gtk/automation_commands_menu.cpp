// Test builds only: "automation_menu_answer" answers the native popup menu that
// "plugin:menu|popup" put up, as a pointer would — it picks the item with the given text, or
// dismisses the menu when no text is given — and reports the items that were shown. Only menus
// built from a page's items are touched (their items carry the page's ids); the tray's is not.
#include <gtk/gtk.h>

#include <fmt/format.h>

#include "bridge/args.hpp"
#include "common/glib_ptr.hpp"
#include "platform/gtk/plugins.hpp"

namespace lumeno::gtk {
namespace {

bool is_page_menu(GtkMenu* menu) {
  const GListPtr children(gtk_container_get_children(GTK_CONTAINER(menu)));
  bool found = false;
  for (GList* it = children.get(); it && !found; it = it->next)
    found = g_object_get_data(G_OBJECT(it->data), "lumeno-id") != nullptr;
  return found;
}

// The page menu that is up now; popup menus live in toplevel popup windows of their own.
GtkMenu* shown_page_menu() {
  GtkMenu* shown = nullptr;
  const GListPtr toplevels(gtk_window_list_toplevels());
  for (GList* it = toplevels.get(); it && !shown; it = it->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(it->data));
    if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(child) &&
        is_page_menu(GTK_MENU(child)))
      shown = GTK_MENU(child);
  }
  return shown;
}

}  // namespace

void register_automation_menu_commands(bridge::Dispatcher& dispatcher) {
  dispatcher.add_sync(
      "automation_menu_answer", [](const bridge::Args& args) -> bridge::CommandResult {
        auto choose = args.get_optional<std::string>("choose");
        if (!choose) return std::unexpected(choose.error());
        GtkMenu* menu = shown_page_menu();
        if (!menu) return std::unexpected("no native menu is shown");

        bridge::Json items = bridge::Json::array();
        GtkWidget* target = nullptr;
        const GListPtr children(gtk_container_get_children(GTK_CONTAINER(menu)));
        for (GList* it = children.get(); it; it = it->next) {
          auto* widget = GTK_WIDGET(it->data);
          if (GTK_IS_SEPARATOR_MENU_ITEM(widget)) {
            items.push_back(bridge::Json{{"separator", true}});
            continue;
          }
          const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(widget));
          const bool enabled = gtk_widget_is_sensitive(widget) != FALSE;
          items.push_back(bridge::Json{{"text", text ? text : ""}, {"enabled", enabled}});
          if (*choose && text && **choose == text) target = widget;
        }

        if (!*choose) {
          gtk_menu_shell_cancel(GTK_MENU_SHELL(menu));
        } else if (!target) {
          return std::unexpected(fmt::format("the menu has no item {}", **choose));
        } else if (!gtk_widget_is_sensitive(target)) {
          // A pointer cannot pick a greyed-out item either.
          return std::unexpected(fmt::format("the menu item {} is disabled", **choose));
        } else {
          gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), target, TRUE);
        }
        return items;
      });
}

}  // namespace lumeno::gtk
