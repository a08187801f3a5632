// Storage and checking of one-time codes and link tokens.
#include "codes.hpp"

#include "crypto.hpp"

namespace svc {
namespace {

// The purpose and target are part of the MAC input, so a code issued for "reset" does not match
// under "contact", nor one address's code for another.
std::string codeMac(Service& svc, const std::string& purpose, const std::string& target,
                    const std::string& code) {
  return crypto::hmacHex(svc.secret, purpose + '\n' + target + '\n' + code);
}

std::int64_t ttlMs(Service& svc) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(svc.config.codeTtl).count();
}

}  // namespace

std::expected<std::string, ApiError> issueCode(Service& svc, const std::string& purpose,
                                               const std::string& target) {
  // The limit is tested before anything is written, so a refused send leaves the earlier code
  // working.
  if (!svc.limiter.allow("send:" + purpose + ":" + target, 5, std::chrono::minutes(15))) {
    return std::unexpected(err::rateLimited());
  }
  auto code = crypto::randomDigits(6);
  // Retiring the old codes and adding the new one commit together, so a new code never goes live
  // beside an old one.
  Transaction tx(svc.db);
  // Only the newest code works: an older one that arrives late must not still unlock the account.
  svc.db.exec(
      "UPDATE codes SET used_at = ?1 WHERE purpose = ?2 AND target = ?3 AND used_at IS NULL",
      nowMs(), purpose, target);
  svc.db.exec(
      "INSERT INTO codes (purpose, target, mac, created_at, expires_at) VALUES (?1, ?2, ?3, ?4, "
      "?5)",
      purpose, target, codeMac(svc, purpose, target, code), nowMs(), nowMs() + ttlMs(svc));
  tx.commit();
  return code;
}

std::optional<ApiError> checkCode(Service& svc, const std::string& purpose,
                                  const std::string& target, const std::string& code, CodeUse use) {
  // Reads the newest row whatever its state: if it is used or expired, the answer is "expired" and
  // no older row is tried.
  auto row = svc.db.query(
      "SELECT id, mac, expires_at, attempts, used_at FROM codes WHERE purpose = ?1 AND target = ?2 "
      "ORDER BY id DESC LIMIT 1",
      purpose, target);
  if (!row.step()) return err::codeInvalid();
  const auto id = row.integer(0);
  const auto mac = row.text(1);
  if (!row.is_null(4)) return err::codeExpired();
  // Wrong tries one to five raise attempts from 0 to 5; from then on even the right code is
  // refused.
  if (row.integer(2) <= nowMs() || row.integer(3) >= kMaxCodeAttempts) return err::codeExpired();
  if (!crypto::equal(mac, codeMac(svc, purpose, target, trimmed(code)))) {
    // This write joins a transaction the caller has open, so the caller must commit on refusal too
    // or the try goes uncounted.
    svc.db.exec("UPDATE codes SET attempts = attempts + 1 WHERE id = ?1", id);
    return err::codeInvalid();
  }
  if (use == CodeUse::Consume)
    svc.db.exec("UPDATE codes SET used_at = ?1 WHERE id = ?2", nowMs(), id);
  return std::nullopt;
}

// Unlike issueCode, this leaves earlier links live and applies no send limit; forgotPassword
// applies its own before calling.
std::string issueLink(Service& svc, const std::string& purpose, const std::string& userId) {
  auto token = crypto::randomToken();
  // Only the digest is stored, so the returned token cannot be read back later. With a codeTtl of
  // 15 minutes the link lives 60.
  svc.db.exec(
      "INSERT INTO link_tokens (hash, purpose, user_id, expires_at) VALUES (?1, ?2, ?3, ?4)",
      crypto::sha256Hex(token), purpose, userId, nowMs() + 4 * ttlMs(svc));
  return token;
}

std::optional<std::string> linkOwner(Service& svc, const std::string& purpose,
                                     const std::string& token) {
  if (token.empty()) return std::nullopt;
  auto row = svc.db.query(
      "SELECT user_id FROM link_tokens WHERE hash = ?1 AND purpose = ?2 AND used_at IS NULL AND "
      "expires_at > ?3",
      crypto::sha256Hex(token), purpose, nowMs());
  if (!row.step()) return std::nullopt;
  return row.text(0);
}

std::optional<std::string> consumeLink(Service& svc, const std::string& purpose,
                                       const std::string& token) {
  // linkOwner has already matched purpose, expiry and use, so the update needs only the hash.
  auto userId = linkOwner(svc, purpose, token);
  if (!userId) return std::nullopt;
  svc.db.exec("UPDATE link_tokens SET used_at = ?1 WHERE hash = ?2", nowMs(),
              crypto::sha256Hex(token));
  return userId;
}

}  // namespace svc
