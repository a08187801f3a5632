// Secrets and their comparison: random tokens and codes, SHA-256 and HMAC digests, argon2id
// password hashes.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace svc::crypto {

// Must run once before any other function here.
bool init();

std::string randomToken(std::size_t bytes = 32);  // base64url, no padding
std::string randomId();                           // 32 lower-case hex characters
std::string randomDigits(int count);              // uniform decimal digits
std::string sha256Hex(std::string_view data);
std::string hmacHex(std::string_view key, std::string_view message);
// The HMAC-SHA-256 of `message` under `key` as a token (base64url, no padding): a secret that
// whoever holds the key and the message can make again.
std::string hmacToken(std::string_view key, std::string_view message);
// Constant-time for equal lengths; unequal lengths are refused without looking at the content.
bool equal(std::string_view a, std::string_view b);

[[nodiscard]] std::expected<std::string, std::string> hashPassword(std::string_view password);
bool verifyPassword(const std::string& hash, std::string_view password);

}  // namespace svc::crypto
