// The command bridge's dispatcher: the name-to-handler table, running sync handlers in place and
// async handlers as tasks on the runtime, the hand-over of heavy work to the blocking pool, and the
// rule that every dispatched call is answered exactly once with a value or an error text.
#include "bridge/dispatcher.hpp"

#include <exception>
#include <memory>
#include <utility>

#include <fmt/format.h>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/use_awaitable.hpp>

namespace lumeno::bridge {
namespace {

// What an escaped exception says, for a failure text. Handlers may throw anything; a failure must
// still travel back as a string.
std::string what_of(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

std::string command_failed(std::string_view command, const std::exception_ptr& error) {
  return fmt::format("command {} failed: {}", command, what_of(error));
}

// A call's reply until it is sent. When the task owning it is destroyed unfinished (the runtime
// shut down with the task queued or suspended), the destructor answers instead, so the web UI's
// call settles rather than waiting forever.
class ReplyOnce {
 public:
  ReplyOnce(std::string_view command, Dispatcher::Reply reply)
      : command_(command), reply_(std::move(reply)) {}
  ReplyOnce(ReplyOnce&& other) noexcept
      : command_(std::move(other.command_)), reply_(std::exchange(other.reply_, nullptr)) {}
  ReplyOnce(const ReplyOnce&) = delete;
  ReplyOnce& operator=(const ReplyOnce&) = delete;
  ReplyOnce& operator=(ReplyOnce&&) = delete;

  ~ReplyOnce() {
    if (!reply_) return;
    try {
      send(std::unexpected(fmt::format("command {} failed: task was cancelled", command_)));
    } catch (...) {
      // Runs while a pool tears its work down; there is no one left to tell.
    }
  }

  const std::string& command() const { return command_; }

  void send(CommandResult result) {
    // Taken out first so that a reply that throws is still never called twice.
    auto reply = std::exchange(reply_, nullptr);
    if (reply) reply(std::move(result));
  }

 private:
  std::string command_;
  Dispatcher::Reply reply_;
};

// The handler is a parameter so that this frame owns a copy of it for the whole call: a handler
// that is itself a coroutine lambda keeps its captures in that copy.
asio::awaitable<void> run_async(Dispatcher::AsyncHandler handler, Args args, CommandContext context,
                                ReplyOnce reply) {
  CommandResult result;
  try {
    result = co_await handler(std::move(args), context);
  } catch (...) {
    result = std::unexpected(command_failed(reply.command(), std::current_exception()));
  }
  reply.send(std::move(result));
}

// Runs on a blocking worker. Every failure of `work` becomes a value here, on the worker, so the
// awaiting task only ever sees a CommandResult.
asio::awaitable<CommandResult> run_work(std::string failure_prefix,
                                        std::function<CommandResult()> work) {
  try {
    co_return work();
  } catch (...) {
    co_return std::unexpected(
        fmt::format("{}: {}", failure_prefix, what_of(std::current_exception())));
  }
}

}  // namespace

Dispatcher::Dispatcher(Runtime& runtime, EventSink& events) : runtime_(runtime), events_(events) {}

// A name belongs to one handler only; registering it again replaces the earlier one.
// Registration happens at start-up: the tables are not guarded against a concurrent dispatch.
void Dispatcher::add_sync(std::string name, SyncHandler handler) {
  async_.erase(name);
  deferred_.erase(name);
  sync_.insert_or_assign(std::move(name), std::move(handler));
}

void Dispatcher::add_deferred(std::string name, DeferredHandler handler) {
  sync_.erase(name);
  async_.erase(name);
  deferred_.insert_or_assign(std::move(name), std::move(handler));
}

void Dispatcher::add_async(std::string name, AsyncHandler handler) {
  sync_.erase(name);
  deferred_.erase(name);
  async_.insert_or_assign(std::move(name), std::move(handler));
}

bool Dispatcher::dispatch(std::string_view name, Args args, Reply reply) {
  if (const auto it = sync_.find(name); it != sync_.end()) {
    CommandResult result;
    try {
      result = it->second(args);
    } catch (...) {
      result = std::unexpected(command_failed(name, std::current_exception()));
    }
    if (reply) reply(std::move(result));
    return true;
  }

  if (const auto it = deferred_.find(name); it != deferred_.end()) {
    // Shared so that a handler that throws after handing its reply on still answers only once.
    auto once = std::make_shared<ReplyOnce>(name, std::move(reply));
    try {
      it->second(args, [once](CommandResult result) { once->send(std::move(result)); });
    } catch (...) {
      once->send(std::unexpected(command_failed(name, std::current_exception())));
    }
    return true;
  }

  const auto it = async_.find(name);
  if (it == async_.end()) return false;
  try {
    asio::co_spawn(runtime_.tasks(),
                   run_async(it->second, std::move(args), CommandContext{runtime_, events_},
                             ReplyOnce(name, std::move(reply))),
                   asio::detached);
  } catch (...) {
    // Starting the task failed (out of memory): the ReplyOnce, destroyed with the unstarted task,
    // has already answered the call.
  }
  return true;
}

std::string command_not_found(std::string_view name) {
  return fmt::format("Command {} not found", name);
}

asio::awaitable<CommandResult> on_blocking_pool(Runtime& runtime, std::string failure_prefix,
                                                std::function<CommandResult()> work) {
  // run_work turns the work's own failures into values; what can still throw here is the hand-over.
  // If the blocking pool is shut down with the work still queued, this task is never resumed: it is
  // destroyed with the runtime, and the dispatcher's ReplyOnce answers the call.
  try {
    co_return co_await asio::co_spawn(runtime.blocking(), run_work(failure_prefix, std::move(work)),
                                      asio::use_awaitable);
  } catch (...) {
    co_return std::unexpected(
        fmt::format("{}: {}", failure_prefix, what_of(std::current_exception())));
  }
}

}  // namespace lumeno::bridge
