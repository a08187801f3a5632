// Starting a signed-in session for the requesting client.
#include "client_session.hpp"

namespace svc {

TokenPair startClientSession(Context& c, const std::string& userId) {
  // The web UI sends its user-agent as `deviceName` on most sign-ins but not on the password one;
  // the header says the same thing, so every session gets a device name the sessions list can show.
  auto device = str(c.body, "deviceName");
  if (!device || device->empty()) device = c.req.get_header_value("User-Agent");
  return startSession(c.svc, userId, device, c.ip());
}

}  // namespace svc
