// Request handling shared by every endpoint.
#include "router.hpp"

#include <fmt/core.h>

#include <array>

#include "crypto.hpp"
#include "log_path.hpp"
#include "tokens.hpp"

namespace svc {
namespace {

const std::string kApiPrefix = "(?:/v1|/dev-api/v1)";

bool safeRequestId(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  for (const char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string bearerToken(const httplib::Request& req) {
  const auto header = req.get_header_value("Authorization");
  constexpr std::string_view prefix = "Bearer ";
  if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0) return {};
  return header.substr(prefix.size());
}

}  // namespace

std::string requestIdFor(const httplib::Request& req) {
  // A caller's own id is echoed so its logs and ours line up; anything odd is replaced, never
  // logged raw.
  auto given = req.get_header_value("X-Request-Id");
  return safeRequestId(given) ? given : crypto::randomId().substr(0, 16);
}

bool isApiPath(const std::string& path) {
  auto under = [&](std::string_view base) {
    return path.compare(0, base.size(), base) == 0 &&
           (path.size() == base.size() || path[base.size()] == '/');
  };
  return under("/v1") || under("/dev-api") || under("/dev");
}

void applyCors(const httplib::Request& req, httplib::Response& res, bool dev) {
  const auto origin = req.get_header_value("Origin");
  if (origin.empty()) return;
  // The desktop webview's own origin always; the web UI's development server only in development
  // mode.
  static const std::array<std::string_view, 1> kAlways = {"lumeno://localhost"};
  static const std::array<std::string_view, 2> kDev = {"http://localhost:1420",
                                                       "http://127.0.0.1:1420"};
  bool allowed = false;
  for (auto o : kAlways) allowed = allowed || origin == o;
  if (dev) {
    for (auto o : kDev) allowed = allowed || origin == o;
  }
  res.set_header("Vary", "Origin");
  if (!allowed) return;
  // Echoed rather than "*": the web client sends credentials, and browsers refuse "*" with
  // credentials.
  res.set_header("Access-Control-Allow-Origin", origin);
  res.set_header("Access-Control-Allow-Credentials", "true");
  res.set_header("Access-Control-Expose-Headers", "X-Request-Id");
}

void writeEnvelope(httplib::Response& res, const Result& result, const std::string& requestId) {
  json body;
  if (result) {
    body = {{"success", true}, {"data", result->data}};
    if (result->meta) body["meta"] = *result->meta;
    res.status = result->status;
  } else {
    const auto& e = result.error();
    json error = {{"code", e.code}, {"message", e.message}, {"traceId", requestId}};
    if (!e.details.is_null()) error["details"] = e.details;
    body = {{"success", false}, {"data", nullptr}, {"error", std::move(error)}};
    res.status = e.status;
  }
  res.set_header("X-Request-Id", requestId);
  res.set_header("Cache-Control", "no-store");
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace),
                  "application/json; charset=utf-8");
}

httplib::Server::Handler Router::wrap(Handler handler, Auth auth) {
  return [this, handler = std::move(handler), auth](const httplib::Request& req,
                                                    httplib::Response& res) {
    Context ctx{req, svc_};
    ctx.requestId = requestIdFor(req);
    applyCors(req, res, svc_.config.dev);
    Result result = [&]() -> Result {
      if (!req.body.empty()) {
        auto parsed = json::parse(req.body, nullptr, false);
        if (parsed.is_discarded())
          return std::unexpected(
              ApiError{400, "INVALID_JSON", "The request body is not valid JSON."});
        if (!parsed.is_object())
          return std::unexpected(err::validation("The request body must be a JSON object."));
        ctx.body = std::move(parsed);
      }
      try {
        std::lock_guard guard(svc_.lock);
        if (auth == Auth::Required) {
          const auto token = bearerToken(req);
          if (token.empty()) return std::unexpected(err::unauthorized("Sign in to continue."));
          ctx.caller = authenticate(svc_, token);
          if (!ctx.caller) return std::unexpected(err::unauthorized());
        }
        return handler(ctx);
      } catch (const std::exception& e) {
        fmt::print(stderr, "[http] {} {} {} failed: {}\n", ctx.requestId, req.method,
                   loggedPath(req.path), e.what());
        return std::unexpected(
            ApiError{500, "INTERNAL_ERROR", "Something went wrong. Please try again."});
      }
    }();
    writeEnvelope(res, result, ctx.requestId);
  };
}

void Router::get(const std::string& path, Handler handler, Auth auth) {
  server_.Get(kApiPrefix + path, wrap(std::move(handler), auth));
}
void Router::post(const std::string& path, Handler handler, Auth auth) {
  server_.Post(kApiPrefix + path, wrap(std::move(handler), auth));
}
void Router::patch(const std::string& path, Handler handler, Auth auth) {
  server_.Patch(kApiPrefix + path, wrap(std::move(handler), auth));
}
void Router::del(const std::string& path, Handler handler, Auth auth) {
  server_.Delete(kApiPrefix + path, wrap(std::move(handler), auth));
}

void Router::finish() {
  const bool dev = svc_.config.dev;
  server_.Options(".*", [dev](const httplib::Request& req, httplib::Response& res) {
    applyCors(req, res, dev);
    res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
    res.set_header("Access-Control-Allow-Headers",
                   "Accept, Authorization, Content-Type, X-Client, x-album-pin, X-Request-Id");
    res.set_header("Access-Control-Max-Age", "600");
    res.status = 204;
  });
  auto notFound = [dev](const httplib::Request& req, httplib::Response& res) {
    applyCors(req, res, dev);
    writeEnvelope(res, std::unexpected(err::notFound("No such endpoint.")), requestIdFor(req));
  };
  server_.Post(".*", notFound);
  server_.Put(".*", notFound);
  server_.Patch(".*", notFound);
  server_.Delete(".*", notFound);
  // Refusals the server library makes itself (body too large, bad request line) arrive without a
  // body; API callers still get an envelope.
  using Outcome = httplib::Server::HandlerResponse;
  server_.set_error_handler(httplib::Server::HandlerWithResponse(
      [dev](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty() || !isApiPath(req.path)) return Outcome::Unhandled;
        applyCors(req, res, dev);
        const int status = res.status;
        ApiError refusal{status, "BAD_REQUEST", "The request was refused."};
        if (status == 413)
          refusal = {status, "PAYLOAD_TOO_LARGE", "The request body is too large."};
        if (status >= 500)
          refusal = {status, "INTERNAL_ERROR", "Something went wrong. Please try again."};
        writeEnvelope(res, std::unexpected(refusal), requestIdFor(req));
        return Outcome::Handled;
      }));
  server_.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    // Path only, without link secrets: query strings may carry addresses or signatures, and
    // bodies may carry secrets.
    fmt::print(stdout, "[http] {} {} {}\n", req.method, loggedPath(req.path), res.status);
  });
}

}  // namespace svc
