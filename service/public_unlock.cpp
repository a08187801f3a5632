// POST /e/{slug}/unlock and POST /shared/{token}/unlock: a correct link password earns an unlock
// grant. It is set as an HttpOnly cookie for browsers, and also answered as `grant`, for pages
// whose requests carry no cookies (the desktop window's pages go through its native HTTP client):
// they send it back as "x-unlock-grant".
#include <fmt/core.h>

#include "event_links.hpp"
#include "link_guesses.hpp"
#include "password_hashing.hpp"
#include "public_access.hpp"
#include "routes.hpp"
#include "share_links.hpp"

namespace svc {
namespace {

constexpr std::int64_t kGrantMs = 12LL * 3600 * 1000;

struct Lock {
  std::string scope;  // "event-link" or "share"
  std::string linkId;
  std::optional<std::string> passwordHash;
};

using Finder = std::function<std::expected<Lock, ApiError>(Service&, const std::string&)>;

Result unlock(Context& c, const Finder& find) {
  auto lock = tryLink<Lock>(c, [&] { return find(c.svc, c.param(1)); });
  if (!lock) return std::unexpected(lock.error());
  if (!lock->passwordHash) return Reply{{{"unlocked", true}, {"grant", nullptr}}};
  // Every try counts, right or wrong, so the limit holds for guesses sent in parallel too.
  if (!c.svc.limiter.allow("unlock:" + lock->linkId + ":" + c.ip(), 10, std::chrono::minutes(15)))
    return std::unexpected(err::rateLimited());
  const ApiError wrong{400, "INVALID_PASSWORD", "Incorrect password"};
  const auto password = str(c.body, "password").value_or("");
  if (password.empty() || password.size() > 128) return std::unexpected(wrong);
  const auto matches = secretMatches(c.svc, *lock->passwordHash, password);
  if (!matches) return std::unexpected(matches.error());
  if (!*matches) return std::unexpected(wrong);
  const auto expires = nowMs() + kGrantMs;
  const auto grant = makeUnlockGrant(c.svc.secret, lock->scope + ":" + lock->linkId, expires);
  Reply reply{{{"unlocked", true}, {"grant", grant}, {"grantExpiresAt", isoTime(expires)}}};
  reply.headers.emplace_back("Set-Cookie",
                             fmt::format("{}={}; Path=/; Max-Age={}; HttpOnly; SameSite=Lax",
                                         unlockCookieName(lock->linkId), grant, kGrantMs / 1000));
  return reply;
}

}  // namespace

void mountPublicUnlock(Router& r) {
  r.post(
      "/e/([^/]+)/unlock",
      [](Context& c) {
        return unlock(c, [](Service& s, const std::string& slug) -> std::expected<Lock, ApiError> {
          auto link = resolveEventLink(s, slug);
          if (!link) return std::unexpected(link.error());
          return Lock{"event-link", link->id, link->passwordHash};
        });
      },
      Auth::None);
  r.post(
      "/shared/([^/]+)/unlock",
      [](Context& c) {
        return unlock(c, [](Service& s, const std::string& token) -> std::expected<Lock, ApiError> {
          auto link = resolveShareLink(s, token);
          if (!link) return std::unexpected(link.error());
          return Lock{"share", link->id, link->passwordHash};
        });
      },
      Auth::None);
}

}  // namespace svc
