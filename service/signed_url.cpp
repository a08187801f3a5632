// Signing and checking storage URLs.
#include "signed_url.hpp"

#include <fmt/core.h>

#include <charconv>
#include <chrono>

#include "crypto.hpp"

namespace svc::signed_url {
namespace {

// Signs storage URLs and checks them by computing the same HMAC again over method, path and
// expiry. query() and verify() share this one function, so a change to the signed text invalidates
// the URLs already handed out.
std::string mac(std::string_view secret, std::string_view method, std::string_view path,
                std::int64_t expires) {
  // A purpose prefix keeps these MACs apart from the code MACs made with the same key.
  return crypto::hmacHex(secret, fmt::format("storage-url\n{}\n{}\n{}", method, path, expires));
}

}  // namespace

std::int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string query(std::string_view secret, std::string_view method, std::string_view path,
                  std::int64_t expires) {
  return fmt::format("expires={}&signature={}", expires, mac(secret, method, path, expires));
}

Check verify(std::string_view secret, std::string_view method, std::string_view path,
             std::string_view expires, std::string_view signature, std::int64_t now) {
  std::int64_t when = 0;
  const auto [end, ec] = std::from_chars(expires.data(), expires.data() + expires.size(), when);
  // The whole text must be a positive number: "1000 " stops before its end and "" fails to parse,
  // so both are invalid.
  if (ec != std::errc() || end != expires.data() + expires.size() || when <= 0) {
    return Check::Invalid;
  }
  if (!crypto::equal(signature, mac(secret, method, path, when))) return Check::Invalid;
  // The expiry second itself still counts as valid.
  return now > when ? Check::Expired : Check::Valid;
}

std::int64_t bucketedExpiry(std::int64_t now, std::int64_t ttl) {
  // With ttl 1800, now 1800 and now 3599 both give (1 + 2) * 1800 = 5400. Adding 1 instead of 2
  // would leave the latter a single second. The ttl must not be zero.
  return (now / ttl + 2) * ttl;
}

}  // namespace svc::signed_url
