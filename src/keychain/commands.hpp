// The three credential commands of the command bridge and the queue they run through.
#pragma once

#include <gio/gio.h>

#include <deque>
#include <functional>
#include <memory>

#include "bridge/dispatcher.hpp"

namespace lumeno::keychain {

// Runs the credential operations one at a time, in the order they were called, so that a read
// after a write sees the write. Each runs on the calling thread's main context and never blocks
// it: a keyring prompt leaves the window and the rest of the program answering.
class CredentialQueue {
 public:
  // An operation gets the queue's cancellable and calls `finished` once, when it is done.
  using Operation = std::function<void(GCancellable* cancellable, std::function<void()> finished)>;

  CredentialQueue();
  // Cancels what is running and waiting, like cancel_all.
  ~CredentialQueue();
  CredentialQueue(const CredentialQueue&) = delete;
  CredentialQueue& operator=(const CredentialQueue&) = delete;

  void push(Operation operation);
  // The program is ending: the running operation (a prompt included) is cancelled and answers
  // with the store's text for that; the waiting ones start and fail at once the same way.
  void cancel_all();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// "keychain_get_refresh_token", "keychain_set_refresh_token", "keychain_delete_refresh_token":
// started on the UI thread and answered from its main loop when the store has answered.
void register_commands(bridge::Dispatcher& dispatcher, CredentialQueue& queue);

}  // namespace lumeno::keychain
