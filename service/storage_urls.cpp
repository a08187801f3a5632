// Building the signed storage URLs.
#include "storage_urls.hpp"

#include <fmt/core.h>

#include "signed_url.hpp"

namespace svc {

// Builds storage paths and turns them into signed absolute URLs. The GET and PUT handlers rebuild
// the path with these same functions when they verify a signature, so a change to a path's form
// invalidates links already handed out.
std::string uploadPath(const std::string& fileId) {
  return "/storage/uploads/" + fileId;
}

std::string fileUrlPath(const std::string& fileId, std::string_view variant) {
  return fmt::format("/storage/files/{}/{}", fileId, variant);
}

std::string signedStorageUrl(const Service& svc, std::string_view method, const std::string& path,
                             std::int64_t expires) {
  // The origin is left out of what is signed; method, path and expiry go in.
  return fmt::format("{}{}?{}", svc.config.webOrigin, path,
                     signed_url::query(svc.secret, method, path, expires));
}

std::string fileUrl(const Service& svc, const std::string& fileId, std::string_view variant) {
  const auto expires = signed_url::bucketedExpiry(signed_url::nowSeconds(), kFileUrlSeconds);
  return signedStorageUrl(svc, "GET", fileUrlPath(fileId, variant), expires);
}

std::string downloadUrl(const Service& svc, const std::string& fileId, bool withName) {
  return fileUrl(svc, fileId, withName ? "download" : "download-unnamed");
}

}  // namespace svc
