// Password reset (by mailed code or by mailed link) and password change for a signed-in account.
#include <fmt/core.h>

#include "address_proof.hpp"
#include "codes.hpp"
#include "delivery.hpp"
#include "optional_caller.hpp"
#include "password_hashing.hpp"
#include "routes.hpp"
#include "tokens.hpp"
#include "users.hpp"

namespace svc {
namespace {

// Both reset and change end in the same step: hash the new password, write it to the user's row,
// then end sessions. A reset begins signed out, where forgotPassword mails a code or a link and
// resetPassword accepts either as proof before it stores anything. A change begins from a live
// session and asks for the current password instead. If hashing fails, the error comes back before
// the UPDATE, so the old password stays in force.
[[nodiscard]] std::expected<void, ApiError> storePassword(Service& svc, const std::string& userId,
                                                          const std::string& password) {
  auto hash = hashSecret(svc, password);
  if (!hash) return std::unexpected(hash.error());
  svc.db.exec("UPDATE users SET password_hash = ?1, updated_at = ?2 WHERE id = ?3", *hash, nowMs(),
              userId);
  return {};
}

Result forgotPassword(Context& c) {
  auto& svc = c.svc;
  auto email = trimmed(str(c.body, "email").value_or(""));
  // The account settings ask "for me" with an empty address: the signed-in caller names it.
  if (email.empty()) email = callerEmail(c);
  if (email.empty()) return std::unexpected(err::validation("Enter your email address."));
  if (auto refused = cannotDeliverTo(svc, email)) return std::unexpected(*refused);
  const bool byCode = str(c.body, "kind").value_or("link") == "otp";
  const auto user = userByEmail(svc, email);
  // Unknown addresses get the same answer and nothing is sent: no account probing.
  if (!user) {
    if (!svc.limiter.allow("send:reset:" + limitSubject(svc, email), 5, std::chrono::minutes(15)))
      return std::unexpected(err::rateLimited());
    return Reply{{{"sent", true}}};
  }
  if (byCode) {
    auto code = issueCode(svc, "reset", user->email);
    if (!code) return std::unexpected(code.error());
    auto sent = deliver(
        svc,
        {user->email,
         "Your Lumeno password reset code",
         fmt::format("{} is your password reset code. It expires in 15 minutes and works once.",
                     *code),
         *code,
         {}});
    if (!sent) return std::unexpected(sent.error());
  } else {
    if (!svc.limiter.allow("send:reset-link:" + user->email, 5, std::chrono::minutes(15))) {
      return std::unexpected(err::rateLimited());
    }
    const auto link = fmt::format("{}/reset-password?token={}", svc.config.webOrigin,
                                  issueLink(svc, "reset", user->id));
    auto sent = deliver(svc, {user->email,
                              "Reset your Lumeno password",
                              fmt::format("Open this link to choose a new password: {}", link),
                              {},
                              link});
    if (!sent) return std::unexpected(sent.error());
  }
  return Reply{{{"sent", true}}};
}

// A reset checks its link or code cheaply first, so a wrong one costs no argon2; then hashes with
// nothing spent, so a SERVICE_BUSY answer leaves the link or code for the retry; then, in one
// transaction, uses the link or code up, sets the password and ends the sessions. A reset racing
// another with the same link or code finds it used in that transaction and changes nothing.
Result resetPassword(Context& c) {
  auto& svc = c.svc;
  const auto password = str(c.body, "newPassword").value_or("");
  if (auto bad = checkPassword(password)) return std::unexpected(*bad);
  const ApiError badLink{400, "TOKEN_INVALID", "This reset link is invalid or expired."};
  const auto token = str(c.body, "token");
  const auto email = str(c.body, "email").value_or("");
  if (token) {
    if (!linkOwner(svc, "reset", *token)) return std::unexpected(badLink);
  } else {
    const auto user = userByEmail(svc, email);
    if (!user) return std::unexpected(err::codeInvalid());
    if (auto refused =
            checkCode(svc, "reset", user->email, str(c.body, "otp").value_or(""), CodeUse::Keep)) {
      return std::unexpected(*refused);
    }
  }
  auto hash = hashSecret(svc, password);
  if (!hash) return std::unexpected(hash.error());

  Transaction tx(svc.db);
  std::string userId;
  if (token) {
    auto owner = consumeLink(svc, "reset", *token);
    if (!owner) return std::unexpected(badLink);
    userId = *owner;
  } else {
    const auto user = userByEmail(svc, email);
    if (!user) return std::unexpected(err::codeInvalid());
    if (auto refused = checkCode(svc, "reset", user->email, str(c.body, "otp").value_or(""))) {
      // The wrong try is counted even so.
      tx.commit();
      return std::unexpected(*refused);
    }
    userId = user->id;
  }
  // Both ways prove the mailbox; and whoever knew the old password is signed out everywhere.
  svc.db.exec("UPDATE users SET password_hash = ?1, updated_at = ?2 WHERE id = ?3", *hash, nowMs(),
              userId);
  addressProven(c, userId, ProofKeeps::Password);
  revokeUserSessions(svc, userId);
  tx.commit();
  return Reply{{{"reset", true}}};
}

Result changePassword(Context& c) {
  auto& svc = c.svc;
  const auto user = userById(svc, c.me().userId);
  if (!user) return std::unexpected(err::unauthorized());
  const auto password = str(c.body, "newPassword").value_or("");
  if (auto bad = checkPassword(password)) return std::unexpected(*bad);
  if (auto refused =
          confirmCurrentPassword(svc, *user, str(c.body, "currentPassword").value_or(""))) {
    return std::unexpected(*refused);
  }
  if (auto stored = storePassword(svc, user->id, password); !stored)
    return std::unexpected(stored.error());
  // Passing the current session id spares the session making this request, while resetPassword
  // spares none.
  revokeUserSessions(svc, user->id, c.me().sessionId);
  return Reply{{{"changed", true}}};
}

}  // namespace

void mountPassword(Router& r) {
  r.post("/auth/forgot-password", forgotPassword, Auth::None);
  r.post("/auth/reset-password", resetPassword, Auth::None);
  // Must not become Auth::None: changePassword calls c.me(), which dereferences the caller without
  // a check.
  r.post("/users/me/password", changePassword);
}

}  // namespace svc
