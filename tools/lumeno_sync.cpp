// lumeno-sync: runs one sync-engine command from a terminal through the same argument decoding and
// dispatcher as the desktop program. The JSON result goes to stdout (exit 0), a failure text to
// stderr (exit 1), and each event as one JSON line to stderr.
//
//   lumeno-sync COMMAND ['JSON-ARGS']
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <string_view>

#include "bridge/dispatcher.hpp"
#include "bridge/json_text.hpp"
#include "bridge/runtime.hpp"
#include "shell/user_dirs.hpp"
#include "sync/commands.hpp"

#include <fmt/format.h>

namespace {

using lumeno::bridge::Json;

constexpr int kUsage = 2;

std::string dump(const Json& value) {
  return lumeno::bridge::to_json_text(value);
}

// Events may come from several workers at once; each line is written whole.
class StderrEvents final : public lumeno::bridge::EventSink {
 public:
  void emit(std::string_view event, const Json& payload) override {
    Json line = Json::object();
    line["event"] = event;
    line["payload"] = payload;
    const std::string text = dump(line) + "\n";
    const std::lock_guard lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }

 private:
  std::mutex mutex_;
};

int usage() {
  std::fputs("usage: lumeno-sync COMMAND ['JSON-ARGS']\n", stderr);
  return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) return usage();
  const std::string command = argv[1];

  Json arguments;  // null: the call carries no arguments
  if (argc == 3) {
    arguments = Json::parse(argv[2], nullptr, false);
    if (arguments.is_discarded()) {
      std::fprintf(stderr, "invalid JSON arguments: %s\n", argv[2]);
      return 1;
    }
  }

  StderrEvents events;
  lumeno::bridge::Runtime runtime;
  lumeno::sync::UploadEngine uploads;
  lumeno::bridge::Dispatcher dispatcher(runtime, events);
  lumeno::sync::register_commands(dispatcher, uploads, lumeno::shell::user_cache_dir());

  std::promise<lumeno::bridge::CommandResult> reply;
  auto answered = reply.get_future();
  const bool handled = dispatcher.dispatch(
      command, lumeno::bridge::Args::from_json(command, std::move(arguments)),
      [&reply](lumeno::bridge::CommandResult result) { reply.set_value(std::move(result)); });
  if (!handled) {
    std::fprintf(stderr, "%s\n", lumeno::bridge::command_not_found(command).c_str());
    return 1;
  }

  const auto result = answered.get();
  runtime.shutdown();
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().c_str());
    return 1;
  }
  {
    // An answer already in text form (a scan) goes out as it stands, without a second copy.
    if (lumeno::bridge::is_json_text(*result)) {
      const auto text = lumeno::bridge::json_text_of(*result);
      std::fwrite(text.data(), 1, text.size(), stdout);
    } else {
      const auto text = dump(*result);
      std::fwrite(text.data(), 1, text.size(), stdout);
    }
  }
  std::fputc('\n', stdout);
  std::fflush(stdout);
  // A large answer (a scan of 100,000 files) would take a while to free; the process ends here.
  std::_Exit(0);
}
