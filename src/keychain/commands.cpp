// Argument decoding and result shapes of the credential commands, and the queue that keeps them in
// call order.
#include "keychain/commands.hpp"

#include <utility>

#include "common/glib_ptr.hpp"
#include "keychain/secret_store.hpp"

namespace lumeno::keychain {

// The state has no lock, so push and every `finished` call belong on the same thread.
struct CredentialQueue::State {
  const GObjectPtr<GCancellable> cancellable = adopt(g_cancellable_new());
  std::deque<Operation> waiting;
  bool running = false;

  // Shared ownership rides along with the running operation: its answer may come after the
  // queue itself is gone.
  static void next(const std::shared_ptr<State>& self) {
    if (self->running || self->waiting.empty()) return;
    self->running = true;
    // The operation leaves the queue before it is called, since it may finish before it returns:
    // set_refresh_token answers a token with a NUL at once, and the nested next must then find the
    // following entry in front.
    Operation operation = std::move(self->waiting.front());
    self->waiting.pop_front();
    // Until `finished` is called, running stays true and nothing else starts; a second call could
    // let two operations overlap.
    operation(self->cancellable.get(), [self] {
      self->running = false;
      next(self);
    });
  }
};

CredentialQueue::CredentialQueue() : state_(std::make_shared<State>()) {}

CredentialQueue::~CredentialQueue() {
  cancel_all();
}

void CredentialQueue::push(Operation operation) {
  state_->waiting.push_back(std::move(operation));
  State::next(state_);
}

// The cancellable is never reset, so operations pushed after this get it already cancelled as
// well.
void CredentialQueue::cancel_all() {
  g_cancellable_cancel(state_->cancellable.get());
}

namespace {

[[nodiscard]] bridge::CommandResult to_result(const DoneAnswer& answer) {
  if (!answer) return std::unexpected(answer.error());
  return bridge::Json(nullptr);
}

}  // namespace

// The handlers keep a reference to the queue, so it must outlive every call the dispatcher makes
// to them.
void register_commands(bridge::Dispatcher& dispatcher, CredentialQueue& queue) {
  dispatcher.add_deferred(
      "keychain_get_refresh_token", [&queue](const bridge::Args&, bridge::Dispatcher::Reply reply) {
        queue.push([reply](GCancellable* cancellable, std::function<void()> finished) {
          get_refresh_token(cancellable, [reply, finished](TokenAnswer token) {
            if (!token) {
              reply(std::unexpected(token.error()));
            } else {
              // No stored entry is a success with null, distinct from an error.
              reply(*token ? bridge::Json(**token) : bridge::Json(nullptr));
            }
            // Called after the reply, so this answer goes out before the next operation starts.
            finished();
          });
        });
      });
  dispatcher.add_deferred("keychain_set_refresh_token", [&queue](const bridge::Args& args,
                                                                 bridge::Dispatcher::Reply reply) {
    auto token = args.get<std::string>("token");
    // A bad argument is answered at once without queueing, possibly ahead of earlier calls still
    // waiting.
    if (!token) return reply(std::unexpected(token.error()));
    // The token moves into the closure because the operation may run after this handler has
    // returned.
    queue.push([reply, token = std::move(*token)](GCancellable* cancellable,
                                                  std::function<void()> finished) {
      set_refresh_token(token, cancellable, [reply, finished](DoneAnswer stored) {
        reply(to_result(stored));
        finished();
      });
    });
  });
  dispatcher.add_deferred(
      "keychain_delete_refresh_token",
      [&queue](const bridge::Args&, bridge::Dispatcher::Reply reply) {
        queue.push([reply](GCancellable* cancellable, std::function<void()> finished) {
          // Deleting an entry that does not exist also answers null, unless a locked keyring might
          // be hiding it.
          delete_refresh_token(cancellable, [reply, finished](DoneAnswer removed) {
            reply(to_result(removed));
            finished();
          });
        });
      });
}

}  // namespace lumeno::keychain
