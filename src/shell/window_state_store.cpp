// The process-wide window-state record and its file: restoring the main window at start-up,
// following its moves and resizes, and saving it atomically on close and exit.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "common/unique_fd.hpp"
#include "shell/window_state.hpp"

namespace lumeno::shell {
namespace {

constexpr std::string_view kFileName = "window-state.json";
constexpr std::uint32_t kMinimumSide = 200;

std::string errno_text(int error) {
  return std::generic_category().message(error);
}

// One write per line, so lines from different threads never interleave mid-line.
void log_line(std::ostream& stream, std::string_view text) {
  std::string line(text);
  line += '\n';
  stream.write(line.data(), static_cast<std::streamsize>(line.size()));
  stream.flush();
}

using Fd = UniqueFd;

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    return std::unexpected(errno_text(errno));
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) return text;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_text(errno));
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

[[nodiscard]] std::expected<void, std::string> write_all_and_sync(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_text(errno));
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::fsync(fd) != 0) {
    return std::unexpected(errno_text(errno));
  }
  return {};
}

// Readers (the next start, or a crash mid-save) see either the old file or the new one, never a
// torn one: the text goes to a fresh file in the same folder and is renamed over the target.
[[nodiscard]] std::expected<void, std::string> write_file_atomically(
    const std::filesystem::path& path, std::string_view text) {
  static std::atomic<unsigned long> counter{0};
  std::filesystem::path temp = path;
  temp += fmt::format(".tmp-{}-{}", ::getpid(), counter.fetch_add(1));

  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (fd.get() < 0) {
    return std::unexpected(fmt::format("{}: {}", temp.string(), errno_text(errno)));
  }
  auto written = write_all_and_sync(fd.get(), text);
  if (::close(fd.release()) != 0 && written) {
    written = std::unexpected(errno_text(errno));
  }
  if (!written) {
    ::unlink(temp.c_str());
    return std::unexpected(fmt::format("{}: {}", temp.string(), written.error()));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return std::unexpected(
        fmt::format("rename {} -> {}: {}", temp.string(), path.string(), errno_text(error)));
  }
  return {};
}

bool usable_size(const PhysicalSize& size) {
  return size.width >= kMinimumSide && size.height >= kMinimumSide;
}

// Shared by track and save; the caller holds the lock and the window is not maximised.
void update_from_window(WindowState& record, WindowPort& window) {
  if (const auto size = window.outer_size(); size && usable_size(*size)) {
    record.width = size->width;
    record.height = size->height;
  }
  // (0, 0) counts as "not placed yet" rather than a real position, so it never overwrites one.
  if (const auto position = window.outer_position();
      position && *position != PhysicalPosition{0, 0}) {
    record.x = position->x;
    record.y = position->y;
  }
}

}  // namespace

WindowStateStore::WindowStateStore(std::expected<std::filesystem::path, std::string> config_dir,
                                   LogStreams log)
    : config_dir_(std::move(config_dir)), log_(log) {}

std::optional<WindowState> WindowStateStore::record() const {
  const std::lock_guard lock(mutex_);
  return record_;
}

