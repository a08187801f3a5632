// The URLs behind a file: POST /files/thumbnail-urls (up to 200 ids; ids the caller may not see
// are left out), GET /files/{id}/thumbnail, /preview and /download. Each URL is a signed storage
// URL (storage_get.cpp); files that are not images the service can read have no thumbnail (null)
// and no preview (""). Album files honour the album's PIN in "x-album-pin" and its hidden names.
#include "access.hpp"
#include "files_routes.hpp"
#include "storage_urls.hpp"

namespace svc {
namespace {

constexpr std::size_t kMaxIds = 200;

json imageUrl(const Service& svc, const FileRow& file, std::string_view variant) {
  if (!file.imageFormat) return nullptr;
  return fileUrl(svc, file.id, variant);
}

Result thumbnailUrls(Context& c) {
  const auto it = c.body.find("ids");
  if (it == c.body.end() || !it->is_array() || it->size() > kMaxIds) {
    return std::unexpected(err::validation("ids must be a list of at most 200 file ids."));
  }
  AlbumGate gate(c);
  auto urls = json::array();
  for (const auto& id : *it) {
    if (!id.is_string()) return std::unexpected(err::validation("ids must be strings."));
    auto readable = readableFile(gate, c, id.get<std::string>());
    if (!readable) continue;
    urls.push_back(
        {{"id", readable->file.id}, {"url", imageUrl(c.svc, readable->file, "thumbnail")}});
  }
  return Reply{urls};
}

Result thumbnail(Context& c) {
  auto readable = readableFile(c, c.param(1));
  if (!readable) return std::unexpected(readable.error());
  return Reply{{{"url", imageUrl(c.svc, readable->file, "thumbnail")}}};
}

Result preview(Context& c) {
  auto readable = readableFile(c, c.param(1));
  if (!readable) return std::unexpected(readable.error());
  const auto url = imageUrl(c.svc, readable->file, "preview");
  return Reply{{{"url", url.is_null() ? json("") : url}}};
}

// A member of an album that hides names gets an empty name and a URL that does not carry it.
Result download(Context& c) {
  AlbumGate gate(c);
  auto readable = readableFile(gate, c, c.param(1));
  if (!readable) return std::unexpected(readable.error());
  if (!mayDownload(c.svc, *readable)) {
    return std::unexpected(err::forbidden("Downloads are turned off for this album."));
  }
  const auto& file = readable->file;
  const bool hidden = readable->grant && gate.hidesName(*readable->grant, file.ownerId);
  return Reply{{{"downloadUrl", downloadUrl(c.svc, file.id, !hidden)},
                {"name", hidden ? std::string() : file.name},
                {"mimeType", file.mimeType},
                {"sizeBytes", file.sizeBytes}}};
}

}  // namespace

void mountFileUrls(Router& r) {
  r.post("/files/thumbnail-urls", thumbnailUrls);
  r.get("/files/([^/]+)/thumbnail", thumbnail);
  r.get("/files/([^/]+)/preview", preview);
  r.get("/files/([^/]+)/download", download);
}

}  // namespace svc
