// Folders: the owner's own tree for organising files outside albums. GET /folders (`parentId`,
// empty for the top level; `trash`; `starred`, anywhere in the tree unless `parentId` is given;
// `includeCounts`; `sort`; `includeShared` changes nothing, as only albums are ever shared), GET
// /folders/{id} and /folders/{id}/path, POST /folders, PATCH /folders/{id} (`name`, `parentId` to
// move, `isStarred`), DELETE /folders/{id} (to the trash, with everything inside), DELETE
// /folders/{id}/permanent and POST /folders/{id}/restore.
#include <array>

#include "access.hpp"
#include "activity.hpp"
#include "crypto.hpp"
#include "file_removal.hpp"
#include "files_routes.hpp"
#include "keyset_page.hpp"
#include "query_params.hpp"
#include "routes.hpp"
#include "upload_input.hpp"

namespace svc {
namespace {

// Columns are those of kColumns. Folders without a deletion time (when the trash is not listed)
// come last by it, in the order of their ids.
using Kind = SortKey::Kind;
// Each order ends in the unique id, running the same way as the key before it. Names that differ
// only in case are equal under NOCASE, so without the id a page break between them could repeat or
// skip a folder. The numbers are column positions in kColumns.
constexpr SortKey kNameAsc[] = {{"name COLLATE NOCASE", 1, false, Kind::Text},
                                {"id", 0, false, Kind::Text}};
constexpr SortKey kNameDesc[] = {{"name COLLATE NOCASE", 1, true, Kind::Text},
                                 {"id", 0, true, Kind::Text}};
// Without a kind given, the key takes SortKey's default, which is read as an integer; the times
// are milliseconds.
constexpr SortKey kCreatedDesc[] = {{"created_at", 5, true}, {"id", 0, true, Kind::Text}};
constexpr SortKey kCreatedAsc[] = {{"created_at", 5}, {"id", 0, false, Kind::Text}};
constexpr SortKey kUpdatedDesc[] = {{"updated_at", 6, true}, {"id", 0, true, Kind::Text}};
// The first key is 0 for a folder in the trash and 1 for a live one, so ascending puts the trash
// first. Among live folders the second key is NULL on both sides, which IS treats as equal, and
// the id decides.
constexpr SortKey kDeletedDesc[] = {
    {"deleted_at", 7, false, Kind::IsNull}, {"deleted_at", 7, true}, {"id", 0, true, Kind::Text}};
constexpr ListOrder kOrders[] = {
    {"name:asc", kNameAsc},           {"name:desc", kNameDesc},
    {"createdAt:desc", kCreatedDesc}, {"createdAt:asc", kCreatedAsc},
    {"updatedAt:desc", kUpdatedDesc}, {"deletedAt:desc", kDeletedDesc},
};

// folderJson and the sort keys read these columns by position, so a new one belongs at the end.
// The two counts are columns 8 and 9 and look one level down: ready files and subfolders outside
// the trash, not the whole subtree. The text ends after FROM so that callers append their own
// WHERE.
constexpr const char* kColumns =
    "SELECT id, name, parent_id, owner_id, is_starred, created_at, updated_at, deleted_at, "
    "(SELECT COUNT(*) FROM files WHERE folder_id = folders.id AND status = 'ready' AND deleted_at "
    "IS NULL), (SELECT COUNT(*) FROM folders c WHERE c.parent_id = folders.id AND c.deleted_at IS "
    "NULL) FROM folders ";

// The ids of a folder and every folder below it.
constexpr const char* kSubtree =
    "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT f.id FROM folders f JOIN sub ON "
    "f.parent_id = sub.id) ";

// `row` must come from a kColumns query and stand on a row.
json folderJson(const Statement& row, bool counts) {
  auto opt = [&](int col) -> json {
    return row.is_null(col) ? json(nullptr) : json(row.text(col));
  };
  json folder = {{"id", row.text(0)},
                 {"name", row.text(1)},
                 {"parentId", opt(2)},
                 {"ownerId", row.text(3)},
                 {"isStarred", row.integer(4) != 0},
                 {"createdAt", isoTime(row.integer(5))},
                 {"updatedAt", isoTime(row.integer(6))},
                 {"deletedAt", row.is_null(7) ? json(nullptr) : json(isoTime(row.integer(7)))}};
  // Without `counts` both fields are absent rather than 0, so a client can tell "not asked" from
  // "empty".
  if (counts) {
    folder["fileCount"] = row.integer(8);
    folder["folderCount"] = row.integer(9);
  }
  return folder;
}

// The owner is part of the condition, so another user's folder looks the same as a missing one.
// Folders in the trash are found too.
std::optional<json> folderById(Database& db, const std::string& id, const std::string& ownerId) {
  auto row = db.query(std::string(kColumns) + "WHERE id = ?1 AND owner_id = ?2", id, ownerId);
  if (!row.step()) return std::nullopt;
  return folderJson(row, true);
}

// Nothing comes back both for a top-level folder and for an unknown id; either ends the walk in
// update().
std::optional<std::string> parentOf(Database& db, const std::string& id) {
  auto row = db.query("SELECT parent_id FROM folders WHERE id = ?1", id);
  return row.step() ? row.optional_text(0) : std::nullopt;
}

// The query is put together piece by piece, and each piece brings the values for its own question
// marks, so text and values have to be added in the same order.
Result list(Context& c) {
  const auto& req = c.req;
  const bool trash = flag(req, "trash");
  auto order = readOrder(req, kOrders, "name:asc");
  if (!order) return std::unexpected(order.error());
  auto page = KeysetPage::read(req, **order, kWholeListPage, kWholeListPage);
  if (!page) return std::unexpected(page.error());
  SqlBuilder q(kColumns);
  q.add("WHERE owner_id = ?", {c.me().userId});
  // The trash shows one entry per deletion. If A was deleted with B inside it, B carries A's id as
  // trash_root and is left out, while A has none and is listed.
  q.add(trash ? " AND deleted_at IS NOT NULL AND trash_root IS NULL" : " AND deleted_at IS NULL");
  if (req.has_param("parentId")) {
    const auto parentId = req.get_param_value("parentId");
    if (parentId.empty()) {
      q.add(" AND parent_id IS NULL");
    } else {
      // When the trash is listed the parent may itself be in it; otherwise it has to be live.
      if (auto refused = ownFolder(c, parentId, !trash)) return std::unexpected(*refused);
      q.add(" AND parent_id = ?", {parentId});
    }
  } else if (!trash && !flag(req, "starred")) {
    // Only the plain listing falls back to the top level. A deleted folder may have been at any
    // depth, so the trash is searched across the whole tree.
    q.add(" AND parent_id IS NULL");
  }
  if (flag(req, "starred")) q.add(" AND is_starred = 1");
  q.add(" AND ").add(page->after(), page->afterValues());
  q.add(" ORDER BY ").add(page->orderBy()).add(" LIMIT ?", {page->fetch()});
  auto rows = q.prepare(c.svc.db);
  auto folders = json::array();
  const bool counts = flag(req, "includeCounts");
  while (page->next(rows)) folders.push_back(folderJson(rows, counts));
  // The cursor is known only once next() has returned false, as that last call looks for a further
  // row.
  return Reply{{{"folders", folders}, {"nextCursor", page->nextCursor()}}};
}

Result getOne(Context& c) {
  auto folder = folderById(c.svc.db, c.param(1), c.me().userId);
  if (!folder) return std::unexpected(folderNotFound());
  return Reply{*folder};
}

// Climbs from the folder to the top and replies with the top first. For C inside B inside A the
// depths are C 0, B 1 and A 2, and descending depth gives A, B, C. The climb ends at a NULL
// parent_id, which joins to nothing.
Result path(Context& c) {
  const auto id = c.param(1);
  if (auto refused = ownFolder(c, id, false)) return std::unexpected(*refused);
  auto rows = c.svc.db.query(
      "WITH RECURSIVE up(id, name, parent_id, depth) AS (SELECT id, name, parent_id, 0 FROM "
      "folders WHERE id = ?1 UNION ALL SELECT f.id, f.name, f.parent_id, up.depth + 1 FROM folders "
      "f JOIN up ON f.id = up.parent_id) SELECT id, name, parent_id FROM up ORDER BY depth DESC",
      id);
  auto chain = json::array();
  while (rows.step()) {
    chain.push_back({{"id", rows.text(0)},
                     {"name", rows.text(1)},
                     {"parentId", rows.is_null(2) ? json(nullptr) : json(rows.text(2))}});
  }
  return Reply{chain};
}

// A missing name is checked as an empty one and gets the same message. Callers must store the
// returned name, which is the cleaned one, not the body's.
[[nodiscard]] std::expected<std::string, ApiError> folderName(const json& body) {
  auto name = cleanFileName(str(body, "name").value_or(""));
  if (!name) {
    return std::unexpected(err::validation(
        "The folder name needs 1 to 255 characters without control characters or slashes."));
  }
  return *name;
}

// The parent named in the body: an own folder outside the trash, or null for the top level.
[[nodiscard]] std::expected<std::optional<std::string>, ApiError> parentField(Context& c) {
  // Callers test contains() first, because absent and null differ: absent leaves the parent alone,
  // null asks for the top level.
  const auto& value = c.body["parentId"];
  // This is a success holding no id, not an error; callers have to look at both layers.
  if (value.is_null()) return std::nullopt;
  const auto id = str(c.body, "parentId");
  if (!id || id->empty()) return std::unexpected(err::validation("parentId must be a folder id."));
  if (auto refused = ownFolder(c, *id, true)) return std::unexpected(*refused);
  return *id;
}

Result create(Context& c) {
  auto name = folderName(c.body);
  if (!name) return std::unexpected(name.error());
  // Stays empty when no parent is given, which stores NULL and puts the folder at the top level.
  std::optional<std::string> parent;
  if (c.body.contains("parentId")) {
    auto given = parentField(c);
    if (!given) return std::unexpected(given.error());
    parent = *given;
  }
  const auto id = crypto::randomId();
  const auto now = nowMs();
  // The folder and its activity entry are committed together.
  Transaction tx(c.svc.db);
  c.svc.db.exec(
      "INSERT INTO folders (id, owner_id, parent_id, name, created_at, updated_at) VALUES (?1, ?2, "
      "?3, ?4, ?5, ?5)",
      id, c.me().userId, parent, *name, now);
  recordActivity(c, "folder.create", "folder", id);
  tx.commit();
  // The row was just inserted for this same owner, so the lookup finds it and the result is
  // dereferenced without a test.
  return Reply{*folderById(c.svc.db, id, c.me().userId), std::nullopt, 201};
}

// Changes just the fields present in the body. Each is checked right before its own UPDATE, inside
// the transaction, and commit() is reached only when all the given fields have passed.
Result update(Context& c) {
  const auto id = c.param(1);
  if (auto refused = ownFolder(c, id, true)) return std::unexpected(*refused);
  auto& db = c.svc.db;
  Transaction tx(db);
  if (c.body.contains("name")) {
    auto name = folderName(c.body);
    if (!name) return std::unexpected(name.error());
    db.exec("UPDATE folders SET name = ?1 WHERE id = ?2", *name, id);
  }
  if (c.body.contains("isStarred")) {
    if (!c.body["isStarred"].is_boolean())
      return std::unexpected(err::validation("isStarred must be a boolean."));
    db.exec("UPDATE folders SET is_starred = ?1 WHERE id = ?2", c.body["isStarred"].get<bool>(),
            id);
  }
  if (c.body.contains("parentId")) {
    auto parent = parentField(c);
    if (!parent) return std::unexpected(parent.error());
    // A folder cannot move into itself or below itself.
    for (auto up = *parent; up; up = parentOf(db, *up)) {
      // Climbs from the new parent to the top. With C inside B inside A, moving A into C visits C,
      // B, then A, and is refused. A cycle would keep the recursive queries of kSubtree and path()
      // from ending. A move to the top level has nothing to climb.
      if (*up == id) return std::unexpected(err::validation("A folder cannot move into itself."));
    }
    db.exec("UPDATE folders SET parent_id = ?1 WHERE id = ?2", *parent, id);
  }
  db.exec("UPDATE folders SET updated_at = ?1 WHERE id = ?2", nowMs(), id);
  recordActivity(c, "folder.update", "folder", id);
  tx.commit();
  return Reply{*folderById(db, id, c.me().userId)};
}

// Deleting a folder that is already in the trash replies the same but writes nothing, so its first
// deletion time and its trash_root stay as they were.
Result trash(Context& c) {
  const auto id = c.param(1);
  if (auto refused = ownFolder(c, id, false)) return std::unexpected(*refused);
  auto& db = c.svc.db;
  const auto now = nowMs();
  Transaction tx(db);
  auto live = db.query("SELECT 1 FROM folders WHERE id = ?1 AND deleted_at IS NULL", id);
  if (live.step()) {
    // An empty trash_root marks this folder as the one the user deleted; what goes along with it
    // gets its id there. restore() relies on that difference.
    db.exec("UPDATE folders SET deleted_at = ?2, trash_root = NULL, updated_at = ?2 WHERE id = ?1",
            id, now);
    // Folders already in the trash keep their marks. If B was deleted first and then its parent A,
    // B remains a deletion of its own and does not return with A.
    db.exec(std::string(kSubtree) +
                "UPDATE folders SET deleted_at = ?2, trash_root = ?1 WHERE id IN (SELECT id FROM "
                "sub) AND id <> ?1 AND deleted_at IS NULL",
            id, now);
    // Must run before the files are marked: it finds the covers through files that are still live,
    // and after the next statement none of these would match.
    db.exec(std::string(kSubtree) +
                "UPDATE albums SET cover_file_id = NULL WHERE cover_file_id IN (SELECT id FROM "
                "files WHERE folder_id IN (SELECT id FROM sub) AND deleted_at IS NULL)",
            id);
    // Only ready files are marked; those in another status stay as they are.
    db.exec(std::string(kSubtree) +
                "UPDATE files SET deleted_at = ?2, trash_root = ?1 WHERE folder_id IN (SELECT id "
                "FROM sub) AND deleted_at IS NULL AND status = 'ready'",
            id, now);
    recordActivity(c, "folder.delete", "folder", id);
  }
  tx.commit();
  return Reply{{{"deleted", true}}};
}

// Works on a folder in the trash or outside it.
Result erase(Context& c) {
  const auto id = c.param(1);
  if (auto refused = ownFolder(c, id, false)) return std::unexpected(*refused);
  auto& db = c.svc.db;
  Transaction tx(db);
  // The files are collected through the folder tree, so this has to come before the folders are
  // deleted.
  const auto erased = eraseFileRows(db, filesUnderFolder(db, id));
  db.exec("DELETE FROM folders WHERE id = ?1", id);  // the folders below go with it (CASCADE)
  recordActivity(c, "folder.delete_permanent", "folder", id);
  tx.commit();
  // Stored bytes go only after the commit. Removed earlier, they would be lost even if the
  // transaction failed and the rows stayed.
  removeErasedBytes(c.svc, erased);
  return Reply{{{"deleted", true}, {"freedBytes", erased.bytes}}};
}

// A folder that is not in the trash is returned unchanged.
Result restore(Context& c) {
  const auto id = c.param(1);
  if (auto refused = ownFolder(c, id, false)) return std::unexpected(*refused);
  auto& db = c.svc.db;
  auto row = db.query("SELECT deleted_at, trash_root FROM folders WHERE id = ?1", id);
  // ownFolder has just found this folder, so the step's result is not looked at.
  row.step();
  if (!row.is_null(0)) {
    // What went to the trash with the same deletion comes back; what was deleted on its own
    // before stays there.
    const auto root = row.optional_text(1).value_or(id);
    const auto now = nowMs();
    Transaction tx(db);
    db.exec(std::string(kSubtree) +
                "UPDATE folders SET deleted_at = NULL, trash_root = NULL, updated_at = ?3 WHERE id "
                "IN (SELECT id FROM sub) AND (id = ?1 OR trash_root = ?2)",
            id, root, now);
    // A file with no trash_root, or with another one, does not match and stays in the trash.
    db.exec(std::string(kSubtree) +
                "UPDATE files SET deleted_at = NULL, trash_root = NULL WHERE folder_id IN (SELECT "
                "id FROM sub) AND trash_root = ?2",
            id, root);
    // Back where it was when the parent is still there; else at the top level.
    db.exec(
        "UPDATE folders SET parent_id = (SELECT p.id FROM folders p WHERE p.id = folders.parent_id "
        "AND p.deleted_at IS NULL) WHERE id = ?1",
        id);
    recordActivity(c, "folder.restore", "folder", id);
    tx.commit();
  }
  return Reply{*folderById(db, id, c.me().userId)};
}

}  // namespace

// Each `[^/]+` takes one path segment, which the handlers read as c.param(1).
void mountFolders(Router& r) {
  r.get("/folders", list);
  r.post("/folders", create);
  r.get("/folders/([^/]+)", getOne);
  r.get("/folders/([^/]+)/path", path);
  r.patch("/folders/([^/]+)", update);
  r.del("/folders/([^/]+)", trash);
  r.del("/folders/([^/]+)/permanent", erase);
  r.post("/folders/([^/]+)/restore", restore);
}

}  // namespace svc
