// libsodium behind the service's few secret-handling operations.
#include "crypto.hpp"

#include <sodium.h>

#include <vector>

namespace svc::crypto {

bool init() {
  // sodium_init gives 0 the first time, 1 when already initialised and -1 on failure, so a
  // repeated call still succeeds.
  return sodium_init() >= 0;
}

static std::string toHex(const unsigned char* bytes, std::size_t size) {
  // The extra byte is for the terminating NUL that sodium_bin2hex writes, and pop_back drops it
  // again: 16 bytes need a buffer of 33 and give 32 characters.
  std::string out(size * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), bytes, size);
  out.pop_back();
  return out;
}

std::string randomToken(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  const auto variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  // The encoded length counts a terminating NUL: 32 bytes give 43 characters in a buffer of 44,
  // and the resize below cuts at the NUL.
  std::string out(sodium_base64_ENCODED_LEN(bytes, variant), '\0');
  sodium_bin2base64(out.data(), out.size(), raw.data(), raw.size(), variant);
  out.resize(out.find('\0'));
  sodium_memzero(raw.data(), raw.size());
  return out;
}

std::string randomId() {
  unsigned char raw[16];
  randombytes_buf(raw, sizeof raw);
  return toHex(raw, sizeof raw);
}

std::string randomDigits(int count) {
  std::string out;
  // randombytes_uniform avoids the bias a plain remainder would have. The digits stay text, so
  // leading zeros survive; a count of zero or less gives an empty string.
  for (int i = 0; i < count; ++i) out.push_back(static_cast<char>('0' + randombytes_uniform(10)));
  return out;
}

std::string sha256Hex(std::string_view data) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  return toHex(digest, sizeof digest);
}

// HMAC-SHA256 of `message` under `key`, the bytes both spellings below are made from.
static void hmac(std::string_view key, std::string_view message,
                 unsigned char (&mac)[crypto_auth_hmacsha256_BYTES]) {
  crypto_auth_hmacsha256_state state;
  // The init/update/final form takes a key of any length, where the one-shot
  // crypto_auth_hmacsha256 expects exactly 32 bytes.
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()),
                              key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                message.size());
  crypto_auth_hmacsha256_final(&state, mac);
}

std::string hmacHex(std::string_view key, std::string_view message) {
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  hmac(key, message, mac);
  return toHex(mac, sizeof mac);
}

std::string hmacToken(std::string_view key, std::string_view message) {
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  hmac(key, message, mac);
  const auto variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  std::string out(sodium_base64_ENCODED_LEN(sizeof mac, variant), '\0');
  sodium_bin2base64(out.data(), out.size(), mac, sizeof mac, variant);
  out.resize(out.find('\0'));
  // The raw bytes are as good as the token itself, so they are wiped from the stack; the caller's
  // string is the copy that remains.
  sodium_memzero(mac, sizeof mac);
  return out;
}

bool equal(std::string_view a, std::string_view b) {
  // sodium_memcmp takes one size for both sides, so differing lengths must be ruled out first or
  // it would read past the shorter one.
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::expected<std::string, std::string> hashPassword(std::string_view password) {
  char out[crypto_pwhash_STRBYTES];
  // The result is NUL-terminated text holding a fresh random salt and the cost limits, so hashing
  // one password twice gives different strings; check with verifyPassword, not by comparing
  // hashes.
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    return std::unexpected("out of memory while hashing the password");
  }
  return std::string(out);
}

bool verifyPassword(const std::string& hash, std::string_view password) {
  // Salt and limits are read back out of `hash`, so hashes made under other limits still verify; a
  // malformed one simply gives false.
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace svc::crypto
