// The refresh-token entry in the desktop's Secret Service (service "com.quarndale.lumeno", account
// "refresh_token"): read, write and delete it, with failures as the credential store's texts.
// The entry is opened afresh on every call; nothing is cached and the token is never logged.
//
// Every operation is asynchronous: it starts on the calling thread and answers there, from that
// thread's main context (the UI thread's main loop in the program), exactly once. The store may
// take as long as it likes (a keyring to create or unlock puts up a prompt that waits for the
// user) without holding the thread; `cancellable` ends a pending operation, prompt and all.
#pragma once

#include <gio/gio.h>

#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace lumeno::keychain {

using TokenAnswer = std::expected<std::optional<std::string>, std::string>;
using DoneAnswer = std::expected<void, std::string>;

// The token, or nullopt when no entry exists.
void get_refresh_token(GCancellable* cancellable, std::function<void(TokenAnswer)> done);
// Creates the entry or replaces its secret. A token the store cannot give back as it was (one
// with a NUL inside) is refused before the store is asked.
void set_refresh_token(std::string token, GCancellable* cancellable,
                       std::function<void(DoneAnswer)> done);
// Removing an entry that does not exist is not an error.
void delete_refresh_token(GCancellable* cancellable, std::function<void(DoneAnswer)> done);

}  // namespace lumeno::keychain
