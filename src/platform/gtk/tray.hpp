// The notification-area icon (a StatusNotifierItem through AyatanaAppIndicator) and its menu:
// "Open Lumeno" and "Quit Lumeno", and above them, while the background sync has something to say,
// its status line and, when an unfinished upload waits, "Resume upload" and "Discard".
#pragma once

#include <gtk/gtk.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/glib_ptr.hpp"

typedef struct _AppIndicator AppIndicator;

namespace lumeno::gtk {

class Tray {
 public:
  // Menu item ids as the menu hands them to on_menu_event: "open", "quit", "resume", "discard".
  using MenuHandler = std::function<void(std::string_view id)>;

  // icon_png is the bundle icon; it is written under icon_dir because the indicator protocol takes
  // icons by file name. Fails when the menu or the icon cannot be made.
  [[nodiscard]] static std::expected<std::unique_ptr<Tray>, std::string> create(
      std::string_view icon_png, const std::filesystem::path& icon_dir, MenuHandler on_menu_event);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // An empty status takes the status items out of the menu; `can_resume` adds the two actions.
  void set_status(const std::string& status, bool can_resume);

 private:
  Tray() = default;
  MenuHandler handler_;
  GObjectPtr<GtkMenu> menu_;
  GObjectPtr<AppIndicator> indicator_;
  // The status items, present only while there is a status (kept out of the menu otherwise, so the
  // menu a host reads is exactly what is shown).
  std::vector<GtkWidget*> status_items_;
  std::string status_;
  bool can_resume_ = false;
};

}  // namespace lumeno::gtk
