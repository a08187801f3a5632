// AppIndicator opens its menu on any click of the icon, which is the wanted left-click behaviour;
// it has no tooltip of its own, so the tooltip text goes into the item's title, which hosts show on
// hover. Without a StatusNotifierWatcher on the bus the library falls back to a GtkStatusIcon.
#include "platform/gtk/tray.hpp"

#include <libayatana-appindicator/app-indicator.h>

#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "shell/build_config.hpp"

namespace lumeno::gtk {
namespace {

// Builds the tray icon with its two fixed menu items, then swaps status rows in above them as the
// status changes. A click travels from the menu item through its ItemData to the Tray's one
// handler, which receives the item's id. The name here serves both as the icon's file stem and as
// the name the indicator looks up in the icon folder.
constexpr const char* kIconName = "lumeno-tray";

// Borrows both pointers: the handler lives inside the Tray and the ids are string literals.
struct ItemData {
  Tray::MenuHandler* handler;
  const char* id;
};

GtkWidget* add_item(GtkMenu* menu, const char* text, ItemData* data) {
  GtkWidget* item = gtk_menu_item_new_with_label(text);
  // The closure owns the ItemData and deletes it when the signal connection goes away, at the
  // latest with the item.
  g_signal_connect_data(
      item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer p) {
        auto* d = static_cast<ItemData*>(p);
        (*d->handler)(d->id);
      }),
      data, [](gpointer p, GClosure*) { delete static_cast<ItemData*>(p); }, GConnectFlags{});
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

std::expected<void, std::string> write_icon(std::string_view png,
                                            const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::unexpected(fmt::format("cannot create {}: {}", dir.string(), ec.message()));
  const auto file = dir / (std::string(kIconName) + ".png");
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(png.data(), static_cast<std::streamsize>(png.size()));
  // A failed open also leaves the stream in a failed state, so this one check covers it.
  if (!out) return std::unexpected(fmt::format("cannot write {}", file.string()));
  return {};
}

}  // namespace

std::expected<std::unique_ptr<Tray>, std::string> Tray::create(
    std::string_view icon_png, const std::filesystem::path& icon_dir, MenuHandler on_menu_event) {
  // On the heap from the start, so the address of handler_ given to the menu items stays valid
  // when the pointer is returned.
  std::unique_ptr<Tray> tray(new Tray());
  tray->handler_ = std::move(on_menu_event);

  tray->menu_ = adopt(GTK_MENU(g_object_ref_sink(gtk_menu_new())));
  if (!tray->menu_) return std::unexpected("cannot create the tray menu");
  add_item(tray->menu_.get(), "Open Lumeno", new ItemData{&tray->handler_, "open"});
  add_item(tray->menu_.get(), "Quit Lumeno", new ItemData{&tray->handler_, "quit"});
  gtk_widget_show_all(GTK_WIDGET(tray->menu_.get()));

  // An empty or unwritable icon does not stop creation; the tray then goes on without an icon name
  // or theme path.
  const bool have_icon = !icon_png.empty() && write_icon(icon_png, icon_dir).has_value();
  tray->indicator_ =
      adopt(app_indicator_new(std::string(config::kIdentifier).c_str(), have_icon ? kIconName : "",
                              APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
  if (!tray->indicator_) return std::unexpected("cannot create the tray icon");
  if (have_icon) app_indicator_set_icon_theme_path(tray->indicator_.get(), icon_dir.c_str());
  app_indicator_set_title(tray->indicator_.get(), std::string(config::kTrayTooltip).c_str());
  app_indicator_set_menu(tray->indicator_.get(), tray->menu_.get());
  app_indicator_set_status(tray->indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
  return tray;
}

void Tray::set_status(const std::string& status, bool can_resume) {
  if (status == status_ && can_resume == can_resume_) return;
  status_ = status;
  can_resume_ = can_resume;
  // Destroying an item also takes it out of the menu and frees its ItemData.
  for (GtkWidget* item : status_items_) gtk_widget_destroy(item);
  status_items_.clear();
  const std::string title = status.empty() ? std::string(config::kTrayTooltip)
                                           : fmt::format("{} - {}", config::kProductName, status);
  app_indicator_set_title(indicator_.get(), title.c_str());
  if (status.empty()) return;
  GtkWidget* line = gtk_menu_item_new_with_label(status.c_str());
  gtk_widget_set_sensitive(line, FALSE);
  status_items_.push_back(line);
  if (can_resume) {
    status_items_.push_back(
        add_item(menu_.get(), "Resume upload", new ItemData{&handler_, "resume"}));
    status_items_.push_back(add_item(menu_.get(), "Discard", new ItemData{&handler_, "discard"}));
  }
  status_items_.push_back(gtk_separator_menu_item_new());
  // Above "Open Lumeno", in this order.
  for (std::size_t i = 0; i < status_items_.size(); ++i) {
    GtkWidget* item = status_items_[i];
    // Action rows were already appended at the end by add_item, so they must move; the status line
    // and separator have no parent yet. With can_resume the rows land at 0 to 3 and "Open Lumeno"
    // moves to 4; without it, at 0 and 1.
    if (gtk_widget_get_parent(item)) {
      // Removal drops the menu's reference, which could be the last one.
      g_object_ref(item);
      gtk_container_remove(GTK_CONTAINER(menu_.get()), item);
      gtk_menu_shell_insert(GTK_MENU_SHELL(menu_.get()), item, static_cast<gint>(i));
      g_object_unref(item);
    } else {
      gtk_menu_shell_insert(GTK_MENU_SHELL(menu_.get()), item, static_cast<gint>(i));
    }
    // Needed because these rows are made after create ran gtk_widget_show_all.
    gtk_widget_show(item);
  }
}

Tray::~Tray() {
  // The indicator is null when create gave up early.
  if (indicator_) app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_PASSIVE);
}

}  // namespace lumeno::gtk
