// Sign-up and contact verification: register, verify-contact and its resend. The contact code goes
// to the phone by text; the e-mail address gets a separate verification link.
#include <fmt/core.h>

#include "activity.hpp"
#include "client_session.hpp"
#include "codes.hpp"
#include "crypto.hpp"
#include "delivery.hpp"
#include "routes.hpp"
#include "tokens.hpp"
#include "users.hpp"

namespace svc {
namespace {

// Sign-up writes an unproven user row, then texts a code to the phone and mails a link to the
// address. The code is issued and checked under the purpose "contact" and the phone number, so the
// number in the row must be the one the text went to. verifyContact turns a correct code into a
// verified phone and a first session, and resendContactCode repeats the text while the phone is
// still unverified. The mailed link is confirmed by a separate handler.
[[nodiscard]] std::expected<void, ApiError> sendContactCode(Service& svc,
                                                            const std::string& phone) {
  auto code = issueCode(svc, "contact", phone);
  if (!code) return std::unexpected(code.error());
  return deliver(
      svc, {phone,
            "Your Lumeno verification code",
            fmt::format("{} is your Lumeno verification code. It expires in 15 minutes.", *code),
            *code,
            {}});
}

Result registerAccount(Context& c) {
  auto& svc = c.svc;
  const auto name = trimmed(str(c.body, "name").value_or(""));
  const auto email = trimmed(str(c.body, "email").value_or(""));
  const auto rawPhone = trimmed(str(c.body, "phone").value_or(""));
  // Problems are gathered per field, so one answer can mark several inputs at once.
  json fields = json::object();
  if (name.empty())
    fields["name"] = "Name is required";
  else if (name.size() > 120)
    fields["name"] = "Name is too long";
  if (!validEmail(email)) fields["email"] = "Enter a valid email address";
  const auto phone = normalizePhone(rawPhone);
  if (rawPhone.empty()) fields["phone"] = "Mobile number is required";
  if (!fields.empty())
    return std::unexpected(err::validation("Check the highlighted fields.", {{"fields", fields}}));
  // A blank number was already reported as a field error; this catches one that was typed but that
  // normalizePhone turned into an empty string.
  if (phone.empty()) {
    return std::unexpected(
        ApiError{400, "PHONE_INVALID", "This mobile number cannot receive messages."});
  }
  // Counted after validation, so badly filled forms do not use up the address's 100 tries.
  if (!svc.limiter.allow("register:" + c.ip(), 100, std::chrono::minutes(15)))
    return std::unexpected(err::rateLimited());
  // Sign-up proves the number by text and the address by mail: both must be deliverable.
  if (auto refused = cannotDeliverTo(svc, phone)) return std::unexpected(*refused);
  if (auto refused = cannotDeliverTo(svc, email)) return std::unexpected(*refused);

  // Stays empty for a new account; a reused row fills it, and that later decides between INSERT
  // and UPDATE.
  std::string userId;
  if (auto existing = userByEmail(svc, email)) {
    // An account nobody has proven yet may be re-registered (a retry); a proven one is taken.
    if (existing->emailVerified || existing->phoneVerified || existing->passwordHash) {
      return std::unexpected(
          ApiError{409, "EMAIL_TAKEN", "An account with this email already exists."});
    }
    userId = existing->id;
  }
  // An empty userId equals no owner's id, so for a new account any verified holder of the number
  // is a conflict.
  if (auto owner = userByVerifiedPhone(svc, phone); owner && owner->id != userId) {
    return std::unexpected(
        ApiError{409, "PHONE_TAKEN", "This number is already verified on another account."});
  }
  const auto now = nowMs();
  if (userId.empty()) {
    userId = crypto::randomId();
    svc.db.exec(
        "INSERT INTO users (id, name, email, phone, quota_bytes, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)",
        userId, name, email, phone, svc.config.quotaBytes, now);
  } else {
    // The retry keeps its id and takes the newly typed phone, because verifyContact reads the
    // number from this row.
    svc.db.exec("UPDATE users SET name = ?1, phone = ?2, updated_at = ?3 WHERE id = ?4", name,
                phone, now, userId);
  }
  // The row is written before anything is sent. If sending fails, a retry that finds the unproven
  // row updates it instead of being told the email is taken.
  if (auto sent = sendContactCode(svc, phone); !sent) return std::unexpected(sent.error());
  if (auto sent = sendVerificationLink(svc, userId, email); !sent)
    return std::unexpected(sent.error());
  return Reply{{{"userId", userId}, {"verification", {{"channel", "sms"}, {"to", phone}}}},
               std::nullopt,
               201};
}

Result verifyContact(Context& c) {
  auto& svc = c.svc;
  const auto email = trimmed(str(c.body, "email").value_or(""));
  const auto otp = str(c.body, "otp").value_or("");
  auto user = userByEmail(svc, email);
  // Verifying a number here belongs to a sign-up, which ends when the address is proven: from then
  // on whoever wants a number on the account adds it signed in (phone change).
  if (!user || !user->phone || user->emailVerified) return std::unexpected(err::codeInvalid());
  if (!svc.limiter.allow("verify:" + user->id, 20, std::chrono::minutes(15)))
    return std::unexpected(err::rateLimited());
  if (auto refused = checkCode(svc, "contact", *user->phone, otp)) return std::unexpected(*refused);
  if (auto owner = userByVerifiedPhone(svc, *user->phone); owner && owner->id != user->id) {
    return std::unexpected(
        ApiError{409, "PHONE_TAKEN", "This number is already verified on another account."});
  }
  svc.db.exec(
      "UPDATE users SET phone_verified = 1, phone_verified_channel = 'sms', updated_at = ?1 WHERE "
      "id = ?2",
      nowMs(), user->id);
  const auto pair = startClientSession(c, user->id);
  recordActivityFor(c, user->id, "auth.register", "user", user->id);
  return Reply{sessionReply(svc, pair, user->id)};
}

Result resendContactCode(Context& c) {
  auto& svc = c.svc;
  const auto email = trimmed(str(c.body, "email").value_or(""));
  if (!validEmail(email)) return std::unexpected(err::validation("Enter a valid email address"));
  auto user = userByEmail(svc, email);
  // Unknown addresses get the same answer, so the resend cannot be used to probe for accounts.
  if (user && user->phone && !user->phoneVerified && !user->emailVerified) {
    if (auto sent = sendContactCode(svc, *user->phone); !sent) return std::unexpected(sent.error());
  }
  return Reply{{{"channel", "sms"}}};
}

}  // namespace

// None of these can require a session, since verifyContact is what starts the first one.
void mountRegister(Router& r) {
  r.post("/auth/register", registerAccount, Auth::None);
  r.post("/auth/verify-contact", verifyContact, Auth::None);
  r.post("/auth/verify-contact/request", resendContactCode, Auth::None);
}

}  // namespace svc
