// Delivery of codes and links: the development outbox, SMTP, or a clear refusal.
#include "delivery.hpp"

#include <fmt/core.h>

#include "outside_lock.hpp"
#include "smtp_mail.hpp"

namespace svc {
namespace {

// Picks the way a message leaves the service. In development mode deliver hands everything to the
// outbox; otherwise it asks cannotDeliverTo for a reason to refuse and, if there is none, sends by
// SMTP. Any recipient without an "@" is treated as a phone number, which cannot be served outside
// development mode.
bool isEmailAddress(const std::string& to) {
  return to.find('@') != std::string::npos;
}

}  // namespace

std::optional<ApiError> cannotDeliverTo(Service& svc, const std::string& to) {
  if (svc.config.dev) return std::nullopt;
  std::optional<ApiError> refused;
  // The recipient is judged before the server setup, so a phone number gets the advice to use
  // email even when no mail server is set up.
  if (!isEmailAddress(to)) {
    refused = ApiError{503, "DELIVERY_UNAVAILABLE",
                       "This service cannot send text messages. Use your email address instead."};
  } else if (!svc.config.smtp) {
    refused = ApiError{503, "DELIVERY_UNAVAILABLE",
                       "This service cannot send email: no mail server is set up."};
  }
  if (refused) fmt::print(stderr, "[outbox] nothing sent to {}: {}\n", to, refused->message);
  return refused;
}

std::expected<void, ApiError> deliver(Service& svc, OutboxMessage message) {
  if (svc.config.dev) {
    svc.outbox.send(std::move(message));
    return {};
  }
  if (auto refused = cannotDeliverTo(svc, message.to)) return std::unexpected(*refused);
  // The check above has refused a missing smtp setting, so it has a value here.
  const auto& smtp = *svc.config.smtp;
  auto sent =
      outsideLock(svc, [&] { return sendMail(smtp, message.to, message.subject, message.text); });
  if (!sent) {
    fmt::print(stderr, "[outbox] mail to {} (\"{}\") failed: {}\n", message.to, message.subject,
               sent.error());
    return std::unexpected(
        ApiError{502, "DELIVERY_FAILED", "The email could not be sent. Please try again later."});
  }
  fmt::print(stdout, "[outbox] mailed to={} subject=\"{}\"\n", message.to, message.subject);
  return {};
}

}  // namespace svc
