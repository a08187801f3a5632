// E-mail verification by mailed link: the (re)send and the verification, which also signs the
// person in.
#include <fmt/core.h>

#include "activity.hpp"
#include "address_proof.hpp"
#include "client_session.hpp"
#include "codes.hpp"
#include "delivery.hpp"
#include "optional_caller.hpp"
#include "routes.hpp"
#include "tokens.hpp"
#include "users.hpp"

namespace svc {

std::expected<void, ApiError> sendVerificationLink(Service& svc, const std::string& userId,
                                                   const std::string& email) {
  const auto token = issueLink(svc, "verify-email", userId);
  const auto link = fmt::format("{}/verify-email?token={}", svc.config.webOrigin, token);
  return deliver(svc, {email,
                       "Confirm your email for Lumeno",
                       fmt::format("Open this link to confirm your email address: {}", link),
                       {},
                       link});
}

namespace {

Result requestVerification(Context& c) {
  auto& svc = c.svc;
  auto email = trimmed(str(c.body, "email").value_or(""));
  // The client's default body is empty: then the signed-in caller, if any, names the address.
  if (email.empty()) email = callerEmail(c);
  if (email.empty()) return std::unexpected(err::validation("Please enter your email address."));
  if (!svc.limiter.allow("verify-email:" + limitSubject(svc, email), 5, std::chrono::minutes(15))) {
    return std::unexpected(err::rateLimited());
  }
  // Same answer whether or not the address is known or already verified: no account probing.
  if (auto refused = cannotDeliverTo(svc, email)) return std::unexpected(*refused);
  if (auto user = userByEmail(svc, email); user && !user->emailVerified) {
    if (auto sent = sendVerificationLink(svc, user->id, user->email); !sent)
      return std::unexpected(sent.error());
  }
  return Reply{{{"sent", true}}};
}

Result verifyEmail(Context& c) {
  auto& svc = c.svc;
  auto userId = consumeLink(svc, "verify-email", str(c.body, "token").value_or(""));
  if (!userId) {
    return std::unexpected(
        ApiError{400, "TOKEN_INVALID", "This verification link is invalid or has expired."});
  }
  addressProven(c, *userId);
  const auto pair = startClientSession(c, *userId);
  recordActivityFor(c, *userId, "auth.login", "session", pair.sessionId);
  return Reply{sessionReply(svc, pair, *userId)};
}

}  // namespace

void mountEmail(Router& r) {
  r.post("/auth/verify-email/request", requestVerification, Auth::None);
  r.post("/auth/verify-email", verifyEmail, Auth::None);
}

}  // namespace svc
