// Reading an optional bearer on public endpoints; see optional_caller.hpp.
#include "optional_caller.hpp"

#include "tokens.hpp"
#include "users.hpp"

namespace svc {

std::optional<Caller> optionalCaller(Context& c) {
  const auto header = c.req.get_header_value("Authorization");
  if (header.rfind("Bearer ", 0) != 0) return std::nullopt;
  return authenticate(c.svc, header.substr(7));
}

std::string callerEmail(Context& c) {
  if (auto caller = optionalCaller(c)) {
    if (auto me = userById(c.svc, caller->userId)) return me->email;
  }
  return {};
}

}  // namespace svc
