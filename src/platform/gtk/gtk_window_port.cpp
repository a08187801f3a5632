// GTK 3 measures windows in logical pixels; the window-state file keeps physical ones, so every
// value crosses the scale factor here. Outer geometry includes the window manager's frame once the
// window is mapped; before that only the requested size is known.
#include "platform/gtk/gtk_window_port.hpp"

#include <algorithm>

namespace lumeno::gtk {
namespace {

// `known` tells whether the rectangle includes the frame. When it is false the numbers are GTK's
// own position and size without decorations. All values are logical pixels.
GdkRectangle outer_rect(GtkWindow* window, bool& known) {
  GdkRectangle rect{};
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  known = gdk_window && gtk_widget_get_mapped(GTK_WIDGET(window));
  if (known) {
    gdk_window_get_frame_extents(gdk_window, &rect);
  } else {
    gtk_window_get_position(window, &rect.x, &rect.y);
    gtk_window_get_size(window, &rect.width, &rect.height);
  }
  return rect;
}

// Frame thickness the window manager adds around the client area (zero when unmapped or bare).
void frame_extra(GtkWindow* window, int& extra_w, int& extra_h) {
  extra_w = extra_h = 0;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk_window || !gtk_widget_get_mapped(GTK_WIDGET(window))) return;
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk_window, &frame);
  int w = 0;
  int h = 0;
  gtk_window_get_size(window, &w, &h);
  // A frame of 1010x740 around a 1000x700 client area gives 10 and 40. The clamp keeps a frame
  // reported smaller than the client area from yielding a negative thickness, which would enlarge
  // the window in set_size.
  extra_w = std::max(0, frame.width - w);
  extra_h = std::max(0, frame.height - h);
}

// Tries the monitor under the window, then the primary one, then the first in the list. A window
// that is not realized has no GdkWindow, and a display need not name a primary monitor, so the
// result is null only if all three fail.
GdkMonitor* monitor_of(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  GdkMonitor* monitor =
      gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window) : nullptr;
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0)
    monitor = gdk_display_get_monitor(display, 0);
  return monitor;
}

}  // namespace

// Never below 1, since set_size and set_position divide by it.
int GtkWindowPort::scale() const {
  return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
}

// The visible flag is set as soon as the widget is shown; mapped means that its window has really
// been put up. Both are required.
bool GtkWindowPort::is_visible() {
  return gtk_widget_get_visible(GTK_WIDGET(window_)) && gtk_widget_get_mapped(GTK_WIDGET(window_));
}

std::expected<bool, std::string> GtkWindowPort::is_maximized() {
  return gtk_window_is_maximized(window_) != FALSE;
}

std::expected<shell::PhysicalSize, std::string> GtkWindowPort::outer_size() {
  bool known = false;
  const GdkRectangle rect = outer_rect(window_, known);
  // Checked before the casts below, where a negative value would turn into a huge unsigned one.
  if (rect.width <= 0 || rect.height <= 0) return std::unexpected("window has no size yet");
  return shell::PhysicalSize{static_cast<std::uint32_t>(rect.width * scale()),
                             static_cast<std::uint32_t>(rect.height * scale())};
}

// Negative coordinates are valid, for instance on a monitor left of the origin, so they are passed
// on. At scale 2, (100, 50) becomes (200, 100).
std::expected<shell::PhysicalPosition, std::string> GtkWindowPort::outer_position() {
  bool known = false;
  const GdkRectangle rect = outer_rect(window_, known);
  return shell::PhysicalPosition{rect.x * scale(), rect.y * scale()};
}

std::expected<std::vector<shell::MonitorRect>, std::string> GtkWindowPort::monitors() {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  if (!display) return std::unexpected("no display");
  std::vector<shell::MonitorRect> out;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle geometry{};
    gdk_monitor_get_geometry(monitor, &geometry);
    // Each monitor is converted with its own scale factor, which may differ from the window's.
    const int s = std::max(1, gdk_monitor_get_scale_factor(monitor));
    out.push_back({geometry.x * s, geometry.y * s, static_cast<std::uint32_t>(geometry.width * s),
                   static_cast<std::uint32_t>(geometry.height * s)});
  }
  if (out.empty()) return std::unexpected("the display reports no monitors");
  return out;
}

std::expected<void, std::string> GtkWindowPort::set_size(shell::PhysicalSize size) {
  int extra_w = 0;
  int extra_h = 0;
  frame_extra(window_, extra_w, extra_h);
  // GTK resizes the client area while the caller gives the outer size, so the frame is taken off
  // after scaling. At scale 2 with a 10x40 frame, 2020x1480 becomes 1010x740 and then 1000x700.
  // Before the window is mapped the frame counts as zero.
  const int w = static_cast<int>(size.width) / scale() - extra_w;
  const int h = static_cast<int>(size.height) / scale() - extra_h;
  if (w <= 0 || h <= 0) return std::unexpected("size too small");
  gtk_window_resize(window_, w, h);
  return {};
}

// The reverse of outer_position, except that division drops the remainder: at scale 2, 201 lands
// on 100.
std::expected<void, std::string> GtkWindowPort::set_position(shell::PhysicalPosition position) {
  // With the default north-west gravity GTK places the frame's top-left corner, i.e. the outer
  // edge.
  gtk_window_move(window_, position.x / scale(), position.y / scale());
  return {};
}

std::expected<void, std::string> GtkWindowPort::center() {
  GdkMonitor* monitor = monitor_of(window_);
  if (!monitor) return std::unexpected("no monitor to centre on");
  GdkRectangle area{};
  // The work area leaves out panels and docks. Everything here stays in logical pixels, so no
  // scale is applied. A 1100x760 window in a 1920x1050 area starting at (0, 30) goes to (410,
  // 175).
  gdk_monitor_get_workarea(monitor, &area);
  int w = 0;
  int h = 0;
  gtk_window_get_size(window_, &w, &h);
  gtk_window_move(window_, area.x + (area.width - w) / 2, area.y + (area.height - h) / 2);
  return {};
}

// Only asks the window manager, so is_maximized may still answer false right afterwards.
std::expected<void, std::string> GtkWindowPort::maximize() {
  gtk_window_maximize(window_);
  return {};
}

}  // namespace lumeno::gtk
