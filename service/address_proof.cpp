// The first proof of an account's e-mail address; see address_proof.hpp.
#include "address_proof.hpp"

#include <fmt/core.h>

#include <cstdio>
#include <optional>

#include "optional_caller.hpp"
#include "tokens.hpp"
#include "users.hpp"

namespace svc {

void addressProven(Context& c, const std::string& userId, ProofKeeps keeps) {
  auto& svc = c.svc;
  const auto user = userById(svc, userId);
  if (!user || user->emailVerified) return;
  // A bearer of this very account shows that whoever set it up also holds the mailbox.
  const auto caller = optionalCaller(c);
  const bool sameParty = caller && caller->userId == userId;
  // Their sessions end first, so nothing they still hold acts on the account while it changes
  // hands.
  if (!sameParty) revokeUserSessions(svc, userId);
  // Part of the caller's transaction when it has one (a password reset's), else in one of its own.
  std::optional<Transaction> tx;
  if (!svc.db.in_transaction()) tx.emplace(svc.db);
  svc.db.exec("UPDATE users SET email_verified = 1, updated_at = ?1 WHERE id = ?2", nowMs(),
              userId);
  if (!sameParty) {
    // The number stays in view, unverified: it no longer signs in or takes codes, and the owner
    // sees what was put on the account and confirms it (their own) or replaces it.
    svc.db.exec("UPDATE users SET phone_verified = 0, phone_verified_channel = NULL WHERE id = ?1",
                userId);
    svc.db.exec("DELETE FROM phone_changes WHERE user_id = ?1", userId);
    // The links and members they made are ways to see what the owner puts there from now on.
    const auto now = nowMs();
    svc.db.exec(
        "UPDATE shares SET revoked_at = ?1, code_mac = NULL, code_expires_at = NULL WHERE "
        "revoked_at IS NULL AND album_id IN (SELECT id FROM albums WHERE owner_id = ?2)",
        now, userId);
    svc.db.exec(
        "UPDATE event_links SET revoked_at = ?1 WHERE revoked_at IS NULL AND event_id IN (SELECT "
        "id FROM events WHERE owner_id = ?2)",
        now, userId);
    svc.db.exec(
        "DELETE FROM album_prefs WHERE user_id != ?1 AND album_id IN (SELECT id FROM albums WHERE "
        "owner_id = ?1)",
        userId);
    svc.db.exec(
        "DELETE FROM album_members WHERE album_id IN (SELECT id FROM albums WHERE owner_id = ?1)",
        userId);
    if (keeps != ProofKeeps::Password)
      svc.db.exec("UPDATE users SET password_hash = NULL WHERE id = ?1", userId);
  }
  if (tx) tx->commit();
  if (!sameParty && (user->phone || user->passwordHash)) {
    fmt::print(
        "[auth] {}: address proven; the number, password and sessions set up before are gone\n",
        userId);
    std::fflush(stdout);
  }
}

}  // namespace svc
