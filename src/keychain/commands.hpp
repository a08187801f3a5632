// The three credential commands of the command bridge.
#pragma once

#include "bridge/dispatcher.hpp"

namespace lumeno::keychain {

// "keychain_get_refresh_token", "keychain_set_refresh_token", "keychain_delete_refresh_token":
// synchronous, so they run on the UI thread and answer before dispatch returns.
void register_commands(bridge::Dispatcher& dispatcher);

}  // namespace lumeno::keychain
