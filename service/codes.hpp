// One-time codes (six digits, sent to an address) and mailed links (random tokens). Codes are
// stored as HMACs under the server key and links as SHA-256 digests; both expire, are single use,
// and a code dies after a few wrong tries.
#pragma once

#include <optional>
#include <string>

#include "api.hpp"

namespace svc {

inline constexpr int kMaxCodeAttempts = 5;

// A new code for (purpose, target); refuses with RATE_LIMITED past a few sends per quarter hour.
[[nodiscard]] std::expected<std::string, ApiError> issueCode(Service& svc,
                                                             const std::string& purpose,
                                                             const std::string& target);
// Whether a right code is used up by the check: a caller with slow work between checking and
// acting checks first with Keep, then again with Consume in the transaction that acts on it.
enum class CodeUse { Consume, Keep };

// Consumes the latest live code on success (unless `use` is Keep); CONTACT_OTP_INVALID /
// CONTACT_OTP_EXPIRED otherwise. A wrong code counts as a try either way.
std::optional<ApiError> checkCode(Service& svc, const std::string& purpose,
                                  const std::string& target, const std::string& code,
                                  CodeUse use = CodeUse::Consume);

std::string issueLink(Service& svc, const std::string& purpose, const std::string& userId);
// The user a live link belongs to, consuming it.
std::optional<std::string> consumeLink(Service& svc, const std::string& purpose,
                                       const std::string& token);
// The user a live link belongs to, leaving it live.
std::optional<std::string> linkOwner(Service& svc, const std::string& purpose,
                                     const std::string& token);

}  // namespace svc
