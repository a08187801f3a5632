// POST /e/{slug}/unlock and POST /shared/{token}/unlock: a correct link password earns an unlock
// grant, sent back as an HttpOnly cookie that the visitor's later requests carry. These two are
// mounted on the server directly, because the API router's replies carry no headers of their own;
// the envelope, CORS, request id and locking are the router's.
#include <fmt/core.h>

#include "crypto.hpp"
#include "event_links.hpp"
#include "log_path.hpp"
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

std::expected<std::string, ApiError> unlock(Context& c, const Finder& find) {
  auto lock = find(c.svc, c.param(1));
  if (!lock) return std::unexpected(lock.error());
  if (!lock->passwordHash) return std::string();
  if (!c.svc.limiter.allow("unlock:" + lock->linkId + ":" + c.ip(), 10, std::chrono::minutes(15)))
    return std::unexpected(err::rateLimited());
  const auto password = str(c.body, "password").value_or("");
  if (password.empty() || password.size() > 128 ||
      !crypto::verifyPassword(*lock->passwordHash, password)) {
    return std::unexpected(ApiError{400, "INVALID_PASSWORD", "Incorrect password"});
  }
  const auto scope = lock->scope + ":" + lock->linkId;
  return fmt::format("{}={}; Path=/; Max-Age={}; HttpOnly; SameSite=Lax",
                     unlockCookieName(lock->linkId),
                     makeUnlockGrant(c.svc.secret, scope, nowMs() + kGrantMs), kGrantMs / 1000);
}

httplib::Server::Handler handler(Service& svc, Finder find) {
  return [&svc, find = std::move(find)](const httplib::Request& req, httplib::Response& res) {
    Context ctx{req, svc};
    ctx.requestId = requestIdFor(req);
    applyCors(req, res, svc.config.dev);
    std::string cookie;
    Result result = [&]() -> Result {
      if (!req.body.empty()) {
        auto parsed = json::parse(req.body, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object())
          return std::unexpected(
              ApiError{400, "INVALID_JSON", "The request body is not a JSON object."});
        ctx.body = std::move(parsed);
      }
      try {
        std::lock_guard guard(svc.lock);
        auto set = unlock(ctx, find);
        if (!set) return std::unexpected(set.error());
        cookie = *set;
        return Reply{{{"unlocked", true}}};
      } catch (const std::exception& e) {
        fmt::print(stderr, "[http] {} {} {} failed: {}\n", ctx.requestId, req.method,
                   loggedPath(req.path), e.what());
        return std::unexpected(
            ApiError{500, "INTERNAL_ERROR", "Something went wrong. Please try again."});
      }
    }();
    if (!cookie.empty()) res.set_header("Set-Cookie", cookie);
    writeEnvelope(res, result, ctx.requestId);
  };
}

}  // namespace

void mountPublicUnlock(httplib::Server& server, Service& svc) {
  const std::string prefix = "(?:/v1|/dev-api/v1)";
  server.Post(
      prefix + "/e/([^/]+)/unlock",
      handler(svc, [](Service& s, const std::string& slug) -> std::expected<Lock, ApiError> {
        auto link = resolveEventLink(s, slug);
        if (!link) return std::unexpected(link.error());
        return Lock{"event-link", link->id, link->passwordHash};
      }));
  server.Post(
      prefix + "/shared/([^/]+)/unlock",
      handler(svc, [](Service& s, const std::string& token) -> std::expected<Lock, ApiError> {
        auto link = resolveShareLink(s, token);
        if (!link) return std::unexpected(link.error());
        return Lock{"share", link->id, link->passwordHash};
      }));
}

}  // namespace svc
