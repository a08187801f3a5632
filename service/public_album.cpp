// The visitor's view of an album: the gates, the file page and the visibility of one file.
#include "public_album.hpp"

#include <algorithm>

#include "album_access.hpp"
#include "face_lookup.hpp"
#include "file_record.hpp"
#include "keyset_page.hpp"
#include "optional_caller.hpp"
#include "public_access.hpp"
#include "query_params.hpp"
#include "storage_urls.hpp"

namespace svc {
namespace {

// Decides what a visitor may see of an album and builds the page of files shown. openPublicAlbum
// passes the visitor through the gates and records the outcome in an OpenedAlbum, which
// publicFilesPage and publicFileVisible then rely on without asking again. Both of them use this
// condition, so the list and the check of a single file agree on status, deletion and selection.
// It expects the files table under the alias f, the album id as ?1 and the selected-only flag as
// ?2, where 0 admits the whole album.
constexpr const char* kVisible =
    "f.album_id = ?1 AND f.status = 'ready' AND f.deleted_at IS NULL AND (?2 = 0 OR EXISTS "
    "(SELECT 1 FROM album_public_files p WHERE p.album_id = f.album_id AND p.file_id = f.id))";

// The album's own order (files_list.cpp): by capture time, then name; the columns are those of
// publicFilesPage's query.
constexpr SortKey kPublicKeys[] = {
    {"COALESCE(f.taken_at, f.created_at)", 7, false, SortKey::Kind::Integer, 6},
    {"f.name COLLATE NOCASE", 1, false, SortKey::Kind::Text},
    {"f.id", 0, false, SortKey::Kind::Text}};
// The numbers in the keys are positions in the select list: 7 is taken_at and 6 is created_at,
// which stands in when there is no capture time. The id comes last to separate files with equal
// time and name, so a page can end between them.
constexpr ListOrder kPublicOrder = {"takenAt:asc", kPublicKeys};

std::optional<std::int64_t> optionalInteger(const Statement& row, int column) {
  if (row.is_null(column)) return std::nullopt;
  return row.integer(column);
}

// The photos of the album the visitor's enrolled face is found in; nothing without an enrolment.
std::optional<std::vector<std::string>> visitorsPhotos(Service& svc, const std::string& albumId,
                                                       const std::string& visitor) {
  const auto face = faces::enrolledFace(svc.db, visitor);
  // No value means no enrolled face, whereas an empty list means a face that was found in no
  // photo. publicFilesPage answers the first with restricted set to true and the second with an
  // ordinary empty page.
  if (!face) return std::nullopt;
  std::vector<std::string> ids;
  for (auto& match : faces::photosWithFace(svc.db, *face, faces::kAlbumScope, albumId))
    ids.push_back(std::move(match.fileId));
  // publicFileVisible looks ids up by binary search, which needs them sorted.
  std::ranges::sort(ids);
  return ids;
}

}  // namespace

ApiError passwordRequired() {
  return {403, "PASSWORD_REQUIRED", "This link is password protected."};
}

// A missing bearer and one that authenticate does not accept look the same here: both make the
// visitor anonymous.
std::optional<std::string> visitorId(Context& c) {
  if (auto caller = optionalCaller(c)) return caller->userId;
  return std::nullopt;
}

// The scope ties a grant to one link: event-link and 42 give event-link:42, and a grant made for
// another id does not match. A header grant that fails is not final, as the cookie is still tried.
bool linkUnlocked(Context& c, std::string_view scope, const std::string& linkId) {
  const auto fullScope = std::string(scope) + ":" + linkId;
  const auto header = c.req.get_header_value("x-unlock-grant");
  if (!header.empty() && validUnlockGrant(c.svc.secret, fullScope, header, nowMs())) return true;
  const auto cookie = cookieValue(c.req.get_header_value("Cookie"), unlockCookieName(linkId));
  return cookie && validUnlockGrant(c.svc.secret, fullScope, *cookie, nowMs());
}

// The link's password is not checked here; linkUnlocked answers that separately.
std::expected<OpenedAlbum, ApiError> openPublicAlbum(Context& c, const PublicAlbum& link) {
  const auto visitor = visitorId(c);
  // The lambda ends the statement before the steps below. One left part way through its rows would
  // keep outsideLock from releasing the service lock.
  const auto ownerId = [&]() -> std::optional<std::string> {
    auto owner = c.svc.db.query("SELECT owner_id FROM albums WHERE id = ?1", link.albumId);
    if (!owner.step()) return std::nullopt;
    return owner.text(0);
  }();
  if (!ownerId) return std::unexpected(albumNotFound());
  OpenedAlbum opened{link};
  opened.owner = visitor && *visitor == *ownerId;
  const auto settings = albumSettings(c.svc, link.albumId);
  // The owner skips both gates. Others meet the sign-in rule before the PIN, and a signed-in
  // visitor passes the first even when anonymous viewing is off.
  if (!opened.owner) {
    if (!visitor && !settings.allowAnonView) {
      return std::unexpected(
          ApiError{403, "ANON_VIEW_DISABLED", "This album is not available for public viewing."});
    }
    if (auto refused = checkAlbumPin(c, link.albumId, visitor ? *visitor : "ip:" + c.ip()))
      return std::unexpected(*refused);
  }
  // Either the link or the album setting is enough to limit the photos. An anonymous visitor then
  // keeps visitorsPhotos unset, which the functions below treat as seeing nothing.
  opened.restricted = !opened.owner && (link.faceOnly || settings.photoVisibility == "face_only");
  if (opened.restricted && visitor)
    opened.visitorsPhotos = visitorsPhotos(c.svc, link.albumId, *visitor);
  opened.hideNames = !opened.owner && settings.hideFileNames;
  opened.download = opened.owner || (link.linkAllowsDownload && settings.allowDownload);
  return opened;
}

Result publicFilesPage(Context& c, const OpenedAlbum& album, bool withUrls) {
  auto page = KeysetPage::read(c.req, kPublicOrder, 100, 200);
  if (!page) return std::unexpected(page.error());
  auto files = json::array();
  // A visitor with an enrolled face gets their own photos, all on one page: the few a face is
  // found in. Anyone else is told the photos are limited to the people in them.
  if (album.restricted && !album.visitorsPhotos) {
    return Reply{files, json{{"nextCursor", nullptr}, {"restricted", true}}};
  }
  // ?1 and ?2 belong to kVisible, ?3 is the limit, ?4 turns the face filter on and ?5 carries its
  // ids as one JSON array, so the SQL does not grow with their number. The cursor's values start
  // at ?6; a new parameter before them means changing the 6 here and in bindAfter together.
  // Reordering the columns means changing kPublicKeys as well.
  auto rows = c.svc.db.query(
      std::string("SELECT f.id, f.name, f.size_bytes, f.mime_type, f.width, f.height, "
                  "f.created_at, f.taken_at, f.taken_offset FROM files f WHERE ") +
          kVisible + " AND (?4 = 0 OR f.id IN (SELECT value FROM json_each(?5))) AND " +
          page->afterNumbered(6) + " ORDER BY " + page->orderBy() + " LIMIT ?3",
      album.link.albumId, album.link.selectedOnly, page->fetch(), album.restricted,
      json(album.visitorsPhotos.value_or(std::vector<std::string>{})).dump());
  page->bindAfter(rows, 6);
  while (page->next(rows)) {
    const auto id = rows.text(0);
    json file = {{"id", id},
                 {"name", album.hideNames ? std::string() : rows.text(1)},
                 {"hiddenName", album.hideNames},
                 {"sizeBytes", rows.integer(2)},
                 {"mimeType", rows.text(3)},
                 {"width", rows.is_null(4) ? json(nullptr) : json(rows.integer(4))},
                 {"height", rows.is_null(5) ? json(nullptr) : json(rows.integer(5))},
                 {"takenAt", takenAtJson(optionalInteger(rows, 7), optionalInteger(rows, 8))},
                 {"canDownload", album.download}};
    if (withUrls) {
      const auto& via = album.link.via;
      file["thumbnailUrl"] = fileUrl(c.svc, id, "thumbnail", via);
      file["previewUrl"] = fileUrl(c.svc, id, "preview", via);
      // The link is left out when downloads are off, though the thumbnail and preview links are
      // still given.
      if (album.download) file["downloadUrl"] = downloadUrl(c.svc, id, !album.hideNames, via);
    }
    files.push_back(std::move(file));
  }
  // restricted is false even when the face filter was applied: it reports photos withheld for want
  // of an enrolled face, not a shortened list.
  return Reply{files, json{{"nextCursor", page->nextCursor()}, {"restricted", false}}};
}

bool publicFileVisible(Service& svc, const OpenedAlbum& album, const std::string& fileId) {
  if (album.restricted &&
      (!album.visitorsPhotos || !std::ranges::binary_search(*album.visitorsPhotos, fileId)))
    return false;
  // Here ?3 is the file id, not the limit as in the page query. A file of another album gives no
  // row and so is not visible.
  auto row = svc.db.query(std::string("SELECT 1 FROM files f WHERE ") + kVisible + " AND f.id = ?3",
                          album.link.albumId, album.link.selectedOnly, fileId);
  return row.step();
}

}  // namespace svc
