// Request handling shared by every endpoint.
#include "router.hpp"

#include <fmt/core.h>

#include <array>

#include "connection_end.hpp"
#include "crypto.hpp"
#include "disk_reserve.hpp"
#include "log_path.hpp"
#include "request_body.hpp"
#include "tokens.hpp"

namespace svc {
namespace {

// Turns a plain handler into an HTTP endpoint: a wrapper around it fixes the request id, sets the
// CORS headers, runs dispatch and writes the Result as an envelope. dispatch reads the body first,
// then takes the service lock or a reader lease, checks the caller and runs the handler, so a
// handler finds body and caller ready and answers by returning a value or an error. Requests share
// one Service, guarded by svc_.lock except where a read-only route gets a reader. finish adds
// catch-all routes and so has to run after the real ones.
const std::string kApiPrefix = "(?:/v1|/dev-api/v1)";

// Accepts 1 to 64 ASCII letters, digits, '-' or '_'. The id is copied into log lines and a
// response header, where a space or a quote would blur the format.
bool safeRequestId(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  for (const char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Gives an empty string for a missing header, another scheme or a bare prefix, which
// authenticateCaller treats as signed out. The 7 characters of the prefix are cut off, so "Bearer
// abc" gives "abc".
std::string bearerToken(const httplib::Request& req) {
  const auto header = req.get_header_value("Authorization");
  constexpr std::string_view kPrefix = "Bearer ";
  if (header.size() <= kPrefix.size() || header.compare(0, kPrefix.size(), kPrefix) != 0) return {};
  return header.substr(kPrefix.size());
}

}  // namespace

// Without a usable header each call makes a new id, so ask once per request and pass the result
// on, as the wrappers do through ctx.requestId. Otherwise the log line and the envelope would
// carry different ids.
std::string requestIdFor(const httplib::Request& req) {
  // A caller's own id is echoed so its logs and ours line up; anything odd is replaced, never
  // logged raw.
  auto given = req.get_header_value("X-Request-Id");
  return safeRequestId(given) ? given : crypto::randomId().substr(0, 16);
}

bool isApiPath(const std::string& path) {
  // A base matches whole path segments only: "/v1" and "/v1/albums" pass, "/v1x" does not, because
  // the character after the base must be a slash.
  auto under = [&](std::string_view base) {
    return path.compare(0, base.size(), base) == 0 &&
           (path.size() == base.size() || path[base.size()] == '/');
  };
  // "/dev" itself is a page of the web UI; only the outbox and the thumbnail report below it are
  // the service's.
  return under("/v1") || under("/dev-api") || under("/dev/outbox") || under("/dev/thumbnails");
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
  // Set before the refusal below, since the answer differs by origin either way: a cache must not
  // hand one origin the headers made for another.
  res.set_header("Vary", "Origin");
  if (!allowed) return;
  // Echoed rather than "*": the web client sends credentials, and browsers refuse "*" with
  // credentials.
  res.set_header("Access-Control-Allow-Origin", origin);
  res.set_header("Access-Control-Allow-Credentials", "true");
  // A script on another origin can read X-Request-Id only when it is named here.
  res.set_header("Access-Control-Expose-Headers", "X-Request-Id");
}

// Exactly one of two shapes is written: data with an optional meta, or null data with an error
// whose traceId equals the X-Request-Id header. Optional parts are left out rather than sent as
// null.
void writeEnvelope(httplib::Response& res, const Result& result, const std::string& requestId) {
  json body;
  if (result) {
    body = {{"success", true}, {"data", result->data}};
    if (result->meta) body["meta"] = *result->meta;
    res.status = result->status;
    for (const auto& [name, value] : result->headers) res.set_header(name, value);
  } else {
    const auto& e = result.error();
    json error = {{"code", e.code}, {"message", e.message}, {"traceId", requestId}};
    if (!e.details.is_null()) error["details"] = e.details;
    body = {{"success", false}, {"data", nullptr}, {"error", std::move(error)}};
    res.status = e.status;
  }
  res.set_header("X-Request-Id", requestId);
  res.set_header("Cache-Control", "no-store");
  // The replace handler swaps invalid UTF-8 for a replacement character instead of throwing. That
  // matters because this runs after dispatch has returned, outside its try block.
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace),
                  "application/json; charset=utf-8");
}

namespace {

// The client gets this fixed text only; the exception's own message goes to the log, where the
// request id finds it.
ApiError internalError() {
  return {500, "INTERNAL_ERROR", "Something went wrong. Please try again."};
}

// No value means success, with ctx.caller filled in. Call it while holding the service lock or a
// reader lease, as dispatch does in all three places.
std::optional<ApiError> authenticateCaller(Service& svc, Context& ctx) {
  const auto token = bearerToken(ctx.req);
  if (token.empty()) return err::unauthorized("Sign in to continue.");
  ctx.caller = authenticate(svc, token);
  if (!ctx.caller) return err::unauthorized();
  return std::nullopt;
}

}  // namespace

Result Router::dispatch(const Handler& handler, Auth auth, Context& ctx,
                        const httplib::ContentReader* reader, Access access) {
  const auto& req = ctx.req;
  try {
    if (reader != nullptr && declaresBody(req)) {
      // Signed-out callers are refused before their body is read.
      if (auth == Auth::Required) {
        // The lock lives only inside this lambda, so it is released before the body is read; a
        // slow upload would otherwise stall every request that needs the lock.
        auto refused = [&] {
          std::lock_guard guard(svc_.lock);
          return authenticateCaller(svc_, ctx);
        }();
        if (refused) {
          // The unread bytes must be dropped, or the connection ended, before answering; left in
          // place they would be taken for the start of the next request.
          discardBody(req, *reader);
          return std::unexpected(*refused);
        }
      }
      auto body = readApiBody(req, *reader);
      if (!body) return std::unexpected(body.error());
      if (!body->empty()) {
        // The last argument turns parse exceptions off: bad JSON comes back as a discarded value
        // and is answered with 400, not with the 500 of the catch blocks below.
        auto parsed = json::parse(*body, nullptr, false);
        if (parsed.is_discarded())
          return std::unexpected(
              ApiError{400, "INVALID_JSON", "The request body is not valid JSON."});
        if (!parsed.is_object())
          return std::unexpected(err::validation("The request body must be a JSON object."));
        ctx.body = std::move(parsed);
      }
    }
    // When there are no reader connections, a read-only route falls through to the locked path and
    // works the same, only one at a time.
    if (access == Access::ReadOnly && svc_.db.hasReaders()) {
      // Named so that it lasts until the handler has returned; a temporary would give the reader
      // back at the end of this line.
      const auto lease = svc_.db.read();
      if (auth == Auth::Required) {
        if (auto refused = authenticateCaller(svc_, ctx)) return std::unexpected(*refused);
      }
      return handler(ctx);
    }
    std::lock_guard guard(svc_.lock);
    // Deleting is how a user makes room, so it must work on a full disk.
    if (svc_.diskReserve != nullptr) svc_.diskReserve->beforeRequest(req.method == "DELETE");
    // For a request with a body this is the second check. The lock was free while the body
    // arrived, so the session may have ended meanwhile, and the handler must run under the same
    // hold of the lock as the check.
    if (auth == Auth::Required) {
      if (auto refused = authenticateCaller(svc_, ctx)) return std::unexpected(*refused);
    }
    return handler(ctx);
  } catch (const lumeno::SqlError& e) {
    fmt::print(stderr, "[http] {} {} {} failed: {}\n", ctx.requestId, req.method,
               loggedPath(req.path), e.what());
    // A full disk is something the user can act on, so it gets its own answer; other database
    // errors share the general 500.
    if (e.code() == SQLITE_FULL) {
      return std::unexpected(ApiError{507, "DISK_FULL",
                                      "The service's disk is full. Delete some photos or empty "
                                      "the trash to make room."});
    }
    return std::unexpected(internalError());
  } catch (const std::exception& e) {
    fmt::print(stderr, "[http] {} {} {} failed: {}\n", ctx.requestId, req.method,
               loggedPath(req.path), e.what());
    return std::unexpected(internalError());
  }
}

// The returned lambda keeps `this`, so the Router must live as long as the server handles
// requests. CORS headers are set before dispatch, so that a browser also lets the web client read
// error envelopes.
httplib::Server::Handler Router::wrap(Handler handler, Auth auth, Access access) {
  return [this, handler = std::move(handler), auth, access](const httplib::Request& req,
                                                            httplib::Response& res) {
    Context ctx{req, svc_};
    ctx.requestId = requestIdFor(req);
    applyCors(req, res, svc_.config.dev);
    writeEnvelope(res, dispatch(handler, auth, ctx, nullptr, access), ctx.requestId);
  };
}

httplib::Server::HandlerWithContentReader Router::wrapWithBody(Handler handler, Auth auth) {
  return [this, handler = std::move(handler), auth](const httplib::Request& req,
                                                    httplib::Response& res,
                                                    const httplib::ContentReader& reader) {
    Context ctx{req, svc_};
    ctx.requestId = requestIdFor(req);
    applyCors(req, res, svc_.config.dev);
    // Passing the reader makes dispatch look for a body. The access argument is left at ReadWrite,
    // so these routes run under the service lock.
    writeEnvelope(res, dispatch(handler, auth, ctx, &reader), ctx.requestId);
  };
}

void Router::get(const std::string& path, Handler handler, Auth auth, Access access) {
  // The prefix is a non-capturing group, so the first group in `path` stays number 1 under both
  // bases: "/albums/([^/]+)" still finds the album id there.
  server_.Get(kApiPrefix + path, wrap(std::move(handler), auth, access));
}
void Router::post(const std::string& path, Handler handler, Auth auth) {
  server_.Post(kApiPrefix + path, wrapWithBody(std::move(handler), auth));
}
void Router::patch(const std::string& path, Handler handler, Auth auth) {
  server_.Patch(kApiPrefix + path, wrapWithBody(std::move(handler), auth));
}
// Deletes also go through the body wrapper, since a client may send JSON with them.
void Router::del(const std::string& path, Handler handler, Auth auth) {
  server_.Delete(kApiPrefix + path, wrapWithBody(std::move(handler), auth));
}

void Router::finish() {
  const bool dev = svc_.config.dev;
  // The lambdas here copy `dev` rather than keep `this`, so they do not depend on the Router. The
  // server tries routes in the order they were added, which is why ".*" comes last.
  server_.Options(".*", [dev](const httplib::Request& req, httplib::Response& res) {
    applyCors(req, res, dev);
    res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
    res.set_header("Access-Control-Allow-Headers",
                   "Accept, Authorization, Content-Type, X-Client, x-album-pin, x-unlock-grant, "
                   "X-Request-Id");
    // Browsers may reuse the preflight answer for 600 seconds, that is ten minutes.
    res.set_header("Access-Control-Max-Age", "600");
    res.status = 204;
  });
  // A body sent to no endpoint keeps the API's limit, and is dropped.
  auto notFound = [dev](const httplib::Request& req, httplib::Response& res,
                        const httplib::ContentReader& reader) {
    // A refusal of the body wins over the 404: a declared length of 2 MiB is over the 1 MiB cap
    // and gets 413, while a small body is read and then answered with "No such endpoint."
    const auto body = readApiBody(req, reader);
    applyCors(req, res, dev);
    writeEnvelope(res, std::unexpected(body ? err::notFound("No such endpoint.") : body.error()),
                  requestIdFor(req));
  };
  server_.Post(".*", notFound);
  server_.Put(".*", notFound);
  server_.Patch(".*", notFound);
  server_.Delete(".*", notFound);
  // Refusals the server library makes itself (body too large, bad request line) arrive without a
  // body; API callers still get an envelope.
  using Outcome = httplib::Server::HandlerResponse;
  // Leaves alone answers that already have a body, which include the envelopes written by the
  // wrappers, and paths outside the API. Only empty refusals are filled in.
  server_.set_error_handler(httplib::Server::HandlerWithResponse(
      [dev](const httplib::Request& req, httplib::Response& res) {
        // A request refused before its path was read (a request line too long) may be an API call.
        if (!res.body.empty() || (!req.path.empty() && !isApiPath(req.path)))
          return Outcome::Unhandled;
        applyCors(req, res, dev);
        // The status chosen by the library is kept; only code and message depend on it. Statuses
        // not singled out below, such as 400, keep the general BAD_REQUEST text.
        const int status = res.status;
        ApiError refusal{status, "BAD_REQUEST", "The request was refused."};
        if (status == 413)
          refusal = {status, "PAYLOAD_TOO_LARGE", "The request body is too large."};
        if (status == 414) refusal = {status, "URI_TOO_LONG", "The request address is too long."};
        if (status >= 500)
          refusal = {status, "INTERNAL_ERROR", "Something went wrong. Please try again."};
        writeEnvelope(res, std::unexpected(refusal), requestIdFor(req));
        return Outcome::Handled;
      }));
  server_.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    // Path only, without link secrets: query strings may carry addresses or signatures, and
    // bodies may carry secrets.
    fmt::print(stdout, "[http] {} {} {}\n", req.method, loggedPath(req.path), res.status);
    // The answer is written: a connection left with an unread body ends now.
    finishConnection(req);
  });
}

}  // namespace svc
