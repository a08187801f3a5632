// Commands that exist only while WebKitWebDriver drives a test build, for pushing native behaviour
// that nothing user-facing triggers yet.
#include "bridge/args.hpp"
#include "platform/gtk/plugins.hpp"

namespace lumeno::gtk {

void register_automation_commands(bridge::Dispatcher& dispatcher) {
  // Emits one "upload-progress" event from a runtime thread, as a transfer would.
  dispatcher.add_async(
      "automation_emit_progress",
      [](bridge::Args args,
         bridge::CommandContext context) -> asio::awaitable<bridge::CommandResult> {
        auto key = args.get<std::string>("key");
        if (!key) co_return std::unexpected(key.error());
        auto sent = args.get<std::uint64_t>("sentBytes");
        if (!sent) co_return std::unexpected(sent.error());
        auto total = args.get<std::uint64_t>("totalBytes");
        if (!total) co_return std::unexpected(total.error());
        context.events.emit(
            "upload-progress",
            bridge::Json{{"key", *key}, {"sentBytes", *sent}, {"totalBytes", *total}});
        co_return bridge::Json(nullptr);
      });
  register_automation_menu_commands(dispatcher);
  register_automation_dialog_commands(dispatcher);
}

}  // namespace lumeno::gtk
