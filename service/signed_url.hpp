// Storage URLs signed with the server key: the capability a client holds to PUT one upload or to
// GET one file's bytes without its bearer token (image elements cannot send one). A URL names its
// method, path and expiry; the HMAC covers all three, so none can be changed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace svc::signed_url {

// Seconds since the epoch.
std::int64_t nowSeconds();

// "expires=…&signature=…" for `method` on `path` until `expires`.
std::string query(std::string_view secret, std::string_view method, std::string_view path,
                  std::int64_t expires);

enum class Check { Valid, Invalid, Expired };

// The signature is checked before the expiry, so a forged URL never learns whether it would
// have been current.
Check verify(std::string_view secret, std::string_view method, std::string_view path,
             std::string_view expires, std::string_view signature, std::int64_t now);

// An expiry between `ttl` and 2 × `ttl` from now, the same for everyone within one `ttl` window:
// repeated requests get the same URL, so browsers can cache the images behind it.
std::int64_t bucketedExpiry(std::int64_t now, std::int64_t ttl);

}  // namespace svc::signed_url
