// GET /storage/files/{fileId}/{thumbnail|preview|download|download-unnamed}?expires=…&signature=…:
// what a signed file URL shows. Whoever was allowed to see the file got the URL from an
// authenticated call (files_urls.cpp); the URL itself is the permission until it expires.
// Thumbnails and previews are made on first request and kept; downloads stream the stored bytes.
#include <fmt/core.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "common/unique_fd.hpp"
#include "file_record.hpp"
#include "files_routes.hpp"
#include "signed_url.hpp"
#include "storage_paths.hpp"
#include "storage_urls.hpp"
#include "thumbnails.hpp"

namespace svc {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kChunk = 256 * 1024;

void answer(httplib::Response& res, int status, std::string_view text) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(std::string(text) + "\n", "text/plain; charset=utf-8");
}

// Content-Disposition with an ASCII fallback and the exact name in RFC 5987 form.
std::string attachment(const std::string& name) {
  std::string ascii, encoded;
  for (const char ch : name) {
    const auto byte = static_cast<unsigned char>(ch);
    const bool plain = std::isalnum(byte) != 0 || ch == '.' || ch == '-' || ch == '_';
    ascii.push_back(plain || ch == ' ' ? ch : '_');
    encoded += plain ? std::string(1, ch) : fmt::format("%{:02X}", byte);
  }
  return fmt::format("attachment; filename=\"{}\"; filename*=UTF-8''{}", ascii, encoded);
}

// The name a download gets where the original must stay hidden: the file's id, keeping a short
// extension so the saved file still opens with the right program.
std::string neutralName(const FileRow& file) {
  const auto dot = file.name.rfind('.');
  if (dot == std::string::npos) return file.id;
  const auto ext = std::string_view(file.name).substr(dot + 1);
  const bool plain =
      !ext.empty() && ext.size() <= 5 && std::all_of(ext.begin(), ext.end(), [](char ch) {
        return std::isalnum(static_cast<unsigned char>(ch)) != 0;
      });
  return plain ? file.id + "." + std::string(ext) : file.id;
}

bool streamFile(httplib::Response& res, const fs::path& path, const std::string& mimeType) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return false;
  std::shared_ptr<std::FILE> file(lumeno::FilePtr(std::fopen(path.c_str(), "rb")));
  if (!file) return false;
  res.set_content_provider(static_cast<std::size_t>(size), mimeType,
                           [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             std::vector<char> buffer(std::min(length, kChunk));
                             if (std::fseek(file.get(), static_cast<long>(offset), SEEK_SET) != 0)
                               return false;
                             const auto got =
                                 std::fread(buffer.data(), 1, buffer.size(), file.get());
                             if (got == 0) return false;
                             return sink.write(buffer.data(), got);
                           });
  return true;
}

// Whether the guest link a file URL was handed out through ("share:{id}", "event-link:{id}") is
// still live. Call with the service lock held.
bool guestLinkLive(Service& svc, const std::string& via) {
  const auto colon = via.find(':');
  if (colon == std::string::npos) return false;
  const auto kind = via.substr(0, colon);
  const auto id = via.substr(colon + 1);
  const char* table = kind == "share" ? "shares" : kind == "event-link" ? "event_links" : nullptr;
  if (table == nullptr) return false;
  auto row =
      svc.db.query(fmt::format("SELECT 1 FROM {} WHERE id = ?1 AND revoked_at IS NULL", table), id);
  return row.step();
}

void get(Service& svc, const httplib::Request& req, httplib::Response& res) {
  applyCors(req, res, svc.config.dev);
  const auto fileId = req.matches[1].str();
  const auto variant = req.matches[2].str();
  const auto via = req.get_param_value("via");
  const auto check = signed_url::verify(svc.secret, "GET", signedFilePath(fileId, variant, via),
                                        req.get_param_value("expires"),
                                        req.get_param_value("signature"), signed_url::nowSeconds());
  if (check == signed_url::Check::Invalid) return answer(res, 403, "This link is not valid.");
  if (check == signed_url::Check::Expired) return answer(res, 403, "This link has expired.");
  std::optional<FileRow> file;
  bool linkLive = true;
  {
    std::lock_guard guard(svc.lock);
    file = fileById(svc.db, fileId);
    if (!via.empty()) linkLive = guestLinkLive(svc, via);
  }
  if (!linkLive) return answer(res, 410, "This link has been revoked.");
  if (!file || !file->ready()) return answer(res, 404, "This file no longer exists.");
  const auto blob = storage::blobPath(svc.config.dataDir, fileId);
  // Uploaded bytes are sent as the type they were declared, never sniffed into a page of this
  // origin, and nothing in them runs here.
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Content-Security-Policy", "default-src 'none'; sandbox");
  // The bytes behind an id never change, so a browser may keep them for the URL's lifetime; what
  // a guest link hands out is asked for again each time, so that a revoked link shows nothing.
  res.set_header("Cache-Control", via.empty() ? fmt::format("private, max-age={}", kFileUrlSeconds)
                                              : std::string("private, no-cache"));
  if (variant == "download" || variant == "download-unnamed") {
    res.set_header("Content-Disposition",
                   attachment(variant == "download" ? file->name : neutralName(*file)));
    if (!streamFile(res, blob, file->mimeType)) {
      return answer(res, 404, "This file's bytes are missing.");
    }
    return;
  }
  if (!file->imageFormat) return answer(res, 404, "There is no preview for this file.");
  const auto which = variant == "thumbnail" ? thumbs::Variant::Thumbnail : thumbs::Variant::Preview;
  auto made = thumbs::cachedVariant(blob, *file->imageFormat, which,
                                    storage::derivedPath(svc.config.dataDir, fileId, variant));
  if (!made) {
    // Deleted for good while its image was being made.
    if (made.error().why == thumbs::NotMade::Why::SourceGone) {
      return answer(res, 404, "This file no longer exists.");
    }
    fmt::print(stderr, "[storage] no {} for {}: {}\n", variant, fileId, made.error().message);
    if (made.error().why == thumbs::NotMade::Why::TooLarge) {
      return answer(res, 422, "This photo is too large for the service to make a preview of.");
    }
    return answer(res, 422, "A preview of this file could not be made.");
  }
  std::ifstream in(*made, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in) return answer(res, 500, "The preview could not be read.");
  res.set_content(bytes.str(), "image/jpeg");
}

}  // namespace

void mountStorageGet(httplib::Server& server, Service& svc) {
  server.Get(R"(/storage/files/([0-9a-f]{32})/(thumbnail|preview|download|download-unnamed))",
             [&svc](const httplib::Request& req, httplib::Response& res) {
               try {
                 get(svc, req, res);
               } catch (const std::exception& e) {
                 fmt::print(stderr, "[storage] GET {} failed: {}\n", req.path, e.what());
                 answer(res, 500, "Something went wrong.");
               }
             });
}

}  // namespace svc
