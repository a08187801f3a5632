// The refresh-token entry in the desktop's Secret Service (service "com.quarndale.lumeno", account
// "refresh_token"): read, write and delete it, with failures as the credential store's texts.
// The entry is opened afresh on every call; nothing is cached and the token is never logged.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace lumeno::keychain {

// The token, or nullopt when no entry exists.
std::expected<std::optional<std::string>, std::string> get_refresh_token();
// Creates the entry or replaces its secret.
std::expected<void, std::string> set_refresh_token(std::string_view token);
// Removing an entry that does not exist is not an error.
std::expected<void, std::string> delete_refresh_token();

}  // namespace lumeno::keychain
