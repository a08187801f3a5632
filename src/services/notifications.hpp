// Desktop notifications through libnotify, and the permission state the web UI asks about: on this
// desktop "permission" means a notification server is there to show them.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace lumeno::services {

// "Granted" when a notification server owns (or can be started for) org.freedesktop.Notifications
// on the session bus, else "Denied".
std::string notification_permission_state();

[[nodiscard]] std::expected<void, std::string> show_notification(
    std::string_view title, std::optional<std::string_view> body);

}  // namespace lumeno::services
