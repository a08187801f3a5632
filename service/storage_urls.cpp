// Building the signed storage URLs.
#include "storage_urls.hpp"

#include <fmt/core.h>

#include "signed_url.hpp"

namespace svc {

// The PUT handler rebuilds this path to verify the signature, so a change here must also fit its
// route pattern, or upload links stop working.
std::string uploadPath(const std::string& fileId) {
  return "/storage/uploads/" + fileId;
}

std::string fileUrlPath(const std::string& fileId, std::string_view variant) {
  return fmt::format("/storage/files/{}/{}", fileId, variant);
}

std::string signedStorageUrl(const Service& svc, std::string_view method, const std::string& path,
                             std::int64_t expires) {
  return fmt::format("{}{}?{}", svc.config.webOrigin, path,
                     signed_url::query(svc.secret, method, path, expires));
}

std::string signedFilePath(const std::string& fileId, std::string_view variant,
                           std::string_view via) {
  auto path = fileUrlPath(fileId, variant);
  if (!via.empty()) path += fmt::format("?via={}", via);
  return path;
}

std::string fileUrl(const Service& svc, const std::string& fileId, std::string_view variant,
                    std::string_view via) {
  const auto expires = signed_url::bucketedExpiry(signed_url::nowSeconds(), kFileUrlSeconds);
  // Without a guest link the path has no query yet, so signedStorageUrl can join the signature
  // with `?`.
  if (via.empty()) return signedStorageUrl(svc, "GET", fileUrlPath(fileId, variant), expires);
  const auto path = signedFilePath(fileId, variant, via);
  // The path already holds `?via=`, so the signature's parameters follow with `&`; a second `?`
  // would make them part of the via value.
  return fmt::format("{}{}&{}", svc.config.webOrigin, path,
                     signed_url::query(svc.secret, "GET", path, expires));
}

std::string downloadUrl(const Service& svc, const std::string& fileId, bool withName,
                        std::string_view via) {
  // The choice is part of the signed path, so editing download-unnamed to download in a URL breaks
  // its signature.
  return fileUrl(svc, fileId, withName ? "download" : "download-unnamed", via);
}

}  // namespace svc
