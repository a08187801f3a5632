// The development outbox: what a real service would e-mail or text. Printed to the log, and kept
// in memory so that GET /dev/outbox can show it to tests. Used in development mode only
// (delivery.hpp).
#pragma once

#include <nlohmann/json.hpp>

#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace svc {

struct OutboxMessage {
  std::string to;
  std::string subject;
  std::string text;
  std::optional<std::string> code;
  std::optional<std::string> link;
};

class Outbox {
 public:
  void send(OutboxMessage message);
  // Messages to one address, oldest first.
  nlohmann::json listFor(const std::string& to) const;

 private:
  mutable std::mutex mutex_;
  // The newest messages only: a development service left running must not grow without end.
  static constexpr std::size_t kKept = 1000;
  std::deque<OutboxMessage> messages_;
};

}  // namespace svc
