// Mounts the files and uploads endpoints, and the signed storage URLs beside the API with the
// request body limits they need.
#include "files_routes.hpp"

#include "connection_end.hpp"
#include "request_body.hpp"
#include "routes.hpp"
#include "upload_input.hpp"

namespace svc {

void mountFiles(Router& r) {
  mountUploadIntents(r);
  mountUploadConfirm(r);
  mountDuplicateCheck(r);
  mountFileList(r);
  mountFileUrls(r);
  mountFileChanges(r);
  mountAlbumFiles(r);
}

void mountStorage(httplib::Server& server, Service& svc) {
  // The server reads bodies up to one limit for every route. Uploads stream to disk and may be as
  // large as one file can be; every other body keeps the API's 1 MiB, enforced by the handlers
  // as they read (request_body.hpp). Requests that take no body and declare one are refused here,
  // since nothing would read it.
  server.set_payload_max_length(static_cast<std::size_t>(kMaxUploadBytes));
  server.set_pre_routing_handler([&svc](const httplib::Request& req, httplib::Response& res) {
    using Outcome = httplib::Server::HandlerResponse;
    forgetConnectionEnd();
    const bool bodiless = req.method == "GET" || req.method == "HEAD" || req.method == "OPTIONS";
    if (!bodiless || !declaresBody(req)) return Outcome::Unhandled;
    endConnection(req);
    applyCors(req, res, svc.config.dev);
    writeEnvelope(res,
                  std::unexpected(ApiError{400, "BAD_REQUEST", "This request cannot have a body."}),
                  requestIdFor(req));
    return Outcome::Handled;
  });
  mountStoragePut(server, svc);
  mountStorageGet(server, svc);
}

}  // namespace svc
