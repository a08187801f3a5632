// lumeno-sync: runs one sync-engine command from a terminal through the same argument decoding and
// dispatcher as the desktop program. The JSON result goes to stdout (exit 0), a failure text to
// stderr (exit 1), and each event as one JSON line to stderr.
//
//   lumeno-sync COMMAND ['JSON-ARGS']
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>

#include "bridge/dispatcher.hpp"
#include "bridge/runtime.hpp"
#include "sync/commands.hpp"
#include "sync/text.hpp"

#include <fmt/format.h>

namespace {

using lumeno::bridge::Json;

constexpr int kUsage = 2;

std::string dump(const Json& value) {
  // Replace, not throw: a path that is not valid UTF-8 must still print.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Writes a result as compact JSON (the same text as dump()) straight to a stream through a small
// buffer: a scan answer of 100,000 files never exists a second time as one big string.
class JsonWriter {
 public:
  explicit JsonWriter(std::FILE* out) : out_(out) { buffer_.reserve(kFlushAt + 4096); }
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;
  ~JsonWriter() { flush(); }

  void write(const Json& value) {
    switch (value.type()) {
      case Json::value_t::object: {
        buffer_ += '{';
        bool first = true;
        for (const auto& [key, item] : value.get_ref<const Json::object_t&>()) {
          if (!first) buffer_ += ',';
          first = false;
          string(key);
          buffer_ += ':';
          write(item);
        }
        buffer_ += '}';
        break;
      }
      case Json::value_t::array: {
        buffer_ += '[';
        bool first = true;
        for (const auto& item : value) {
          if (!first) buffer_ += ',';
          first = false;
          write(item);
        }
        buffer_ += ']';
        break;
      }
      case Json::value_t::string:
        string(value.get_ref<const std::string&>());
        break;
      case Json::value_t::number_unsigned:
        fmt::format_to(std::back_inserter(buffer_), "{}", value.get<std::uint64_t>());
        break;
      case Json::value_t::number_integer:
        fmt::format_to(std::back_inserter(buffer_), "{}", value.get<std::int64_t>());
        break;
      default:  // null, booleans, floats, binary: short, and nlohmann's spelling is the reference
        buffer_ += dump(value);
        break;
    }
    if (buffer_.size() >= kFlushAt) flush();
  }

  void flush() {
    if (!buffer_.empty()) std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kFlushAt = 1 << 16;

  void string(const std::string& text) {
    if (!lumeno::sync::is_valid_utf8(text)) {
      escaped(lumeno::sync::lossy_utf8(text));
    } else {
      escaped(text);
    }
  }

  void escaped(std::string_view text) {
    buffer_ += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c >= 0x20 && c != '"' && c != '\\') continue;
      buffer_.append(text.substr(run, i - run));
      run = i + 1;
      switch (c) {
        case '"':
          buffer_ += "\\\"";
          break;
        case '\\':
          buffer_ += "\\\\";
          break;
        case '\b':
          buffer_ += "\\b";
          break;
        case '\f':
          buffer_ += "\\f";
          break;
        case '\n':
          buffer_ += "\\n";
          break;
        case '\r':
          buffer_ += "\\r";
          break;
        case '\t':
          buffer_ += "\\t";
          break;
        default:
          fmt::format_to(std::back_inserter(buffer_), "\\u{:04x}", c);
          break;
      }
    }
    buffer_.append(text.substr(run));
    buffer_ += '"';
    if (buffer_.size() >= kFlushAt) flush();
  }

  std::FILE* out_;
  std::string buffer_;
};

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
  lumeno::bridge::Dispatcher dispatcher(runtime, events);
  lumeno::sync::register_commands(dispatcher);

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
    JsonWriter writer(stdout);
    writer.write(*result);
  }
  std::fputc('\n', stdout);
  std::fflush(stdout);
  // A large answer (a scan of 100,000 files) would take a while to free; the process ends here.
  std::_Exit(0);
}
