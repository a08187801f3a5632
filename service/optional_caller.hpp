// For public endpoints that also serve a signed-in caller: the bearer, when present and live, names
// the account (e.g. a reset link or verification mail "for me" sent with an empty address).
#pragma once

#include <optional>
#include <string>

#include "api.hpp"

namespace svc {

std::optional<Caller> optionalCaller(Context& c);
// The signed-in caller's e-mail address, or an empty string.
std::string callerEmail(Context& c);

}  // namespace svc
