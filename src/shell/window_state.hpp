// The main window's remembered geometry: the record, its JSON file, and the restore, track and save
// rules. The window itself is reached through WindowPort so the rules run against a fake in tests.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace lumeno::shell {

struct WindowState {
  std::optional<std::int32_t> x;
  std::optional<std::int32_t> y;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  bool maximized = false;
  bool operator==(const WindowState&) const = default;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

// A monitor's rectangle in desktop coordinates, physical pixels.
struct MonitorRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// "WindowState { x: Some(120), y: None, ... }" and "PhysicalSize { width: 1200, height: 800 }".
std::string render(const WindowState& state);
std::string render(const PhysicalSize& size);

// Compact JSON, keys in field order, absent optionals left out, "maximized" always written.
std::string serialize_window_state(const WindowState& state);
// Lenient reader: null or missing optionals are absent, unknown keys ignored, a repeated key is an
// error, and a five-element array in field order is accepted too.
[[nodiscard]] std::expected<WindowState, std::string> parse_window_state(std::string_view text);

// True when some monitor overlaps the rectangle by at least one pixel in both directions.
bool rect_visible_on(const std::vector<MonitorRect>& monitors, std::int32_t x, std::int32_t y,
                     std::uint32_t width, std::uint32_t height);

// What the window-state rules ask of the main window. Every request may fail with a message.
class WindowPort {
 public:
  virtual ~WindowPort() = default;
  // Shown on screen. A hidden window's state says nothing about how the user left it: a window
  // manager drops a withdrawn window's maximised state, and its size may be stale.
  virtual bool is_visible() = 0;
  [[nodiscard]] virtual std::expected<bool, std::string> is_maximized() = 0;
  [[nodiscard]] virtual std::expected<PhysicalSize, std::string> outer_size() = 0;
  [[nodiscard]] virtual std::expected<PhysicalPosition, std::string> outer_position() = 0;
  [[nodiscard]] virtual std::expected<std::vector<MonitorRect>, std::string> monitors() = 0;
  [[nodiscard]] virtual std::expected<void, std::string> set_size(PhysicalSize size) = 0;
  [[nodiscard]] virtual std::expected<void, std::string> set_position(
      PhysicalPosition position) = 0;
  [[nodiscard]] virtual std::expected<void, std::string> center() = 0;
  [[nodiscard]] virtual std::expected<void, std::string> maximize() = 0;
};

// Where the diagnostic lines go (standard output and error in the program).
struct LogStreams {
  std::ostream& out;
  std::ostream& err;
};

// The process-wide window-state record with its lock, plus the file it is kept in.
class WindowStateStore {
 public:
  // config_dir is the per-user configuration folder of the program, or why it is unknown.
  WindowStateStore(std::expected<std::filesystem::path, std::string> config_dir, LogStreams log);

  void restore(WindowPort& window);
  // The window was mapped or moved or resized. The size applied at restore was the saved outer
  // size, but a window manager's frame is only known once the window is on screen; the first
  // time it is there in its normal state, the size is applied again so that the frame comes out
  // of it instead of adding to it. Later calls do nothing.
  void settle(WindowPort& window);
  void track(WindowPort& window);
  // A hidden window is about to be shown again: it goes back where the user left it (the last
  // position tracked), while that is on a monitor; a window on screen is left alone.
  void place_for_show(WindowPort& window);
  // main_window is null when there is no main window (then nothing happens). While the window is
  // hidden the record is written as it stands: it holds the last geometry the user saw.
  void save(WindowPort* main_window);

  // The current record; empty while it is unset.
  std::optional<WindowState> record() const;

 private:
  std::expected<std::filesystem::path, std::string> config_dir_;
  LogStreams log_;
  mutable std::mutex mutex_;
  std::optional<WindowState> record_;
  // The saved size restore applied, until settle has applied it again with the frame known.
  std::optional<PhysicalSize> unsettled_size_;
};

}  // namespace lumeno::shell
