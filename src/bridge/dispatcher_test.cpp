// Tests of the dispatcher and the runtime: where each kind of command runs, that every call is
// answered exactly once with a value or a text, and that shutting down with work in flight ends.
#include "bridge/dispatcher.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <asio/execution/context.hpp>
#include <asio/query.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

namespace lumeno::bridge {
namespace {

using namespace std::chrono_literals;

// Long enough never to fire on a loaded machine; a test that reaches it has failed.
constexpr auto kTimeout = 30s;

// A one-way latch that can be waited on from any thread and opened more than once.
class Gate {
 public:
  // Notifies under the lock: a waiter may destroy the gate as soon as it sees it open.
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  // Bounded, so that a dispatcher that blocks or serialises calls fails the test instead of
  // hanging it. False when the gate stayed shut.
  bool wait() {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, kTimeout, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

std::string show(const CommandResult& result) {
  return result ? "ok " + result->dump() : "error " + result.error();
}

struct Answer {
  std::string result;
  std::thread::id thread;
};

// Records every reply one call receives, so a second reply is caught as well as a missing one.
class Call {
 public:
  Dispatcher::Reply reply() {
    return [this](CommandResult result) {
      // Notifies under the lock: the test may destroy the call as soon as it sees the answer.
      std::lock_guard lock(mutex_);
      answers_.push_back({show(result), std::this_thread::get_id()});
      cv_.notify_all();
    };
  }

  // The first reply, or nullopt when none came in time.
  std::optional<Answer> first() {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, kTimeout, [&] { return !answers_.empty(); })) return std::nullopt;
    return answers_.front();
  }

