// Sign-in: the preflight that picks the password or code step, password sign-in, and code sign-in.
#include <fmt/core.h>

#include "activity.hpp"
#include "address_proof.hpp"
#include "client_session.hpp"
#include "codes.hpp"
#include "crypto.hpp"
#include "delivery.hpp"
#include "password_hashing.hpp"
#include "routes.hpp"
#include "tokens.hpp"
#include "users.hpp"

namespace svc {
namespace {

constexpr std::size_t kLoginGuesses = 10;
constexpr std::size_t kLoginGuessesEverywhere = 100;
constexpr auto kLoginWindow = std::chrono::minutes(15);

bool isEmail(const std::string& identifier) {
  return identifier.find('@') != std::string::npos;
}

// The address a sign-in code goes to: the e-mail address, or the verified phone number.
std::string codeTarget(const User& user, const std::string& identifier) {
  return isEmail(identifier) ? user.email : user.phone.value_or("");
}

Result preflight(Context& c) {
  const auto identifier = trimmed(str(c.body, "identifier").value_or(""));
  if (identifier.empty())
    return std::unexpected(err::validation("Enter your email or mobile number."));
  if (!c.svc.limiter.allow("preflight:" + c.ip(), 300, std::chrono::minutes(15))) {
    return std::unexpected(err::rateLimited());
  }
  const auto user = userByIdentifier(c.svc, identifier);
  return Reply{{{"exists", user.has_value()},
                {"hasPassword", user && user->passwordHash.has_value()},
                {"channel", isEmail(identifier) ? "email" : "sms"}}};
}

Result passwordLogin(Context& c) {
  auto& svc = c.svc;
  const auto identifier = trimmed(str(c.body, "identifier").value_or(""));
  const auto password = str(c.body, "password").value_or("");
  if (identifier.empty() || password.empty())
    return std::unexpected(err::validation("Enter your email and password."));
  // Guesses count against the account, from one address and from all of them together: one
  // address cannot go on guessing, nor lock the owner out elsewhere, short of a wide attack.
  const auto subject = limitSubject(svc, identifier);
  const auto fromHere = "login:" + subject + ":" + c.ip();
  const auto fromAll = "login:" + subject;
  if (!svc.limiter.allow(fromHere, kLoginGuesses, kLoginWindow))
    return std::unexpected(err::rateLimited());
  if (!svc.limiter.allow(fromAll, kLoginGuessesEverywhere, kLoginWindow)) {
    svc.limiter.refund(fromHere);
    return std::unexpected(err::rateLimited());
  }
  const auto user = userByIdentifier(svc, identifier);
  // 400, not 401: a 401 would make the web client try its stored refresh token before showing this.
  const ApiError wrong{400, "INVALID_CREDENTIALS", "Incorrect email, number or password."};
  if (!user || !user->passwordHash) return std::unexpected(wrong);
  const auto matches = secretMatches(svc, *user->passwordHash, password);
  if (!matches) return std::unexpected(matches.error());
  if (!*matches) return std::unexpected(wrong);
  // A right password is no guess: the owner who signs in often never meets the limit.
  svc.limiter.refund(fromHere);
  svc.limiter.refund(fromAll);
  // The check ran outside the service lock: the account or its password may have changed since.
  const auto now = userByIdentifier(svc, identifier);
  if (!now || now->id != user->id || now->passwordHash != user->passwordHash)
    return std::unexpected(wrong);
  if (!user->emailVerified) {
    return std::unexpected(
        ApiError{403, "EMAIL_NOT_VERIFIED", "Please verify your email address to sign in."});
  }
  const auto pair = startClientSession(c, user->id);
  recordActivityFor(c, user->id, "auth.login", "session", pair.sessionId);
  return Reply{sessionReply(svc, pair, user->id)};
}

Result requestCode(Context& c) {
  auto& svc = c.svc;
  const auto identifier = trimmed(str(c.body, "identifier").value_or(""));
  if (identifier.empty())
    return std::unexpected(err::validation("Enter your email or mobile number."));
  const auto channel = isEmail(identifier) ? "email" : "sms";
  // Asked before the account is looked up, so the answer is the same for unknown identifiers.
  if (auto refused = cannotDeliverTo(svc, identifier)) return std::unexpected(*refused);
  const auto user = userByIdentifier(svc, identifier);
  if (!user) return Reply{{{"channel", channel}}};  // same answer as for a known account
  const auto target = codeTarget(*user, identifier);
  auto code = issueCode(svc, "login", target);
  if (!code) return std::unexpected(code.error());
  auto sent = deliver(
      svc, {target,
            "Your Lumeno sign-in code",
            fmt::format("{} is your Lumeno sign-in code. It expires in 15 minutes and works once.",
                        *code),
            *code,
            {}});
  if (!sent) return std::unexpected(sent.error());
  return Reply{{{"channel", channel}}};
}

Result verifyCode(Context& c) {
  auto& svc = c.svc;
  const auto identifier = trimmed(str(c.body, "identifier").value_or(""));
  const auto otp = str(c.body, "otp").value_or("");
  const auto user = userByIdentifier(svc, identifier);
  if (!user) return std::unexpected(err::codeInvalid());
  const auto target = codeTarget(*user, identifier);
  if (auto refused = checkCode(svc, "login", target, otp)) return std::unexpected(*refused);
  // A code that arrived by e-mail proves the address.
  if (isEmail(identifier)) addressProven(c, user->id);
  const auto pair = startClientSession(c, user->id);
  recordActivityFor(c, user->id, "auth.login", "session", pair.sessionId);
  return Reply{sessionReply(svc, pair, user->id)};
}

}  // namespace

void mountLogin(Router& r) {
  r.post("/auth/login/preflight", preflight, Auth::None);
  r.post("/auth/login", passwordLogin, Auth::None);
  r.post("/auth/login/otp/request", requestCode, Auth::None);
  r.post("/auth/login/otp/verify", verifyCode, Auth::None);
}

}  // namespace svc
