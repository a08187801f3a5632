// What every endpoint handler sees and returns: the request context, the success reply, the refusal
// (error code, HTTP status, message) and the shared service state.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/sqlite.hpp"
#include "connections.hpp"
#include "http.hpp"
#include "outbox.hpp"
#include "rate_limit.hpp"
#include "smtp_mail.hpp"

namespace svc::thumbs {
class ThumbnailQueue;  // thumbnail_queue.hpp
}  // namespace svc::thumbs
namespace svc::faces {
class FaceWorker;  // face_worker.hpp
}  // namespace svc::faces
namespace svc {
class DiskReserve;  // disk_reserve.hpp
}  // namespace svc

namespace svc {

using json = nlohmann::json;
// The database owners are the program's own (src/common/sqlite.hpp).
using lumeno::Database;
using lumeno::Statement;
using lumeno::Transaction;

struct ApiError {
  int status;
  std::string code;
  std::string message;
  json details = nullptr;
};

struct Reply {
  json data = nullptr;
  std::optional<json> meta = std::nullopt;
  int status = 200;
  // Response headers of the reply's own (Set-Cookie of a link unlock).
  std::vector<std::pair<std::string, std::string>> headers = {};
};

using Result = std::expected<Reply, ApiError>;

namespace err {
inline ApiError validation(std::string message, json details = nullptr) {
  return {400, "VALIDATION_ERROR", std::move(message), std::move(details)};
}
inline ApiError unauthorized(
    std::string message = "Your session has ended. Please sign in again.") {
  return {401, "UNAUTHORIZED", std::move(message)};
}
inline ApiError forbidden(std::string message = "You do not have access to this.") {
  return {403, "FORBIDDEN", std::move(message)};
}
inline ApiError notFound(std::string message = "Not found.") {
  return {404, "NOT_FOUND", std::move(message)};
}
inline ApiError rateLimited() {
  return {429, "RATE_LIMITED", "Too many attempts. Please wait a few minutes and try again."};
}
inline ApiError codeInvalid() {
  return {400, "CONTACT_OTP_INVALID", "That code is not right."};
}
inline ApiError codeExpired() {
  return {400, "CONTACT_OTP_EXPIRED", "That code has expired. Request a new one."};
}
}  // namespace err

struct Config {
  std::string webOrigin;  // base of the links the outbox mails, e.g. http://127.0.0.1:3000
  bool dev = false;
  std::chrono::seconds accessTtl{15 * 60};
  std::chrono::seconds refreshTtl{30 * 24 * 3600};
  std::chrono::seconds codeTtl{15 * 60};
  std::int64_t quotaBytes = 10LL * 1024 * 1024 * 1024;
  // The data folder: uploaded files and their derived images live under it (storage_paths.hpp).
  std::filesystem::path dataDir;
  // Published to every client; a deployment would set its own addresses here.
  // The public contact record by role; only addresses set at start (--support-email), never a
  // made-up one that would reach people.
  json contactEmails = json::object();
  // Behind a reverse proxy, which names each client's address in X-Real-IP: every connection
  // comes from the proxy.
  bool behindProxy = false;
  // Outside development mode, e-mail goes through this server (delivery.hpp).
  std::optional<SmtpSettings> smtp;
};

// Shared by all handlers. The database's writer is used under `lock` only: one writer at a time
// keeps SQLite simple, and handlers are short. Endpoints that only read may use a reader of
// their own instead, without the lock (connections.hpp).
struct Service {
  Connections db;
  Config config;
  std::string secret;  // server key for code MACs
  Outbox outbox;
  RateLimiter limiter;
  std::mutex lock;
  // Where confirmed photos go to have their thumbnails made ahead; none where nobody makes them
  // (a Service built by a unit test). Owned by main, and outlives every request.
  thumbs::ThumbnailQueue* thumbnailsAhead = nullptr;
  // Describes faces off the request path; none when the service was started without a face
  // worker, and then scans fail at once saying so. Owned by main, and outlives every request.
  faces::FaceWorker* faces = nullptr;
  // The room kept back for deleting on a full disk; none in a unit test's Service. Owned by main.
  DiskReserve* diskReserve = nullptr;
};

struct Caller {
  std::string userId;
  std::string sessionId;
};

struct Context {
  const httplib::Request& req;
  Service& svc;
  json body = json::object();
  std::string requestId = {};
  std::optional<Caller> caller = std::nullopt;

  std::string param(std::size_t index) const { return req.matches[index].str(); }
  const Caller& me() const { return *caller; }
  std::string ip() const {
    if (svc.config.behindProxy) {
      if (auto real = req.get_header_value("X-Real-IP"); !real.empty()) return real;
    }
    return req.remote_addr;
  }
};

using Handler = std::function<Result(Context&)>;

std::int64_t nowMs();
std::string isoTime(std::int64_t ms);

// Field readers for request bodies: absent and wrong-typed values read as "not given".
std::optional<std::string> str(const json& body, const char* key);
std::string trimmed(std::string_view text);
// Characters (Unicode code points) of UTF-8 text: what the limits of names and tags count.
std::size_t charCount(std::string_view text);

}  // namespace svc
