// The signed storage URLs this service hands out, absolute on its own origin:
//   PUT /storage/uploads/{fileId}                           one upload's bytes (upload intents)
//   GET /storage/files/{fileId}/{thumbnail|preview|download} a file's images and bytes
//   GET /storage/files/{fileId}/download-unnamed            the bytes under a neutral file name
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "api.hpp"

namespace svc {

// Upload URLs outlive no more than an hour; a transfer that started in time may run longer.
inline constexpr std::int64_t kUploadUrlSeconds = 3600;
// Image and download URLs last 30 to 60 minutes and repeat within a 30-minute window.
inline constexpr std::int64_t kFileUrlSeconds = 1800;

std::string uploadPath(const std::string& fileId);
std::string fileUrlPath(const std::string& fileId, std::string_view variant);

// The absolute URL for `method` on `path`, valid until `expires` (seconds since the epoch).
std::string signedStorageUrl(const Service& svc, std::string_view method, const std::string& path,
                             std::int64_t expires);
// GET URL of a file's variant ("thumbnail", "preview", "download"). `via` names the guest link the
// URL is handed out through ("share:{id}", "event-link:{id}"): it is signed with the rest, and
// the URL stops working when that link is revoked, not only when it expires.
std::string fileUrl(const Service& svc, const std::string& fileId, std::string_view variant,
                    std::string_view via = {});
// GET URL of a file's bytes. Without `withName` the answer does not carry the original name, for
// viewers of albums that hide file names (a signed URL is the same whoever holds it).
std::string downloadUrl(const Service& svc, const std::string& fileId, bool withName,
                        std::string_view via = {});
// The path a file URL's signature covers: the variant's path, and its guest link when it has one.
std::string signedFilePath(const std::string& fileId, std::string_view variant,
                           std::string_view via);

}  // namespace svc
