// Where uploaded bytes live under the data folder. Every name is a server-made file id (32
// lower-case hex characters); nothing a client sends becomes part of a path.
//
//   blobs/<first two id chars>/<id>              the uploaded bytes
//   derived/<first two id chars>/<id>.<variant>.jpg  thumbnails and previews, made on first request
//   incoming/<random>.part                       a PUT still streaming in
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace svc::storage {

// True for the ids this service makes (crypto::randomId).
bool isFileId(std::string_view id);

std::filesystem::path blobPath(const std::filesystem::path& dataDir, const std::string& fileId);
std::filesystem::path derivedPath(const std::filesystem::path& dataDir, const std::string& fileId,
                                  std::string_view variant);
std::filesystem::path incomingDir(const std::filesystem::path& dataDir);

// Removes the bytes and derived images of a file; a missing file is not an error. Failures are
// logged: the database row is already gone, and a stray file must not fail the request.
void removeStoredFile(const std::filesystem::path& dataDir, const std::string& fileId);

}  // namespace svc::storage