  std::size_t count() {
    std::lock_guard lock(mutex_);
    return answers_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Answer> answers_;
};

class RecordingSink : public EventSink {
 public:
  void emit(std::string_view event, const Json& payload) override {
    std::lock_guard lock(mutex);
    events.push_back(fmt::format("{} {}", event, payload.dump()));
  }
  std::mutex mutex;
  std::vector<std::string> events;
};

Args args_of(std::string_view command, std::string_view json) {
  return Args::from_json(std::string(command), Json::parse(json));
}

class DispatcherTest : public testing::Test {
 protected:
  Runtime runtime{2, 2};
  RecordingSink events;
  Dispatcher dispatcher{runtime, events};
};

TEST_F(DispatcherTest, UnknownNamesAreNotHandledAndNeverReplied) {
  dispatcher.add_sync("restart_app", [](const Args&) -> CommandResult { return Json(); });
  dispatcher.add_async(
      "upload_scan_folder",
      [](Args, CommandContext) -> asio::awaitable<CommandResult> { co_return Json(); });

  Call call;
  for (std::string_view name : {"upload_scan", "Restart_app", "upload_scan_folder ", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(dispatcher.dispatch(name, args_of(name, "{}"), call.reply()));
  }
  runtime.shutdown();
  EXPECT_EQ(call.count(), 0U);
  EXPECT_EQ(command_not_found("upload_scan"), "Command upload_scan not found");
}

TEST_F(DispatcherTest, SyncCommandRepliesOnTheCallingThreadBeforeDispatchReturns) {
  struct Case {
    const char* label;
    Dispatcher::SyncHandler handler;
    std::string expected;
  };
  const Case cases[] = {
      {"value from the decoded args",
       [](const Args& args) -> CommandResult {
         auto token = args.get<std::string>("token");
         if (!token) return std::unexpected(token.error());
         return Json(*token);
       },
       R"(ok "secret")"},
      {"error text passed through unchanged",
       [](const Args&) -> CommandResult { return std::unexpected("no keyring available"); },
       "error no keyring available"},
      {"exception becomes a text",
       [](const Args&) -> CommandResult { throw std::runtime_error("keyring locked"); },
       "error command keychain_set_refresh_token failed: keyring locked"},
      {"non-standard exception becomes a text", [](const Args&) -> CommandResult { throw 42; },
       "error command keychain_set_refresh_token failed: unknown error"},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    dispatcher.add_sync("keychain_set_refresh_token", c.handler);
    Call call;
    EXPECT_TRUE(dispatcher.dispatch("keychain_set_refresh_token",
                                    args_of("keychain_set_refresh_token", R"({"token": "secret"})"),
                                    call.reply()));
    ASSERT_EQ(call.count(), 1U);
    const auto answer = call.first();
    EXPECT_EQ(answer->result, c.expected);
    EXPECT_EQ(answer->thread, std::this_thread::get_id());
  }
}

// A deferred command starts on the calling thread and answers when its work is done; whatever the
// handler does with its reply (keeps it, throws, answers twice, drops it), the call gets one
// answer.
TEST_F(DispatcherTest, DeferredCommandIsAnsweredOnceWheneverItsWorkEnds) {
  Dispatcher::Reply kept;
  dispatcher.add_deferred("keychain_get_refresh_token",
                          [&](const Args&, Dispatcher::Reply reply) { kept = std::move(reply); });
  Call later;
  EXPECT_TRUE(dispatcher.dispatch("keychain_get_refresh_token",
                                  args_of("keychain_get_refresh_token", "{}"), later.reply()));
  EXPECT_EQ(later.count(), 0U);
  kept(Json("token"));
  kept(Json("again"));
  EXPECT_EQ(later.count(), 1U);
  EXPECT_EQ(later.first()->result, R"(ok "token")");

  struct Case {
    const char* label;
    Dispatcher::DeferredHandler handler;
    std::string expected;
  };
  const Case cases[] = {
      {"throws before answering",
       [](const Args&, Dispatcher::Reply) { throw std::runtime_error("no bus"); },
       "error command keychain_get_refresh_token failed: no bus"},
      {"answers, then throws",
       [](const Args&, Dispatcher::Reply reply) {
         reply(Json(nullptr));
         throw std::runtime_error("late");
       },
       "ok null"},
      {"drops its reply", [](const Args&, Dispatcher::Reply) {},
       "error command keychain_get_refresh_token failed: task was cancelled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    dispatcher.add_deferred("keychain_get_refresh_token", c.handler);
    Call call;
    EXPECT_TRUE(dispatcher.dispatch("keychain_get_refresh_token",
                                    args_of("keychain_get_refresh_token", "{}"), call.reply()));
    EXPECT_EQ(call.count(), 1U);
    EXPECT_EQ(call.first()->result, c.expected);
  }
}

TEST_F(DispatcherTest, AsyncCommandRunsAsATaskAndItsWorkOnTheBlockingPool) {
  Gate release;
  std::thread::id task_thread;
  std::thread::id worker_thread;
  dispatcher.add_async(
      "upload_hash_file", [&](Args args, CommandContext context) -> asio::awaitable<CommandResult> {
        task_thread = std::this_thread::get_id();
        context.events.emit("upload-progress", Json{{"key", "k"}});
        auto path = args.get<std::string>("path");
        // Named outside the co_await: g++ 12 miscompiles a capturing lambda built inside a
        // co_await expression (its captures are freed from the wrong address).
        auto work = [&, path]() -> CommandResult {
          worker_thread = std::this_thread::get_id();
          release.wait();
          return Json("hash of " + *path);
        };
        co_return co_await on_blocking_pool(context.runtime, "hash task failed", std::move(work));
      });

  Call call;
  ASSERT_TRUE(dispatcher.dispatch(
      "upload_hash_file", args_of("upload_hash_file", R"({"path": "/p/a.jpg"})"), call.reply()));
  // The work cannot finish until released, so a reply now would mean dispatch waited for it.
  EXPECT_EQ(call.count(), 0U);
  release.open();

  const auto answer = call.first();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->result, R"(ok "hash of /p/a.jpg")");
  EXPECT_NE(answer->thread, std::this_thread::get_id());
  EXPECT_NE(task_thread, std::this_thread::get_id());
  EXPECT_NE(worker_thread, task_thread);
  EXPECT_NE(worker_thread, std::this_thread::get_id());
  EXPECT_EQ(events.events, std::vector<std::string>{R"(upload-progress {"key":"k"})"});
  runtime.shutdown();
  EXPECT_EQ(call.count(), 1U);
}

TEST_F(DispatcherTest, FailuresOfAsyncCommandsAndTheirWorkersBecomeTexts) {
  struct Case {
    const char* label;
    Dispatcher::AsyncHandler handler;
    std::string expected;
  };
  const auto on_worker = [](std::function<CommandResult()> work) -> Dispatcher::AsyncHandler {
    return [work](Args, CommandContext context) -> asio::awaitable<CommandResult> {
      co_return co_await on_blocking_pool(context.runtime, "hash task failed", work);
    };
  };
  const Case cases[] = {
      {"worker error text passed through unchanged",
       on_worker([]() -> CommandResult { return std::unexpected("cannot read /p/a.jpg"); }),
       "error cannot read /p/a.jpg"},
      {"worker throws", on_worker([]() -> CommandResult { throw std::runtime_error("boom"); }),
       "error hash task failed: boom"},
      {"worker throws a non-standard exception", on_worker([]() -> CommandResult { throw 7; }),
       "error hash task failed: unknown error"},
      {"task throws after resuming from its worker",
       [](Args, CommandContext context) -> asio::awaitable<CommandResult> {
         co_await on_blocking_pool(context.runtime, "hash task failed",
                                   []() -> CommandResult { return Json(); });
         throw std::runtime_error("disk full");
       },
       "error command upload_hash_file failed: disk full"},
      {"handler throws before it makes a task",
       [](Args, CommandContext) -> asio::awaitable<CommandResult> {
         throw std::runtime_error("bad setup");
       },
       "error command upload_hash_file failed: bad setup"},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    dispatcher.add_async("upload_hash_file", c.handler);
    Call call;
    ASSERT_TRUE(
        dispatcher.dispatch("upload_hash_file", args_of("upload_hash_file", "{}"), call.reply()));
    const auto answer = call.first();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->result, c.expected);
  }
}

// Every call holds its worker until all calls have started, so a dispatcher that ran the calls one
// after another (or capped them at the pool sizes) would never finish.
TEST_F(DispatcherTest, ManyCallsAreInFlightAtOnceAndEachIsAnsweredOnce) {
  constexpr std::uint32_t kCalls = 64;
  Gate all_started;
  std::atomic<std::uint32_t> started = 0;
  dispatcher.add_async(
      "upload_hash_file", [&](Args args, CommandContext context) -> asio::awaitable<CommandResult> {
        const auto n = args.get<std::uint32_t>("n");
        if (++started == kCalls) all_started.open();
        auto work = [&, n]() -> CommandResult {
          all_started.wait();
          return Json(*n * 2);
        };
        co_return co_await on_blocking_pool(context.runtime, "hash task failed", std::move(work));
      });

  std::deque<Call> calls(kCalls);
  for (std::uint32_t n = 0; n < kCalls; ++n) {
    ASSERT_TRUE(dispatcher.dispatch("upload_hash_file",
                                    args_of("upload_hash_file", fmt::format(R"({{"n": {}}})", n)),
                                    calls[n].reply()));
  }
  const bool all_ran = all_started.wait();
  all_started.open();  // lets the workers end even when the test has failed
  ASSERT_TRUE(all_ran);

  for (std::uint32_t n = 0; n < kCalls; ++n) {
    const auto answer = calls[n].first();
    ASSERT_TRUE(answer) << n;
    EXPECT_EQ(answer->result, fmt::format("ok {}", n * 2));
  }
  runtime.shutdown();
  for (auto& call : calls) EXPECT_EQ(call.count(), 1U);
}

// One blocking worker: "hold" occupies it, "quick" queues behind it and is abandoned when the
// blocking pool stops; "wait" is a task suspended on a timer that never fires before shutdown.
TEST(RuntimeShutdownTest, EndsWithWorkInFlightAndAnswersEveryCall) {
  auto runtime = std::make_unique<Runtime>(1, 1);
  RecordingSink events;
  Dispatcher dispatcher(*runtime, events);

  Gate holding;
  Gate release;
  std::atomic<bool> quick_ran = false;
  dispatcher.add_async(
      "upload_hash_file", [&](Args args, CommandContext context) -> asio::awaitable<CommandResult> {
        const bool hold = args.get<std::string>("mode") == "hold";
        auto work = [&, hold]() -> CommandResult {
          if (!hold) {
            quick_ran = true;
            return Json("quick");
          }
          holding.open();
          release.wait();
          return Json("held");
        };
        co_return co_await on_blocking_pool(context.runtime, "hash task failed", std::move(work));
      });
  dispatcher.add_async("wait", [](Args, CommandContext) -> asio::awaitable<CommandResult> {
    asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::hours(1));
    co_await timer.async_wait(asio::use_awaitable);
    co_return Json("timer fired");
  });

