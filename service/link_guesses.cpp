// The shared limit on link and code tries; see link_guesses.hpp.
#include "link_guesses.hpp"

#include <chrono>
#include <vector>

#include "public_album.hpp"

namespace svc {
namespace {

constexpr std::size_t kLinkMisses = 30;
constexpr auto kLinkWindow = std::chrono::minutes(15);

// A signed-in caller is counted under both keys, so changing address or signing out leaves the
// other count standing.
std::vector<std::string> guesserKeys(Context& c) {
  std::vector<std::string> keys{"link-try:ip:" + c.ip()};
  if (auto visitor = visitorId(c)) keys.push_back("link-try:user:" + *visitor);
  return keys;
}

}  // namespace

std::optional<ApiError> takeLinkTry(Context& c) {
  const auto keys = guesserKeys(c);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (!c.svc.limiter.allow(keys[i], kLinkMisses, kLinkWindow)) {
      // If the second key refuses, the first has already paid: hand its try back so a refusal
      // charges neither.
      for (std::size_t j = 0; j < i; ++j) c.svc.limiter.refund(keys[j]);
      return err::rateLimited();
    }
  }
  return std::nullopt;
}

// Call only after takeLinkTry let the caller through; a refused try was already refunded there.
void giveLinkTryBack(Context& c) {
  for (const auto& key : guesserKeys(c)) c.svc.limiter.refund(key);
}

}  // namespace svc
