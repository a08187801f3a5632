// Argument decoding and result shapes of the credential commands.
#include "keychain/commands.hpp"

#include "keychain/secret_store.hpp"

namespace lumeno::keychain {

void register_commands(bridge::Dispatcher& dispatcher) {
  dispatcher.add_sync("keychain_get_refresh_token",
                      [](const bridge::Args&) -> bridge::CommandResult {
                        auto token = get_refresh_token();
                        if (!token) return std::unexpected(token.error());
                        return *token ? bridge::Json(**token) : bridge::Json(nullptr);
                      });
  dispatcher.add_sync("keychain_set_refresh_token",
                      [](const bridge::Args& args) -> bridge::CommandResult {
                        auto token = args.get<std::string>("token");
                        if (!token) return std::unexpected(token.error());
                        if (auto stored = set_refresh_token(*token); !stored)
                          return std::unexpected(stored.error());
                        return bridge::Json(nullptr);
                      });
  dispatcher.add_sync("keychain_delete_refresh_token",
                      [](const bridge::Args&) -> bridge::CommandResult {
                        if (auto removed = delete_refresh_token(); !removed)
                          return std::unexpected(removed.error());
                        return bridge::Json(nullptr);
                      });
}

}  // namespace lumeno::keychain
