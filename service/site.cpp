// The built web UI at "/": files as they are, index.html for any other page path (single-page
// routing), and 404 envelopes for unknown GETs under the API prefixes. Paths never leave the site
// folder.
#include <fmt/core.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "routes.hpp"
#include "site_path.hpp"

namespace svc {
namespace {

// Answers GET requests for the web UI through one catch-all handler. API paths are split off first
// and get a JSON error; the others are resolved against the site folder and sent as a file, as
// index.html, or as a plain-text 404. The content type is chosen from the file's extension.
std::string contentType(const std::filesystem::path& file) {
  static const std::map<std::string, std::string> kTypes = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
      {".map", "application/json"},
      {".wasm", "application/wasm"}};
  // The match is case-sensitive, so ".JS" falls back to the generic binary type.
  const auto it = kTypes.find(file.extension().string());
  return it == kTypes.end() ? "application/octet-stream" : it->second;
}

// Handed over through a provider of known length, which the HTTP library sends as it is: a body
// set whole is brotli-compressed at the library's highest quality on every request, which for the
// UI's main script costs some 0.7 s of a core on each page load, to save bytes on loopback.
bool sendFile(httplib::Response& res, const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream data;
  data << in.rdbuf();
  auto body = std::make_shared<const std::string>(std::move(data).str());
  if (body->empty()) {
    res.set_content("", contentType(file));
    return true;
  }
  res.set_content_provider(body->size(), contentType(file),
                           [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             return sink.write(body->data() + offset, length);
                           });
  return true;
}

}  // namespace

void mountSite(httplib::Server& server, Service& svc, std::filesystem::path webDir) {
  server.Get(".*", [&svc, webDir = std::move(webDir)](const httplib::Request& req,
                                                      httplib::Response& res) {
    if (isApiPath(req.path)) {
      applyCors(req, res, svc.config.dev);
      writeEnvelope(res, std::unexpected(err::notFound("No such endpoint.")), requestIdFor(req));
      return;
    }
    // No other site may frame the UI (clickjacking), and no browser may read a file as another
    // type than the one it is sent as.
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Content-Security-Policy", "frame-ancestors 'none'");
    res.set_header("X-Content-Type-Options", "nosniff");
    const auto resolved = resolveSitePath(webDir, req.path);
    if (resolved.kind == SitePath::Kind::File && sendFile(res, resolved.file)) return;
    if (resolved.kind == SitePath::Kind::Page && sendFile(res, webDir / "index.html")) {
      res.set_header("Cache-Control", "no-cache");
      return;
    }
    res.status = 404;
    res.set_content(resolved.kind == SitePath::Kind::Page
                        ? "The web UI has not been built (no index.html).\n"
                        : "Not found.\n",
                    "text/plain; charset=utf-8");
  });
}

}  // namespace svc
