// The session every sign-in starts (password, code, e-mail link, contact code), recorded the same
// way whichever path issued it: the device as the client names it, else its User-Agent, and the
// address the request came from.
#pragma once

#include <string>

#include "api.hpp"
#include "tokens.hpp"

namespace svc {

TokenPair startClientSession(Context& c, const std::string& userId);

}  // namespace svc
