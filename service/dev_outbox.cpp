// GET /dev/outbox?to=ADDRESS: the development outbox for tests. Mounted only in development mode.
#include "routes.hpp"

namespace svc {

void mountDevOutbox(httplib::Server& server, Service& svc) {
  server.Get("/dev/outbox", [&svc](const httplib::Request& req, httplib::Response& res) {
    const auto to = req.get_param_value("to");
    // A bare array, as the tests read it; the address is compared exactly as it was sent to.
    res.set_header("Cache-Control", "no-store");
    res.set_content(svc.outbox.listFor(to).dump(), "application/json; charset=utf-8");
  });
}

}  // namespace svc
