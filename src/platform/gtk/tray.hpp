// The notification-area icon (a StatusNotifierItem through AyatanaAppIndicator) and its two-item
// menu: "Open Lumeno" and "Quit Lumeno".
#pragma once

#include <gtk/gtk.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gtk/glib_ptr.hpp"

typedef struct _AppIndicator AppIndicator;

namespace lumeno::gtk {

class Tray {
 public:
  // Menu item ids as the menu hands them to on_menu_event: "open", "quit".
  using MenuHandler = std::function<void(std::string_view id)>;

  // icon_png is the bundle icon; it is written under icon_dir because the indicator protocol takes
  // icons by file name. Fails when the menu or the icon cannot be made.
  static std::expected<std::unique_ptr<Tray>, std::string> create(
      std::string_view icon_png, const std::filesystem::path& icon_dir, MenuHandler on_menu_event);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

 private:
  Tray() = default;
  MenuHandler handler_;
  GObjectPtr<GtkMenu> menu_;
  GObjectPtr<AppIndicator> indicator_;
};

}  // namespace lumeno::gtk
