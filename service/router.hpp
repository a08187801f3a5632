// The HTTP plumbing around every API handler: mounting under /v1 and /dev-api/v1, CORS for the
// desktop origin, request ids, capped JSON bodies read only after authentication, bearer
// authentication, the response envelope and crash safety.
#pragma once

#include <string>

#include "api.hpp"

namespace svc {

enum class Auth { None, Required };
// ReadOnly: the handler only reads the database (no writes, no rate limits, no slow work outside
// the lock), so it runs on a reader connection beside the others, without the service lock.
enum class Access { ReadWrite, ReadOnly };

class Router {
 public:
  Router(httplib::Server& server, Service& service) : server_(server), svc_(service) {}

  // `path` is a regular expression relative to the API base, e.g. "/albums/([^/]+)".
  void get(const std::string& path, Handler handler, Auth auth = Auth::Required,
           Access access = Access::ReadWrite);
  void post(const std::string& path, Handler handler, Auth auth = Auth::Required);
  void patch(const std::string& path, Handler handler, Auth auth = Auth::Required);
  void del(const std::string& path, Handler handler, Auth auth = Auth::Required);

  // CORS preflight, logging, and 404 envelopes for unknown API paths; call after all routes.
  void finish();

 private:
  httplib::Server::Handler wrap(Handler handler, Auth auth, Access access);
  httplib::Server::HandlerWithContentReader wrapWithBody(Handler handler, Auth auth);
  [[nodiscard]] Result dispatch(const Handler& handler, Auth auth, Context& ctx,
                                const httplib::ContentReader* reader,
                                Access access = Access::ReadWrite);
  httplib::Server& server_;
  Service& svc_;
};

// Sets the CORS headers when the request's Origin is one the service admits.
void applyCors(const httplib::Request& req, httplib::Response& res, bool dev);
void writeEnvelope(httplib::Response& res, const Result& result, const std::string& requestId);
std::string requestIdFor(const httplib::Request& req);
bool isApiPath(const std::string& path);

}  // namespace svc
