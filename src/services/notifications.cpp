// libnotify is initialised once, lazily; without a bus it initialises fine and fails at show time,
// which is where the error belongs.
#include "services/notifications.hpp"

#include <gio/gio.h>
#include <libnotify/notify.h>

#include <fmt/format.h>

#include "common/glib_ptr.hpp"

namespace lumeno::services {
namespace {

// Tells whether a notification server can be reached on the session bus, and shows notifications
// through libnotify. The two public functions share no state: the first asks the bus for its names
// without touching libnotify, the second sets libnotify up when needed and returns failures as
// text.
constexpr const char* kServer = "org.freedesktop.Notifications";

bool bus_has(GDBusConnection* bus, const char* method) {
  // Blocks the caller for up to 2000 ms; a failed or late reply counts as the name being absent.
  const GVariantPtr reply(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, nullptr,
      G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr));
  if (!reply) return false;
  bool found = false;
  GVariantIter* iter = nullptr;
  g_variant_get(reply.get(), "(as)", &iter);
  const GVariantIterPtr names(iter);
  const gchar* name = nullptr;
  // `&s` borrows each name from the reply, so nothing is freed per item.
  while (g_variant_iter_next(names.get(), "&s", &name)) {
    found = found || g_strcmp0(name, kServer) == 0;
  }
  return found;
}

}  // namespace

std::string notification_permission_state() {
  const auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return "Denied";
  // The second call is made only when no running server was found.
  const bool granted =
      bus_has(bus.get(), "ListNames") || bus_has(bus.get(), "ListActivatableNames");
  return granted ? "Granted" : "Denied";
}

std::expected<void, std::string> show_notification(std::string_view title,
                                                   std::optional<std::string_view> body) {
  if (!notify_is_initted() && !notify_init("Lumeno"))
    return std::unexpected("cannot initialise notifications");
  const std::string title_text(title);
  const std::string body_text = body ? std::string(*body) : std::string();
  // A missing body is passed as null, an empty one as an empty string.
  const auto notification = adopt(notify_notification_new(
      title_text.c_str(), body ? body_text.c_str() : nullptr, "com.quarndale.lumeno"));
  GErrorOut error;
  if (!notify_notification_show(notification.get(), error.out())) {
    return std::unexpected(
        fmt::format("cannot show the notification: {}", error ? error.message() : "unknown error"));
  }
  return {};
}

}  // namespace lumeno::services
