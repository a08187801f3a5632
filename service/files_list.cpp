// GET /files: the caller's confirmed files, by capture time unless `sort` says otherwise, in pages
// of `limit` (default 50, at most 200) after the keyset cursor `before`. Filters: `albumId` (an
// album the caller may read, its PIN in "x-album-pin"), `folderId` (empty: the top level), `trash`,
// `recent` (newest first whatever the sort), `starred`, `type` ("image", "video" or "all"),
// `includeShared` (files of albums the caller is a member of, PIN-protected ones left out), `scope`
// ("library", the default, or "all": the same).
#include <array>

#include "access.hpp"
#include "files_routes.hpp"
#include "keyset_page.hpp"
#include "query_params.hpp"

namespace svc {
namespace {

// Columns of kFileColumns that the orders read.
constexpr int kId = 0;
constexpr int kName = 4;
constexpr int kSize = 6;
constexpr int kDeleted = 17;
constexpr int kCreated = 19;
constexpr int kUpdated = 20;
constexpr int kTaken = 21;

using Kind = SortKey::Kind;
constexpr SortKey kCreatedDesc[] = {{"f.created_at", kCreated, true},
                                    {"f.id", kId, true, Kind::Text}};
constexpr SortKey kCreatedAsc[] = {{"f.created_at", kCreated}, {"f.id", kId, false, Kind::Text}};
constexpr SortKey kUpdatedDesc[] = {{"f.updated_at", kUpdated, true},
                                    {"f.id", kId, true, Kind::Text}};
constexpr SortKey kNameAsc[] = {{"f.name COLLATE NOCASE", kName, false, Kind::Text},
                                {"f.id", kId, false, Kind::Text}};
constexpr SortKey kNameDesc[] = {{"f.name COLLATE NOCASE", kName, true, Kind::Text},
                                 {"f.id", kId, true, Kind::Text}};
constexpr SortKey kSizeDesc[] = {{"f.size_bytes", kSize, true}, {"f.id", kId, true, Kind::Text}};
constexpr SortKey kSizeAsc[] = {{"f.size_bytes", kSize}, {"f.id", kId, false, Kind::Text}};
// Only trashed files are listed by it, and they all have a deletion time.
constexpr SortKey kDeletedDesc[] = {{"f.deleted_at", kDeleted, true},
                                    {"f.id", kId, true, Kind::Text}};

// A shoot in the order it was shot: by capture time, photos added without one by when they were
// added; a burst within one moment by name, as cameras number their files.
constexpr SortKey kTakenAsc[] = {
    {"COALESCE(f.taken_at, f.created_at)", kTaken, false, Kind::Integer, kCreated},
    {"f.name COLLATE NOCASE", kName, false, Kind::Text},
    {"f.id", kId, false, Kind::Text}};
constexpr SortKey kTakenDesc[] = {
    {"COALESCE(f.taken_at, f.created_at)", kTaken, true, Kind::Integer, kCreated},
    {"f.name COLLATE NOCASE", kName, true, Kind::Text},
    {"f.id", kId, true, Kind::Text}};

constexpr ListOrder kOrders[] = {
    {"takenAt:asc", kTakenAsc},       {"takenAt:desc", kTakenDesc},
    {"createdAt:desc", kCreatedDesc}, {"createdAt:asc", kCreatedAsc},
    {"updatedAt:desc", kUpdatedDesc}, {"name:asc", kNameAsc},
    {"name:desc", kNameDesc},         {"size:desc", kSizeDesc},
    {"size:asc", kSizeAsc},           {"deletedAt:desc", kDeletedDesc},
};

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
  // An album reads as a story, oldest shot first; the library and folders newest shot first; the
  // trash by when things were added, as it always has.
  const auto albumId = req.get_param_value("albumId");
  const auto fallback = trash              ? "createdAt:desc"
                        : !albumId.empty() ? "takenAt:asc"
                                           : "takenAt:desc";
  auto order = readOrder(req, kOrders, fallback);
  if (!order) return std::unexpected(order.error());
  // `recent` is the newest added first, whatever the sort.
  static_assert(kOrders[2].name == "createdAt:desc");
  if (recent) order = &kOrders[2];
  auto page = KeysetPage::read(req, **order, 50, 200);
  if (!page) return std::unexpected(page.error());

  SqlBuilder q(std::string(kFileColumns) + "WHERE f.status = 'ready'");
  AlbumGate gate(c);
  if (!albumId.empty()) {
    const auto& grant = gate.grant(albumId);
    if (!grant) return std::unexpected(grant.error());
    q.add(" AND f.album_id = ?", {albumId});
    // Trashed files stay their owner's business; members of a face-only album see their own and
    // those their face is found in.
    if (trash) {
      q.add(" AND f.owner_id = ?", {me});
    } else if (!gate.seesEveryPhoto(*grant)) {
      q.add(" AND (f.owner_id = ? OR f.id IN (SELECT value FROM json_each(?)))",
            {me, json(gate.photosOfMe(albumId)).dump()});
    }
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
  q.add(" AND ").add(page->after(), page->afterValues());
  q.add(" ORDER BY ").add(page->orderBy()).add(" LIMIT ?", {page->fetch()});

  auto rows = q.prepare(c.svc.db);
  auto files = json::array();
  while (page->next(rows)) {
    auto file = readFileRow(rows);
    if (file.albumId && file.ownerId != me) {
      const auto& grant = gate.grant(*file.albumId);
      if (grant && gate.hidesName(*grant, file.ownerId)) file.name.clear();
      file.isFavorite = favoriteFor(c.svc.db, file, me);
    }
    files.push_back(fileJson(file));
  }
  return Reply{{{"files", files}, {"nextCursor", page->nextCursor()}}};
}

}  // namespace

void mountFileList(Router& r) {
  // Every grid page: side by side on readers. The handler must stay free of writes.
  r.get("/files", listFiles, Auth::Required, Access::ReadOnly);
}

}  // namespace svc
