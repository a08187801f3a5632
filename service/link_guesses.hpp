// One limit on trying link tokens, event link slugs and album codes, whichever route tries them
// (a share's page, files or unlock, an event page, a join): thirty misses per guesser in 15
// minutes, the guesser being the caller's address and, when signed in, their account. At the limit
// every lookup is RATE_LIMITED, a right one included, until the oldest miss is 15 minutes old.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "api.hpp"

namespace svc {

// Takes one try of each of the caller's keys; RATE_LIMITED when one of them is used up.
[[nodiscard]] std::optional<ApiError> takeLinkTry(Context& c);
// Gives the try back: the link or code exists, so nothing was guessed.
void giveLinkTryBack(Context& c);

// Runs `lookup` (a link or code resolution) under the limit.
template <typename T>
[[nodiscard]] std::expected<T, ApiError> tryLink(
    Context& c, const std::function<std::expected<T, ApiError>()>& lookup) {
  if (auto refused = takeLinkTry(c)) return std::unexpected(*refused);
  auto found = lookup();
  // Only an unknown token or code is a miss; a revoked or expired one was known to the caller.
  if (found || found.error().status != 404) giveLinkTryBack(c);
  return found;
}

}  // namespace svc
