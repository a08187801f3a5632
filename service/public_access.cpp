// Link tokens, album codes, unlock grants and cookie reading.
#include "public_access.hpp"

#include <sodium.h>

#include <charconv>
#include <string>

#include "crypto.hpp"

namespace svc {
namespace {

// 31 characters, 23 letters and 8 digits, so eight of them give about 850 billion codes.
// normalizeAlbumCode accepts just these, so removing one makes existing codes that contain it
// untypable.
constexpr std::string_view kCodeAlphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
constexpr std::size_t kCodeLength = 8;

}  // namespace

std::string linkToken(std::string_view secret, std::string_view kind, std::string_view id) {
  // The first line keeps link tokens apart from unlock grants, which are signed with "unlock"
  // under a secret too. The line break after the kind keeps "a" + "bc" from giving the same
  // message as "ab" + "c".
  std::string message = "link\n";
  message.append(kind).append("\n").append(id);
  return crypto::hmacHex(secret, message).substr(0, 32);
}

std::string newAlbumCode() {
  std::string code;
  for (std::size_t i = 0; i < kCodeLength; ++i) {
    // randombytes_uniform draws each index without the bias that a plain remainder by 31 would
    // have.
    code.push_back(
        kCodeAlphabet[randombytes_uniform(static_cast<std::uint32_t>(kCodeAlphabet.size()))]);
  }
  return code;
}

std::string normalizeAlbumCode(std::string_view typed) {
  std::string code;
  for (const char ch : typed) {
    if (ch == ' ' || ch == '-') continue;
    const char upper = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
    // One foreign character rejects the whole input: it is not skipped, so "ABCD'EFGH" gives an
    // empty string.
    if (kCodeAlphabet.find(upper) == std::string_view::npos) return {};
    code.push_back(upper);
  }
  return code.size() == kCodeLength ? code : std::string();
}

std::string makeUnlockGrant(std::string_view secret, std::string_view scope,
                            std::int64_t expiresAtMs) {
  const auto expires = std::to_string(expiresAtMs);
  std::string message = "unlock\n";
  message.append(scope).append("\n").append(expires);
  return expires + "." + crypto::hmacHex(secret, message);
}

bool validUnlockGrant(std::string_view secret, std::string_view scope, std::string_view grant,
                      std::int64_t nowMs) {
  const auto dot = grant.find('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::int64_t expires = 0;
  const auto text = grant.substr(0, dot);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), expires);
  // The whole text before the dot must be a number, and a grant ends at the very millisecond it
  // names.
  if (ec != std::errc() || end != text.data() + text.size() || expires <= nowMs) return false;
  // Rebuilds the grant from the parsed number and compares the full text, so "02000." with the
  // right mac fails too: the rebuilt one starts with "2000.".
  return crypto::equal(makeUnlockGrant(secret, scope, expires), grant);
}

std::string unlockCookieName(std::string_view linkId) {
  return "lumeno_unlock_" + std::string(linkId);
}

std::optional<std::string> cookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const auto semi = header.find(';');
    auto pair = header.substr(0, semi);
    // The header moves on before the pair is examined, so the `continue` below cannot loop on the
    // same pair.
    header = semi == std::string_view::npos ? std::string_view() : header.substr(semi + 1);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    const auto eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    // The full name must match, and the first match wins when a name is repeated.
    if (pair.substr(0, eq) == name) return std::string(pair.substr(eq + 1));
  }
  return std::nullopt;
}

}  // namespace svc
