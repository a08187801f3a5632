// Account lookups and the profile record.
#include "users.hpp"

#include "password_hashing.hpp"
#include "storage_usage.hpp"

#include <algorithm>
#include <cctype>

namespace svc {
namespace {

// The column order is a contract with readUser, which reads by position. Each lookup appends its
// own WHERE clause, so the trailing space after "users" has to stay.
constexpr const char* kUserColumns =
    "SELECT id, name, email, email_verified, phone, phone_verified, password_hash FROM users ";

// Advances the statement itself, so callers pass a query that has not been stepped yet. Only the
// first row is read, and no row becomes nullopt. Columns 4 and 6 (phone and password hash) stay
// optional, since an account may lack either.
std::optional<User> readUser(Statement& row) {
  if (!row.step()) return std::nullopt;
  return User{row.text(0),          row.text(1),         row.text(2),         row.integer(3) != 0,
              row.optional_text(4), row.integer(5) != 0, row.optional_text(6)};
}

}  // namespace

std::optional<User> userById(Service& svc, const std::string& id) {
  auto row = svc.db.query(std::string(kUserColumns) + "WHERE id = ?1", id);
  return readUser(row);
}

std::optional<User> userByEmail(Service& svc, const std::string& email) {
  auto row = svc.db.query(std::string(kUserColumns) + "WHERE email = ?1", trimmed(email));
  return readUser(row);
}

// The number is compared as given, so pass it through normalizePhone first. A number that is
// stored but not verified finds nobody.
std::optional<User> userByVerifiedPhone(Service& svc, const std::string& phone) {
  auto row =
      svc.db.query(std::string(kUserColumns) + "WHERE phone = ?1 AND phone_verified = 1", phone);
  return readUser(row);
}

std::optional<User> userByIdentifier(Service& svc, const std::string& identifier) {
  const auto id = trimmed(identifier);
  if (id.find('@') != std::string::npos) return userByEmail(svc, id);
  const auto phone = normalizePhone(id);
  // Text that is neither an address nor a valid number ends here without a query.
  if (phone.empty()) return std::nullopt;
  return userByVerifiedPhone(svc, phone);
}

std::string limitSubject(Service& svc, const std::string& identifier) {
  if (const auto user = userByIdentifier(svc, identifier)) return "user:" + user->id;
  auto id = trimmed(identifier);
  if (id.find('@') == std::string::npos) {
    if (auto phone = normalizePhone(id); !phone.empty()) return "phone:" + phone;
  }
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which
  // bytes of non-ASCII text can be where char is signed.
  std::transform(id.begin(), id.end(), id.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return "id:" + id;
}

// Values are read by position, so a column added in the middle of the SELECT shifts every index
// after it. An unknown user gives JSON null rather than an error. The password hash is selected
// only to derive hasPassword and is not put in the result.
json profileJson(Service& svc, const std::string& userId) {
  auto row = svc.db.query(
      "SELECT id, name, email, email_verified, phone, phone_verified, phone_verified_channel, "
      "password_hash, role, "
      "account_type, profession, quota_bytes, created_at FROM users WHERE id = ?1",
      userId);
  if (!row.step()) return nullptr;
  // Keeps an unset column as JSON null, distinct from an empty string.
  auto opt = [&](int col) -> json {
    return row.is_null(col) ? json(nullptr) : json(row.text(col));
  };
  return {
      {"id", row.text(0)},
      {"name", row.text(1)},
      {"email", row.text(2)},
      {"emailVerified", row.integer(3) != 0},
      {"phone", opt(4)},
      {"phoneVerified", row.integer(5) != 0},
      {"phoneVerifiedChannel", opt(6)},
      {"hasPassword", !row.is_null(7)},
      {"role", row.text(8)},
      {"accountType", opt(9)},
      {"profession", opt(10)},
      {"hasFace", svc.db.query("SELECT 1 FROM face_enrolments WHERE user_id = ?1", userId).step()},
      {"createdAt", isoTime(row.integer(12))},
      {"limits", {{"imageQuality", 0.9}, {"maxImageBytes", nullptr}}},
      {"storage",
       {{"usedBytes", storageUsage(svc.db, userId).usedBytes}, {"quotaBytes", row.integer(11)}}},
  };
}

bool validEmail(const std::string& email) {
  if (email.empty() || email.size() > 320) return false;
  const auto at = email.find('@');
  if (at == 0 || at == std::string::npos || email.find('@', at + 1) != std::string::npos)
    return false;
  const auto domain = email.substr(at + 1);
  const auto dot = domain.rfind('.');
  if (dot == std::string::npos || dot == 0 || domain.size() - dot - 1 < 2) return false;
  return std::none_of(email.begin(), email.end(),
                      [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
}

std::string normalizePhone(const std::string& phone) {
  std::string out;
  for (const char c : trimmed(phone)) {
    if (c == ' ' || c == '-' || c == '(' || c == ')' || c == '.') continue;
    out.push_back(c);
  }
  // The size includes the plus sign, so "+1234567" at 8 is the shortest accepted. Testing the size
  // first also means out[0] is never read from an empty string.
  if (out.size() < 8 || out.size() > 21 || out[0] != '+') return {};
  if (!std::all_of(out.begin() + 1, out.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return {};
  return out;
}

// nullopt means the caller may go on; any value is the error to return.
std::optional<ApiError> confirmCurrentPassword(Service& svc, const User& user,
                                               const std::string& currentPassword) {
  if (!user.passwordHash) return std::nullopt;
  // The limit is asked before the hash comparison, so a refused call does no password check at
  // all. It is keyed by account, so guesses from different sessions count together.
  if (!svc.limiter.allow("password:" + user.id, 10, std::chrono::minutes(15)))
    return err::rateLimited();
  // Two layers: the outer result fails when the comparison could not be made, and the inner bool
  // says whether the password matched.
  const auto matches = secretMatches(svc, *user.passwordHash, currentPassword);
  if (!matches) return matches.error();
  if (!*matches) return ApiError{400, "INVALID_CREDENTIALS", "The current password is not right."};
  return std::nullopt;
}

// Both bounds are inclusive: sizes 8 and 128 pass.
std::optional<ApiError> checkPassword(const std::string& password) {
  if (password.size() < 8) return err::validation("Password must be at least 8 characters");
  if (password.size() > 128) return err::validation("Password is too long");
  return std::nullopt;
}

}  // namespace svc