  Call hold;
  Call quick;
  Call wait;
  ASSERT_TRUE(dispatcher.dispatch(
      "upload_hash_file", args_of("upload_hash_file", R"({"mode": "hold"})"), hold.reply()));
  ASSERT_TRUE(holding.wait());
  ASSERT_TRUE(dispatcher.dispatch(
      "upload_hash_file", args_of("upload_hash_file", R"({"mode": "quick"})"), quick.reply()));
  ASSERT_TRUE(dispatcher.dispatch("wait", args_of("wait", "{}"), wait.reply()));

  // Stopping only the blocking pool, while its one worker is busy, abandons "quick" for certain;
  // the task pool keeps running, so "hold" still completes normally once released.
  auto& blocking =
      static_cast<asio::thread_pool&>(asio::query(runtime->blocking(), asio::execution::context));
  blocking.stop();
  release.open();
  const auto held = hold.first();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->result, R"(ok "held")");

  auto destroyed = std::async(std::launch::async, [&] { runtime.reset(); });
  if (destroyed.wait_for(kTimeout) != std::future_status::ready) {
    // The stuck thread cannot be unwound; end the run rather than hang it.
    std::fputs("Runtime shutdown did not finish\n", stderr);
    std::abort();
  }

  EXPECT_FALSE(quick_ran);
  const auto quick_answer = quick.first();
  ASSERT_TRUE(quick_answer);
  EXPECT_EQ(quick_answer->result, "error command upload_hash_file failed: task was cancelled");
  const auto wait_answer = wait.first();
  ASSERT_TRUE(wait_answer);
  EXPECT_EQ(wait_answer->result, "error command wait failed: task was cancelled");
  EXPECT_EQ(hold.count(), 1U);
  EXPECT_EQ(quick.count(), 1U);
  EXPECT_EQ(wait.count(), 1U);
}

}  // namespace
}  // namespace lumeno::bridge
