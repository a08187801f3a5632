// GET /dev/thumbnails: how far the thumbnails made ahead have got, and how many images this
// process has made, for tests and benchmarks to wait on and count by. Mounted only in
// development mode.
#include "routes.hpp"
#include "thumbnail_queue.hpp"
#include "thumbnails.hpp"

namespace svc {

void mountDevThumbnails(httplib::Server& server, Service& svc) {
  server.Get("/dev/thumbnails", [&svc](const httplib::Request&, httplib::Response& res) {
    json report = {{"rendersStarted", thumbs::rendersStarted()}};
    if (svc.thumbnailsAhead != nullptr) {
      const auto counts = svc.thumbnailsAhead->counts();
      report["ahead"] = {{"waiting", counts.waiting}, {"making", counts.making},
                         {"made", counts.made},       {"skipped", counts.skipped},
                         {"failed", counts.failed},   {"dropped", counts.dropped}};
    }
    res.set_header("Cache-Control", "no-store");
    res.set_content(report.dump(), "application/json; charset=utf-8");
  });
}

}  // namespace svc
