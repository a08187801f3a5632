// The updater plugin: "plugin:updater|check", "…|download", "…|install" and
// "…|download_and_install" over the update service, set up from the build configuration (endpoint,
// public key, version) with the per-user install prefix. Argument shapes are the ones
// web/core/desktop/plugin-contract.md fixes; every command runs on the blocking pool.
#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>
#include <asio/post.hpp>

#include "common/glib_ptr.hpp"
#include "platform/gtk/plugins.hpp"
#include "services/updater/updater.hpp"
#include "shell/build_config.hpp"
#include "shell/user_dirs.hpp"

namespace lumeno::gtk {
namespace {

using bridge::CommandResult;
using bridge::Json;
using Reply = bridge::Dispatcher::Reply;
using std::chrono::milliseconds;

// The web UI always passes its own limits; these apply to a caller that does not.
constexpr milliseconds kDefaultCheckTimeout{30000};
constexpr milliseconds kDefaultDownloadTimeout{600000};

[[nodiscard]] std::expected<milliseconds, std::string> timeout_arg(const Json& args,
                                                                   milliseconds fallback) {
  if (!args.is_object() || !args.contains("timeout") || args["timeout"].is_null()) return fallback;
  const Json& t = args["timeout"];
  if (!t.is_number() || !(t.get<double>() > 0))
    return std::unexpected("invalid args `timeout`: expected a positive number of milliseconds");
  // At least 1 ms (a zero limit means none to libcurl) and at most a day.
  const double ms = std::clamp(t.get<double>(), 1.0, 86400000.0);
  return milliseconds(static_cast<std::int64_t>(ms));
}

[[nodiscard]] std::expected<std::int64_t, std::string> rid_arg(const Json& args) {
  if (!args.is_object() || !args.contains("rid") || !args["rid"].is_number_integer())
    return std::unexpected("invalid args `rid`: expected an integer");
  return args["rid"].get<std::int64_t>();
}

CommandResult done(std::expected<void, std::string> outcome) {
  if (!outcome) return std::unexpected(outcome.error());
  return Json(nullptr);
}

std::string setting(std::string_view configured, [[maybe_unused]] const char* test_override) {
#ifdef LUMENO_AUTOMATION
  // Test builds only: end-to-end tests point the program at a loopback feed and a key of their own.
  if (const char* value = std::getenv(test_override); value && *value) return value;
#endif
  return std::string(configured);
}

}  // namespace

void register_updater_plugin(shell::IpcRouter& router, bridge::Runtime& runtime,
                             bridge::EventSink& events, const std::string& executable) {
  updater::UpdaterConfig config;
  config.endpoint = setting(config::kUpdateEndpoint, "LUMENO_TEST_UPDATE_ENDPOINT");
  config.public_key = setting(config::kUpdatePublicKey, "LUMENO_TEST_UPDATE_PUBKEY");
  config.current_version = std::string(config::kVersion);
  config.platform_keys = updater::linux_platform_keys();
  config.user_agent = fmt::format("{}/{}", config::kProductName, config::kVersion);
  const std::string program = std::filesystem::path(executable).filename().string();
  if (!program.empty()) config.program = program;
#if defined(NDEBUG) && !defined(LUMENO_AUTOMATION)
  config.require_https = true;
#endif
  // Without a per-user data folder there is nowhere to install to; every command says why.
  std::string unavailable;
  if (auto data = shell::user_data_dir()) {
    config.install_prefix = *data / "app";
  } else {
    unavailable = fmt::format("updates are unavailable: {}", data.error());
  }
  auto service = std::make_shared<updater::Updater>(std::move(config), events);

  // The runtime waits for running work when the program exits; a download must not hold that up.
  if (GApplication* app = g_application_get_default()) {
    connect_owned(app, "shutdown", G_CALLBACK(+[](GApplication*, gpointer data) {
                    (*static_cast<std::shared_ptr<updater::Updater>*>(data))->cancel_transfers();
                  }),
                  std::make_unique<std::shared_ptr<updater::Updater>>(service));
  }

  auto add = [&](std::string name,
                 std::function<CommandResult(updater::Updater&, const Json&)> work) {
    router.add_plugin_command(
        std::move(name),
        {[&runtime, service, unavailable, work = std::move(work)](const shell::IpcCall& call,
                                                                  const Reply& reply) {
           if (!unavailable.empty()) return reply(std::unexpected(unavailable));
           asio::post(runtime.blocking(),
                      [service, work, args = call.args, reply] { reply(work(*service, args)); });
         },
         nullptr});
  };

  add("plugin:updater|check", [](updater::Updater& u, const Json& args) -> CommandResult {
    auto timeout = timeout_arg(args, kDefaultCheckTimeout);
    if (!timeout) return std::unexpected(timeout.error());
    return u.check(*timeout);
  });
  add("plugin:updater|download", [](updater::Updater& u, const Json& args) -> CommandResult {
    auto rid = rid_arg(args);
    if (!rid) return std::unexpected(rid.error());
    auto timeout = timeout_arg(args, kDefaultDownloadTimeout);
    if (!timeout) return std::unexpected(timeout.error());
    return done(u.download(*rid, *timeout));
  });
  add("plugin:updater|install", [](updater::Updater& u, const Json& args) -> CommandResult {
    auto rid = rid_arg(args);
    if (!rid) return std::unexpected(rid.error());
    return done(u.install(*rid));
  });
  add("plugin:updater|download_and_install",
      [](updater::Updater& u, const Json& args) -> CommandResult {
        auto rid = rid_arg(args);
        if (!rid) return std::unexpected(rid.error());
        auto timeout = timeout_arg(args, kDefaultDownloadTimeout);
        if (!timeout) return std::unexpected(timeout.error());
        if (auto downloaded = u.download(*rid, *timeout); !downloaded)
          return std::unexpected(downloaded.error());
        return done(u.install(*rid));
      });
}

}  // namespace lumeno::gtk
