// Accounts: lookup by id, e-mail or phone, the profile record, and the rules for contact fields.
#pragma once

#include <optional>
#include <string>

#include "api.hpp"

namespace svc {

struct User {
  std::string id;
  std::string name;
  std::string email;
  bool emailVerified = false;
  std::optional<std::string> phone;
  bool phoneVerified = false;
  std::optional<std::string> passwordHash;
};

std::optional<User> userById(Service& svc, const std::string& id);
std::optional<User> userByEmail(Service& svc, const std::string& email);
std::optional<User> userByVerifiedPhone(Service& svc, const std::string& phone);
// An identifier is an e-mail address when it holds "@", else a phone number.
std::optional<User> userByIdentifier(Service& svc, const std::string& identifier);

// What a guess or mail limit counts against: the account an identifier names, else the identifier
// as the lookup reads it (an address in lower case, a number without its formatting), so that no
// spelling of the same identifier starts a fresh count.
std::string limitSubject(Service& svc, const std::string& identifier);

json profileJson(Service& svc, const std::string& userId);

bool validEmail(const std::string& email);
// "+" and 7 to 20 digits once spaces, hyphens, parentheses and dots are gone; empty when invalid.
std::string normalizePhone(const std::string& phone);
std::optional<ApiError> checkPassword(const std::string& password);
// Before a sensitive change: the account's current password, with a limit on guesses. Accounts
// without a password (code sign-in only) pass.
std::optional<ApiError> confirmCurrentPassword(Service& svc, const User& user,
                                               const std::string& currentPassword);

}  // namespace svc
