// libnotify is initialised once, lazily; without a bus it initialises fine and fails at show time,
// which is where the error belongs.
#include "services/notifications.hpp"

#include <gio/gio.h>
#include <libnotify/notify.h>

#include <fmt/format.h>

namespace lumeno::services {
namespace {

constexpr const char* kServer = "org.freedesktop.Notifications";

bool bus_has(GDBusConnection* bus, const char* method) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, nullptr,
      G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (!reply) return false;
  bool found = false;
  GVariantIter* names = nullptr;
  g_variant_get(reply, "(as)", &names);
  const gchar* name = nullptr;
  while (g_variant_iter_next(names, "&s", &name)) found = found || g_strcmp0(name, kServer) == 0;
  g_variant_iter_free(names);
  g_variant_unref(reply);
  return found;
}

}  // namespace

std::string notification_permission_state() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return "Denied";
  const bool granted = bus_has(bus, "ListNames") || bus_has(bus, "ListActivatableNames");
  g_object_unref(bus);
  return granted ? "Granted" : "Denied";
}

std::expected<void, std::string> show_notification(std::string_view title,
                                                   std::optional<std::string_view> body) {
  if (!notify_is_initted() && !notify_init("Lumeno"))
    return std::unexpected("cannot initialise notifications");
  const std::string title_text(title);
  const std::string body_text = body ? std::string(*body) : std::string();
  NotifyNotification* notification = notify_notification_new(
      title_text.c_str(), body ? body_text.c_str() : nullptr, "com.quarndale.lumeno");
  GError* error = nullptr;
  const bool shown = notify_notification_show(notification, &error);
  std::expected<void, std::string> result;
  if (!shown)
    result = std::unexpected(
        fmt::format("cannot show the notification: {}", error ? error->message : "unknown error"));
  if (error) g_error_free(error);
  g_object_unref(notification);
  return result;
}

}  // namespace lumeno::services
