// The command bridge's dispatcher: maps the program's own command names to their handlers and runs
// each where it belongs — synchronous commands on the calling (UI) thread before dispatch returns,
// deferred commands started on the calling thread and answered later from its event loop, async
// commands as tasks on the runtime, with their heavy parts on its blocking pool.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "bridge/args.hpp"
#include "bridge/command.hpp"
#include "bridge/events.hpp"
#include "bridge/runtime.hpp"

namespace lumeno::bridge {

// What an async command may use while it runs.
struct CommandContext {
  Runtime& runtime;
  EventSink& events;
};

class Dispatcher {
 public:
  // Answered exactly once, possibly from a runtime thread; the caller marshals it where it needs.
  using Reply = std::function<void(CommandResult)>;
  using SyncHandler = std::function<CommandResult(const Args&)>;
  // Starts the work on the calling thread and returns at once; the work answers through the reply,
  // exactly once, when it is done (for example from a callback of the thread's event loop).
  using DeferredHandler = std::function<void(const Args&, Reply)>;
  using AsyncHandler = std::function<asio::awaitable<CommandResult>(Args, CommandContext)>;

  Dispatcher(Runtime& runtime, EventSink& events);

  void add_sync(std::string name, SyncHandler handler);
  void add_deferred(std::string name, DeferredHandler handler);
  void add_async(std::string name, AsyncHandler handler);

  // False when no command has this name (byte-for-byte); reply is then never called.
  [[nodiscard]] bool dispatch(std::string_view name, Args args, Reply reply);

 private:
  Runtime& runtime_;
  EventSink& events_;
  std::map<std::string, SyncHandler, std::less<>> sync_;
  std::map<std::string, DeferredHandler, std::less<>> deferred_;
  std::map<std::string, AsyncHandler, std::less<>> async_;
};

// "Command {name} not found": the answer for a name that neither the dispatcher nor a plugin owns.
std::string command_not_found(std::string_view name);

// Runs `work` (returning CommandResult) on the blocking pool and resumes the calling task with its
// result. A worker that throws or is abandoned fails with "{failure_prefix}: {reason}", for example
// "hash task failed: {reason}".
asio::awaitable<CommandResult> on_blocking_pool(Runtime& runtime, std::string failure_prefix,
                                                std::function<CommandResult()> work);

}  // namespace lumeno::bridge
