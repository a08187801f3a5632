// The trash: GET /trash (`type` "file", "folder" or "all"; `sort`) lists what was deleted on its
// own, files and folders, each with the moment it will be erased; DELETE /trash erases all of it.
// Things older than the trash keeps them are erased before either answers.
#include <array>

#include "activity.hpp"
#include "file_record.hpp"
#include "file_removal.hpp"
#include "query_params.hpp"
#include "routes.hpp"

namespace svc {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kSorts = {{
    {"deletedAt:desc", "deleted_at DESC, id DESC"},
    {"deletedAt:asc", "deleted_at ASC, id ASC"},
    {"name:asc", "name COLLATE NOCASE ASC, id ASC"},
    {"name:desc", "name COLLATE NOCASE DESC, id DESC"},
}};

Result list(Context& c) {
  const auto type = c.req.get_param_value("type");
  if (!type.empty() && type != "all" && type != "file" && type != "folder")
    return std::unexpected(err::validation("type must be file, folder or all."));
  auto order = readSort(c.req, kSorts, "deletedAt:desc");
  if (!order) return std::unexpected(order.error());
  // One cursor pages both lists alike.
  const auto page = readWholeListPage(c.req);
  if (!page) return std::unexpected(page.error());
  const auto& me = c.me().userId;
  json next = nullptr;
  purgeExpired(c.svc, me, nowMs());

  auto files = json::array();
  if (type != "folder") {
    // The same clauses serve both tables: their columns share these names.
    auto rows = c.svc.db.query(std::string(kFileColumns) +
                                   "WHERE f.owner_id = ?1 AND f.status = 'ready' AND f.deleted_at "
                                   "IS NOT NULL AND f.trash_root IS NULL ORDER BY f." +
                                   std::string(*order) + " LIMIT ?2 OFFSET ?3",
                               me, page->fetch(), page->offset);
    next = collectPage(rows, *page, files, [](const Statement& row) {
      const auto file = readFileRow(row);
      auto record = fileJson(file);
      record["purgeAt"] = isoTime(*file.deletedAt + kTrashKeepMs);
      return record;
    });
  }
  auto folders = json::array();
  if (type != "file") {
    auto rows = c.svc.db.query(
        "SELECT id, name, parent_id, deleted_at FROM folders WHERE owner_id = ?1 AND deleted_at "
        "IS NOT NULL AND trash_root IS NULL ORDER BY " +
            std::string(*order) + " LIMIT ?2 OFFSET ?3",
        me, page->fetch(), page->offset);
    const auto folderNext = collectPage(rows, *page, folders, [](const Statement& row) -> json {
      return {{"id", row.text(0)},
              {"name", row.text(1)},
              {"parentId", row.is_null(2) ? json(nullptr) : json(row.text(2))},
              {"deletedAt", isoTime(row.integer(3))},
              {"purgeAt", isoTime(row.integer(3) + kTrashKeepMs)}};
    });
    if (next.is_null()) next = folderNext;
  }
  return Reply{{{"files", files}, {"folders", folders}, {"nextCursor", next}}};
}

Result empty(Context& c) {
  const auto& me = c.me().userId;
  auto& db = c.svc.db;
  std::vector<std::string> ids;
  {
    auto rows = db.query("SELECT id FROM files WHERE owner_id = ?1 AND deleted_at IS NOT NULL", me);
    while (rows.step()) ids.push_back(rows.text(0));
  }
  Transaction tx(db);
  // Counted as the trash lists them: folders deleted on their own, not those that went with them.
  const auto folders = [&] {
    auto count = db.query(
        "SELECT COUNT(*) FROM folders WHERE owner_id = ?1 AND deleted_at IS NOT NULL AND "
        "trash_root IS NULL",
        me);
    count.step();
    return count.integer(0);
  }();
  const auto erased = eraseFileRows(db, ids);
  db.exec("DELETE FROM folders WHERE owner_id = ?1 AND deleted_at IS NOT NULL", me);
  recordActivity(c, "trash.empty", "trash");
  tx.commit();
  removeErasedBytes(c.svc, erased);
  return Reply{{{"deletedFiles", erased.fileIds.size()},
                {"deletedFolders", folders},
                {"freedBytes", erased.bytes}}};
}

}  // namespace

void mountTrash(Router& r) {
  r.get("/trash", list);
  r.del("/trash", empty);
}

}  // namespace svc
