// Mounts the files and uploads endpoints, and the signed storage URLs beside the API with the
// request body limits they need.
#include "files_routes.hpp"

#include <charconv>

#include "routes.hpp"
#include "storage_paths.hpp"
#include "upload_input.hpp"

namespace svc {
namespace {

constexpr std::uint64_t kApiBodyBytes = 1024 * 1024;

// Exactly the route of storage_put.cpp: any other path would read its body into memory.
bool isUploadPut(const httplib::Request& req) {
  constexpr std::string_view prefix = "/storage/uploads/";
  return req.method == "PUT" && req.path.starts_with(prefix) &&
         storage::isFileId(std::string_view(req.path).substr(prefix.size()));
}

}  // namespace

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
  // large as one file can be; every other body keeps the API's 1 MiB, refused here from its
  // declared length before any of it is read.
  server.set_payload_max_length(static_cast<std::size_t>(kMaxUploadBytes));
  server.set_pre_routing_handler([&svc](const httplib::Request& req, httplib::Response& res) {
    using Outcome = httplib::Server::HandlerResponse;
    if (isUploadPut(req) || !req.has_header("Content-Length")) return Outcome::Unhandled;
    const auto text = req.get_header_value("Content-Length");
    std::uint64_t length = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (ec == std::errc() && end == text.data() + text.size() && length <= kApiBodyBytes)
      return Outcome::Unhandled;
    applyCors(req, res, svc.config.dev);
    writeEnvelope(
        res, std::unexpected(ApiError{413, "PAYLOAD_TOO_LARGE", "The request body is too large."}),
        requestIdFor(req));
    return Outcome::Handled;
  });
  mountStoragePut(server, svc);
  mountStorageGet(server, svc);
}

}  // namespace svc
