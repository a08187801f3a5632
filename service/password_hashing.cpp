// Password and PIN hashing outside the service lock.
#include "password_hashing.hpp"

#include <fmt/core.h>

#include "crypto.hpp"
#include "hashing_pool.hpp"
#include "outside_lock.hpp"

namespace svc {

namespace {

ApiError busy() {
  return {503, "SERVICE_BUSY", "The service is busy. Please try again in a moment."};
}

}  // namespace

std::expected<bool, ApiError> secretMatches(Service& svc, const std::string& hash,
                                            std::string_view secret) {
  bool matches = false;
  // The job writes `matches` by reference while `ran` reports whether it was run, so `matches` may
  // be read only after `ran` is known to be true.
  const bool ran = outsideLock(svc, [&] {
    return HashingPool::shared().run([&] { matches = crypto::verifyPassword(hash, secret); });
  });
  // Being too busy is an error and not a false match, so a correct password is never reported as
  // wrong because of load.
  if (!ran) return std::unexpected(busy());
  return matches;
}

std::expected<std::string, ApiError> hashSecret(Service& svc, std::string_view secret) {
  // Starts out as an error, so a hash that was never written cannot pass for a result.
  std::expected<std::string, std::string> hash = std::unexpected("not run");
  const bool ran = outsideLock(
      svc, [&] { return HashingPool::shared().run([&] { hash = crypto::hashPassword(secret); }); });
  if (!ran) return std::unexpected(busy());
  // The cause goes to stderr, and the client gets a general message.
  if (!hash) {
    fmt::print(stderr, "[auth] {}\n", hash.error());
    return std::unexpected(
        ApiError{500, "INTERNAL_ERROR", "Something went wrong. Please try again."});
  }
  return *hash;
}

}  // namespace svc
