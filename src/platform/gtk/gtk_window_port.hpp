// The window-state rules' view of a GtkWindow: outer geometry in physical pixels, monitor
// rectangles, and the size, move, centre and maximise requests.
#pragma once

#include <gtk/gtk.h>

#include "shell/window_state.hpp"

namespace lumeno::gtk {

class GtkWindowPort final : public shell::WindowPort {
 public:
  explicit GtkWindowPort(GtkWindow* window) : window_(window) {}

  bool is_visible() override;
  [[nodiscard]] std::expected<bool, std::string> is_maximized() override;
  [[nodiscard]] std::expected<shell::PhysicalSize, std::string> outer_size() override;
  [[nodiscard]] std::expected<shell::PhysicalPosition, std::string> outer_position() override;
  [[nodiscard]] std::expected<std::vector<shell::MonitorRect>, std::string> monitors() override;
  [[nodiscard]] std::expected<void, std::string> set_size(shell::PhysicalSize size) override;
  [[nodiscard]] std::expected<void, std::string> set_position(
      shell::PhysicalPosition position) override;
  [[nodiscard]] std::expected<void, std::string> center() override;
  [[nodiscard]] std::expected<void, std::string> maximize() override;

 private:
  int scale() const;
  GtkWindow* window_;
};

}  // namespace lumeno::gtk
