// GET /files: the caller's confirmed files, newest first unless `sort` says otherwise, in pages of
// `limit` (default 50, at most 200) with the offset cursor `before`. Filters: `albumId` (an album
// the caller may read, its PIN in "x-album-pin"), `folderId` (empty: the top level), `trash`,
// `recent` (newest first whatever the sort), `starred`, `type` ("image", "video" or "all"),
// `includeShared` (files of albums the caller is a member of, PIN-protected ones left out), `scope`
// ("library", the default, or "all": the same).
#include <array>

#include "access.hpp"
#include "files_routes.hpp"
#include "query_params.hpp"

namespace svc {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kSorts = {{
    {"createdAt:desc", "f.created_at DESC, f.id DESC"},
    {"createdAt:asc", "f.created_at ASC, f.id ASC"},
    {"updatedAt:desc", "f.updated_at DESC, f.id DESC"},
    {"name:asc", "f.name COLLATE NOCASE ASC, f.id ASC"},
    {"name:desc", "f.name COLLATE NOCASE DESC, f.id DESC"},
    {"size:desc", "f.size_bytes DESC, f.id DESC"},
    {"size:asc", "f.size_bytes ASC, f.id ASC"},
    {"deletedAt:desc", "f.deleted_at DESC, f.id DESC"},
}};

std::optional<ApiError> addTypeFilter(SqlBuilder& q, const httplib::Request& req) {
  const auto type = req.get_param_value("type");
  if (type.empty() || type == "all") return std::nullopt;
  if (type != "image" && type != "video") {
    return err::validation("type must be image, video or all.");
  }
  q.add(" AND f.mime_type LIKE ?", {type + "/%"});
  return std::nullopt;
}

// Albums the caller is a member of whose photos show without asking: no PIN, and every photo
// visible to members.
json sharedAlbums(Context& c) {
  std::vector<std::string> ids;
  {
    auto rows = c.svc.db.query(
        "SELECT m.album_id FROM album_members m JOIN albums a ON a.id = m.album_id WHERE "
        "m.user_id = ?1 AND a.owner_id <> ?1 AND a.pin_hash IS NULL",
        c.me().userId);
    while (rows.step()) ids.push_back(rows.text(0));
  }
  AlbumGate gate(c);
  auto shown = json::array();
  for (const auto& id : ids) {
    const auto& grant = gate.grant(id);
    if (grant && gate.seesEveryPhoto(*grant)) shown.push_back(id);
  }
  return shown;
}

Result listFiles(Context& c) {
  const auto& req = c.req;
  const auto& me = c.me().userId;
  const auto scope = req.get_param_value("scope");
  if (!scope.empty() && scope != "library" && scope != "all")
    return std::unexpected(err::validation("scope must be library or all."));
  const bool trash = flag(req, "trash");
  const bool recent = flag(req, "recent");
  auto order = readSort(req, kSorts, "createdAt:desc");
  if (!order) return std::unexpected(order.error());
  if (recent) order = kSorts[0].second;
  const auto page = readPage(req, 50, 200);
  if (!page) return std::unexpected(page.error());

  SqlBuilder q(std::string(kFileColumns) + "WHERE f.status = 'ready'");
  const auto albumId = req.get_param_value("albumId");
  AlbumGate gate(c);
  if (!albumId.empty()) {
    const auto& grant = gate.grant(albumId);
    if (!grant) return std::unexpected(grant.error());
    q.add(" AND f.album_id = ?", {albumId});
    // Trashed files stay their owner's business; members of a face-only album see their own.
    if (trash || !gate.seesEveryPhoto(*grant)) q.add(" AND f.owner_id = ?", {me});
  } else if (flag(req, "includeShared") && !trash) {
    q.add(" AND (f.owner_id = ? OR f.album_id IN (SELECT value FROM json_each(?)))",
          {me, sharedAlbums(c).dump()});
  } else {
    q.add(" AND f.owner_id = ?", {me});
  }
  if (req.has_param("folderId")) {
    const auto folderId = req.get_param_value("folderId");
    if (folderId.empty()) {
      q.add(" AND f.folder_id IS NULL");
    } else {
      if (auto refused = ownFolder(c, folderId, !trash)) return std::unexpected(*refused);
      q.add(" AND f.folder_id = ?", {folderId});
    }
  }
  // The trash lists what was deleted on its own; what went with a folder shows as that folder.
  q.add(trash ? " AND f.deleted_at IS NOT NULL AND f.trash_root IS NULL"
              : " AND f.deleted_at IS NULL");
  if (flag(req, "starred")) q.add(std::string(" AND ") + kFavoriteForCaller, {me, me});
  if (auto refused = addTypeFilter(q, req)) return std::unexpected(*refused);
  q.add(" ORDER BY ").add(*order).add(" LIMIT ? OFFSET ?", {page->fetch(), page->offset});

  auto rows = q.prepare(c.svc.db);
  auto files = json::array();
  bool more = false;
  while (rows.step()) {
    if (static_cast<std::int64_t>(files.size()) == page->limit) {
      more = true;
      break;
    }
    auto file = readFileRow(rows);
    if (file.albumId && file.ownerId != me) {
      const auto& grant = gate.grant(*file.albumId);
      if (grant && gate.hidesName(*grant, file.ownerId)) file.name.clear();
      file.isFavorite = favoriteFor(c.svc.db, file, me);
    }
    files.push_back(fileJson(file));
  }
  return Reply{{{"files", files}, {"nextCursor", page->next(more)}}};
}

}  // namespace

void mountFileList(Router& r) {
  // Every grid page: side by side on readers. The handler must stay free of writes.
  r.get("/files", listFiles, Auth::Required, Access::ReadOnly);
}

}  // namespace svc
