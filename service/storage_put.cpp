// PUT /storage/uploads/{fileId}?expires=…&signature=…: one upload's bytes, streamed to a temporary
// file while they are hashed, then moved into place. The URL's signature and expiry are checked
// before a byte is read, and the body must be exactly the size the intent declared (Content-Length
// is required). Answers are plain text, because the desktop client shows the body of a refusal.
#include <fcntl.h>
#include <fmt/core.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "common/sha256.hpp"
#include "common/unique_fd.hpp"
#include "connection_end.hpp"
#include "crypto.hpp"
#include "file_record.hpp"
#include "files_routes.hpp"
#include "request_body.hpp"
#include "signed_url.hpp"
#include "storage_paths.hpp"
#include "storage_urls.hpp"

namespace svc {
namespace {

namespace fs = std::filesystem;

bool syncFolder(const fs::path& folder) {
  lumeno::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return dir.get() >= 0 && ::fsync(dir.get()) == 0;
}

// The temporary file of one transfer; removed unless it was moved into place.
class Incoming {
 public:
  explicit Incoming(fs::path path) : path_(std::move(path)) {}
  Incoming(const Incoming&) = delete;
  Incoming& operator=(const Incoming&) = delete;
  ~Incoming() {
    if (!kept_) {
      std::error_code ec;
      fs::remove(path_, ec);
    }
  }
  const fs::path& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  fs::path path_;
  bool kept_ = false;
};

void answer(httplib::Response& res, int status, std::string_view text) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(std::string(text) + "\n", "text/plain; charset=utf-8");
}

std::optional<std::uint64_t> contentLength(const httplib::Request& req) {
  if (!req.has_header("Content-Length")) return std::nullopt;
  const auto text = req.get_header_value("Content-Length");
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "type/subtype" in lower case, without parameters or spaces.
std::string mediaType(std::string_view value) {
  std::string type(value.substr(0, value.find(';')));
  std::erase_if(type, [](unsigned char ch) { return std::isspace(ch) != 0; });
  std::transform(type.begin(), type.end(), type.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return type;
}

bool writeAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    const auto written = ::write(fd, data, n);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    n -= static_cast<std::size_t>(written);
  }
  return true;
}

void put(Service& svc, const httplib::Request& req, httplib::Response& res,
         const httplib::ContentReader& reader) {
  applyCors(req, res, svc.config.dev);
  const auto fileId = req.matches[1].str();
  const auto refuse = [&](int status, std::string_view text) {
    discardBody(req, reader);  // as for a refused API body
    answer(res, status, text);
  };
  const auto check =
      signed_url::verify(svc.secret, "PUT", uploadPath(fileId), req.get_param_value("expires"),
                         req.get_param_value("signature"), signed_url::nowSeconds());
  if (check == signed_url::Check::Invalid) return refuse(403, "This upload link is not valid.");
  if (check == signed_url::Check::Expired) {
    return refuse(403, "This upload link has expired. Ask for a new one.");
  }
  if (req.has_header("Transfer-Encoding") || !req.has_header("Content-Length")) {
    return refuse(411, "Content-Length is required.");
  }
  // The library would hand a multipart body to a form parser this route does not supply.
  if (req.is_multipart_form_data()) return refuse(415, "The upload must be the file's bytes.");

  std::optional<FileRow> file;
  {
    std::lock_guard guard(svc.lock);
    file = fileById(svc.db, fileId);
  }
  if (!file) return refuse(404, "This upload no longer exists.");
  if (file->ready()) return refuse(409, "This upload is already complete.");
  // The bytes are kept under the type the intent declared and signed for; a transfer that names
  // another type would store one thing and serve it as another.
  if (req.has_header("Content-Type") &&
      mediaType(req.get_header_value("Content-Type")) != mediaType(file->mimeType)) {
    return refuse(400, fmt::format("Content-Type must be {}, the type given for this upload.",
                                   file->mimeType));
  }
  const auto declared = file->sizeBytes;
  const auto length = contentLength(req);
  if (!length || *length != static_cast<std::uint64_t>(declared)) {
    return refuse(
        400, fmt::format("Content-Length must be {}, the size given for this upload.", declared));
  }

  std::error_code ec;
  fs::create_directories(storage::incomingDir(svc.config.dataDir), ec);
  Incoming incoming(storage::incomingDir(svc.config.dataDir) / (crypto::randomId() + ".part"));
  lumeno::UniqueFd fd(
      ::open(incoming.path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (fd.get() < 0) {
    fmt::print(stderr, "[storage] cannot create {}: {}\n", incoming.path().string(),
               std::strerror(errno));
    return refuse(500, "The upload could not be stored.");
  }

  lumeno::Sha256 sha;
  std::uint64_t received = 0;
  bool writeFailed = false;
  const bool read = reader([&](const char* data, std::size_t n) {
    received += n;
    if (received > *length) return false;
    sha.update(data, n);
    if (!writeAll(fd.get(), data, n)) {
      writeFailed = true;
      return false;
    }
    return true;
  });
  if (writeFailed) {
    fmt::print(stderr, "[storage] cannot write {}: {}\n", incoming.path().string(),
               std::strerror(errno));
    endConnection(req);
    return answer(res, 500, "The upload could not be stored.");
  }
  if (!read || received != *length) {
    return answer(res, 400, "The upload ended before all of its bytes arrived.");
  }
  // The bytes are on disk before the upload counts as arrived.
  if (::fdatasync(fd.get()) != 0 || ::close(fd.release()) != 0) {
    return answer(res, 500, "The upload could not be stored.");
  }
  const auto digest = sha.hex_digest();

  std::lock_guard guard(svc.lock);
  file = fileById(svc.db, fileId);
  if (!file) return answer(res, 404, "This upload no longer exists.");
  if (file->ready()) return answer(res, 409, "This upload is already complete.");
  const auto target = storage::blobPath(svc.config.dataDir, fileId);
  fs::create_directories(target.parent_path(), ec);
  fs::rename(incoming.path(), target, ec);
  if (ec) {
    fmt::print(stderr, "[storage] cannot move {} into place: {}\n", fileId, ec.message());
    return answer(res, 500, "The upload could not be stored.");
  }
  incoming.keep();
  // The rename is durable only once the folder holding the new name is flushed; without this a
  // crash could leave a confirmed-looking row whose blob never reached the disk.
  if (!syncFolder(target.parent_path())) {
    fmt::print(stderr, "[storage] cannot flush the folder of {}: {}\n", fileId,
               std::strerror(errno));
  }
  svc.db.exec("UPDATE files SET content_sha256 = ?1, uploaded_at = ?2 WHERE id = ?3", digest,
              nowMs(), fileId);
  answer(res, 200, "Stored.");
}

}  // namespace

void mountStoragePut(httplib::Server& server, Service& svc) {
  server.Put(R"(/storage/uploads/([0-9a-f]{32}))",
             [&svc](const httplib::Request& req, httplib::Response& res,
                    const httplib::ContentReader& reader) {
               try {
                 put(svc, req, res, reader);
               } catch (const std::exception& e) {
                 fmt::print(stderr, "[storage] PUT {} failed: {}\n", req.path, e.what());
                 answer(res, 500, "The upload could not be stored.");
               }
             });
}

}  // namespace svc
