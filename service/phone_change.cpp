// Changing the account's mobile number: a code goes to the new number, and the number is taken
// (verified, by text) only when that code comes back. The pending number waits in phone_changes;
// codes are keyed to the account, so only the newest request's code works.
#include <fmt/core.h>

#include "activity.hpp"
#include "codes.hpp"
#include "delivery.hpp"
#include "routes.hpp"
#include "users.hpp"

namespace svc {
namespace {

constexpr const char* kPurpose = "phone-change";

ApiError phoneTaken() {
  return {409, "PHONE_TAKEN", "This number is already verified on another account."};
}

Result requestChange(Context& c) {
  auto& svc = c.svc;
  const auto& me = c.me().userId;
  const auto phone = normalizePhone(str(c.body, "phone").value_or(""));
  if (phone.empty())
    return std::unexpected(ApiError{400, "PHONE_INVALID", "Enter a valid mobile number."});
  if (auto owner = userByVerifiedPhone(svc, phone)) {
    if (owner->id != me) return std::unexpected(phoneTaken());
    return std::unexpected(err::validation("This number is already verified on your account."));
  }
  if (auto refused = cannotDeliverTo(svc, phone)) return std::unexpected(*refused);
  auto code = issueCode(svc, kPurpose, "user:" + me);
  if (!code) return std::unexpected(code.error());
  svc.db.exec(
      "INSERT INTO phone_changes (user_id, phone, created_at) VALUES (?1, ?2, ?3) ON CONFLICT "
      "(user_id) DO UPDATE SET phone = excluded.phone, created_at = excluded.created_at",
      me, phone, nowMs());
  auto sent = deliver(
      svc, {phone,
            "Your Lumeno verification code",
            fmt::format("{} is your Lumeno code to confirm this number. It expires in 15 minutes.",
                        *code),
            *code,
            {}});
  if (!sent) return std::unexpected(sent.error());
  return Reply{{{"channel", "sms"}}};
}

Result verifyChange(Context& c) {
  auto& svc = c.svc;
  const auto& me = c.me().userId;
  auto pending = svc.db.query("SELECT phone FROM phone_changes WHERE user_id = ?1", me);
  if (!pending.step()) return std::unexpected(err::codeInvalid());
  const auto phone = pending.text(0);
  if (auto refused = checkCode(svc, kPurpose, "user:" + me, str(c.body, "otp").value_or("")))
    return std::unexpected(*refused);
  Transaction tx(svc.db);
  // Someone else may have proven the number since the code was sent.
  if (auto owner = userByVerifiedPhone(svc, phone); owner && owner->id != me)
    return std::unexpected(phoneTaken());
  svc.db.exec(
      "UPDATE users SET phone = ?1, phone_verified = 1, phone_verified_channel = 'sms', "
      "updated_at = ?2 WHERE id = ?3",
      phone, nowMs(), me);
  svc.db.exec("DELETE FROM phone_changes WHERE user_id = ?1", me);
  recordActivity(c, "user.phone_change", "user", me);
  tx.commit();
  return Reply{{{"phone", phone}, {"phoneVerified", true}}};
}

}  // namespace

void mountPhoneChange(Router& r) {
  r.post("/users/me/phone/change/request", requestChange);
  r.post("/users/me/phone/change/verify", verifyChange);
}

}  // namespace svc
