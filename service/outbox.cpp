// Outbox storage and its log line.
#include "outbox.hpp"

#include <fmt/core.h>

#include <cstdio>

namespace svc {

void Outbox::send(OutboxMessage message) {
  // The code or link is the purpose of a development outbox, so it is logged; nothing else secret
  // is.
  fmt::print(stdout, "[outbox] to={} subject=\"{}\"{}{}\n", message.to, message.subject,
             message.code ? " code=" + *message.code : "",
             message.link ? " link=" + *message.link : "");
  std::fflush(stdout);
  std::lock_guard guard(mutex_);
  messages_.push_back(std::move(message));
  if (messages_.size() > kKept) messages_.pop_front();
}

nlohmann::json Outbox::listFor(const std::string& to) const {
  std::lock_guard guard(mutex_);
  auto out = nlohmann::json::array();
  for (const auto& m : messages_) {
    if (m.to != to) continue;
    nlohmann::json item = {{"to", m.to}, {"subject", m.subject}, {"text", m.text}};
    if (m.code) item["code"] = *m.code;
    if (m.link) item["link"] = *m.link;
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace svc