void WindowStateStore::restore(WindowPort& window) {
  WindowState state;
  if (!config_dir_) {
    log_line(log_.err, "[window-state] no config dir: " + config_dir_.error());
  } else {
    const auto path = *config_dir_ / kFileName;
    // A missing or unreadable file is the normal first run, not worth a line.
    if (const auto text = read_file(path)) {
      if (auto parsed = parse_window_state(*text)) {
        state = *parsed;
      } else {
        log_line(log_.err, fmt::format("[window-state] ignoring unreadable {}: {}", path.string(),
                                       parsed.error()));
      }
    }
  }

  // Failed requests are ignored throughout: a misplaced window beats a program that won't start.
  const bool has_position = state.x && state.y;
  std::optional<PhysicalSize> applied_size;
  if (state.width && state.height) {
    if (usable_size({*state.width, *state.height})) {
      applied_size = PhysicalSize{*state.width, *state.height};
      (void)window.set_size(*applied_size);
    }
    if (has_position) {
      // The saved size decides visibility even when it was too small to apply.
      const auto monitors = window.monitors();
      if (monitors && rect_visible_on(*monitors, *state.x, *state.y, *state.width, *state.height)) {
        (void)window.set_position({*state.x, *state.y});
      } else {
        (void)window.center();
      }
    }
  } else if (has_position) {
    (void)window.center();
  }
  if (state.maximized) {
    (void)window.maximize();
  }

  // Not held across the requests above: a platform that reports the resulting move or resize
  // synchronously would call track on this thread and deadlock.
  {
    const std::lock_guard lock(mutex_);
    record_ = state;
    unsettled_size_ = applied_size;
  }
  log_line(log_.out, "[window-state] restored " + render(state));
  if (const auto size = window.outer_size()) {
    log_line(log_.out, "[window-state] applied " + render(*size));
  }
}

void WindowStateStore::settle(WindowPort& window) {
  // Until the window is on screen in its normal state there is no frame to take out: a window
  // restored maximised settles when it is first brought back to its normal size.
  if (!window.is_visible() || window.is_maximized().value_or(false)) return;
  std::optional<PhysicalSize> size;
  {
    const std::lock_guard lock(mutex_);
    size = std::exchange(unsettled_size_, std::nullopt);
  }
  if (!size) return;
  // Without a frame the outer size is already right.
  if (const auto outer = window.outer_size(); outer && *outer != *size) {
    (void)window.set_size(*size);
  }
}

void WindowStateStore::track(WindowPort& window) {
  // While maximised the record keeps the geometry from before; while hidden there is nothing the
  // user sees to keep.
  if (!window.is_visible() || window.is_maximized().value_or(false)) {
    return;
  }
  const std::lock_guard lock(mutex_);
  if (!record_) {
    return;  // nothing is tracked before the restore at start-up
  }
  update_from_window(*record_, window);
}

void WindowStateStore::place_for_show(WindowPort& window) {
  if (window.is_visible()) return;
  std::optional<WindowState> state;
  {
    const std::lock_guard lock(mutex_);
    state = record_;
  }
  if (!state || !state->x || !state->y || !state->width || !state->height) return;
  const auto monitors = window.monitors();
  if (!monitors ||
      !rect_visible_on(*monitors, *state->x, *state->y, *state->width, *state->height)) {
    return;
  }
  (void)window.set_position({*state->x, *state->y});
}

void WindowStateStore::save(WindowPort* main_window) {
  if (main_window == nullptr) {
    return;
  }
  if (!config_dir_) {
    log_line(log_.err, "[window-state] no config dir: " + config_dir_.error());
    return;
  }
  const auto path = *config_dir_ / kFileName;
  const bool visible = main_window->is_visible();
  const bool maximized = visible && main_window->is_maximized().value_or(false);

  WindowState copy;
  {
    const std::lock_guard lock(mutex_);
    if (!record_) {
      record_.emplace();
    }
    // A quit from the tray saves a hidden window: what the record holds (from the last close, or
    // from the file at start-up) is the last state the user saw, maximised or not.
    if (visible) {
      record_->maximized = maximized;
      if (!maximized) {
        update_from_window(*record_, *main_window);
      }
    }
    copy = *record_;
  }

  std::string text;
  try {
    text = serialize_window_state(copy);
  } catch (const std::exception& ex) {
    log_line(log_.err, fmt::format("[window-state] serialize failed: {}", ex.what()));
    return;
  }

  const auto dir = path.parent_path();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    log_line(log_.err,
             fmt::format("[window-state] cannot create {}: {}", dir.string(), ec.message()));
    return;
  }
  if (const auto written = write_file_atomically(path, text); !written) {
    log_line(log_.err, "[window-state] write failed: " + written.error());
    return;
  }
  log_line(log_.out, fmt::format("[window-state] saved {} -> {}", render(copy), path.string()));
}

}  // namespace lumeno::shell
