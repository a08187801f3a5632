// GET /users/lookup?email=: finds an account by its exact e-mail address, so a person can be
// given access to an album. It tells whether an address has an account, so it needs a session and
// shares its limit with adding members by address.
#include "routes.hpp"
#include "users.hpp"

namespace svc {
namespace {

Result lookup(Context& c) {
  const auto email = trimmed(c.req.get_param_value("email"));
  if (!validEmail(email)) return std::unexpected(err::validation("Enter a valid email address."));
  if (!c.svc.limiter.allow("lookup:" + c.me().userId, 60, std::chrono::minutes(15)))
    return std::unexpected(err::rateLimited());
  const auto user = userByEmail(c.svc, email);
  if (!user) return std::unexpected(err::notFound("No Lumeno account uses that email address."));
  return Reply{{{"id", user->id}, {"name", user->name}, {"email", user->email}}};
}

}  // namespace

void mountUserLookup(Router& r) {
  r.get("/users/lookup", lookup);
}

}  // namespace svc
