// Where sign-in codes and mailed links go. In development mode (--dev) to the outbox, which shows
// them to tests and prints them; otherwise e-mail goes through the SMTP server when one is set up
// (--smtp-url), and nothing else can be sent: the caller is told so, and the log says so without
// the code or link.
#pragma once

#include <expected>
#include <optional>

#include "api.hpp"

namespace svc {

// Why nothing can be sent to `to` (an e-mail address, or a phone number for text messages); the
// refusal is logged.
std::optional<ApiError> cannotDeliverTo(Service& svc, const std::string& to);

// Sends the message, outside the service lock when it goes through SMTP. The caller holds the
// lock.
[[nodiscard]] std::expected<void, ApiError> deliver(Service& svc, OutboxMessage message);

}  // namespace svc
