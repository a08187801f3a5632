// GET /settings/contact-emails: the public record of the service's e-mail addresses by role.
#include "routes.hpp"

namespace svc {

void mountContactEmails(Router& r) {
  r.get(
      "/settings/contact-emails",
      [](Context& c) -> Result { return Reply{.data = c.svc.config.contactEmails}; }, Auth::None);
}

}  // namespace svc
