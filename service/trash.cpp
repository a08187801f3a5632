// The trash: GET /trash (`type` "file", "folder" or "all"; `sort`) lists what was deleted on its
// own, files and folders, each with the moment it will be erased; DELETE /trash erases all of it.
// Things older than the trash keeps them are erased before either answers.
#include <array>

#include "activity.hpp"
#include "file_record.hpp"
#include "file_removal.hpp"
#include "keyset_page.hpp"
#include "query_params.hpp"
#include "routes.hpp"

namespace svc {
namespace {

// The same orders over the files (columns of kFileColumns) and over the folders (columns of the
// folder query below); everything listed here has a deletion time.
using Kind = SortKey::Kind;
// Each key gives an SQL expression, the position of its value in the selected row, and the
// direction. The position must follow any change to the column list, or paging would take its
// place from the wrong column. The id comes last as a tie-breaker, so files deleted at the same
// moment still have one fixed order.
constexpr SortKey kFilesDeletedDesc[] = {{"f.deleted_at", 17, true}, {"f.id", 0, true, Kind::Text}};
constexpr SortKey kFilesDeletedAsc[] = {{"f.deleted_at", 17}, {"f.id", 0, false, Kind::Text}};
// With NOCASE, "IMG.jpg" and "img.jpg" compare as equal, and the id decides between them.
constexpr SortKey kFilesNameAsc[] = {{"f.name COLLATE NOCASE", 4, false, Kind::Text},
                                     {"f.id", 0, false, Kind::Text}};
constexpr SortKey kFilesNameDesc[] = {{"f.name COLLATE NOCASE", 4, true, Kind::Text},
                                      {"f.id", 0, true, Kind::Text}};
// The entries must stand in the same sequence as those of kFolderOrders, because list picks the
// folder order by its index here.
constexpr ListOrder kFileOrders[] = {
    {"deletedAt:desc", kFilesDeletedDesc},
    {"deletedAt:asc", kFilesDeletedAsc},
    {"name:asc", kFilesNameAsc},
    {"name:desc", kFilesNameDesc},
};
// The positions count the columns of the folder query in list: id 0, name 1, parent_id 2,
// deleted_at 3.
constexpr SortKey kFoldersDeletedDesc[] = {{"deleted_at", 3, true}, {"id", 0, true, Kind::Text}};
constexpr SortKey kFoldersDeletedAsc[] = {{"deleted_at", 3}, {"id", 0, false, Kind::Text}};
constexpr SortKey kFoldersNameAsc[] = {{"name COLLATE NOCASE", 1, false, Kind::Text},
                                       {"id", 0, false, Kind::Text}};
constexpr SortKey kFoldersNameDesc[] = {{"name COLLATE NOCASE", 1, true, Kind::Text},
                                        {"id", 0, true, Kind::Text}};
constexpr ListOrder kFolderOrders[] = {
    {"deletedAt:desc", kFoldersDeletedDesc},
    {"deletedAt:asc", kFoldersDeletedAsc},
    {"name:asc", kFoldersNameAsc},
    {"name:desc", kFoldersNameDesc},
};

// One cursor pages both lists: it holds where each one stands, or that it has ended (null).
struct TrashCursor {
  // An empty position means the list starts from its top. The flags below are what tell a finished
  // list from one not yet begun.
  KeyPosition files;
  KeyPosition folders;
  bool filesEnded = false;
  bool foldersEnded = false;
};

// Without a `before` parameter both lists start from the top. Otherwise the cursor must be an
// object with both sides present, and each side is decoded against the order this request asked
// for, so the caller has to settle the orders first.
std::expected<TrashCursor, ApiError> readTrashCursor(const httplib::Request& req,
                                                     const ListOrder& files,
                                                     const ListOrder& folders) {
  TrashCursor out;
  const auto text = req.get_param_value("before");
  if (text.empty()) return out;
  const auto cursor = KeysetPage::decodeCursor(text);
  if (!cursor || !cursor->is_object() || !cursor->contains("files") || !cursor->contains("folders"))
    return std::unexpected(invalidCursor());
  const auto side = [](const json& value, const ListOrder& order, KeyPosition& position,
                       bool& ended) -> std::optional<ApiError> {
    // Null is what sideJson writes for a list with nothing left, so that list is not queried
    // again.
    if (value.is_null()) {
      ended = true;
      return std::nullopt;
    }
    auto decoded = KeysetPage::decodePosition(value, order);
    if (!decoded) return decoded.error();
    position = std::move(*decoded);
    return std::nullopt;
  };
  if (auto refused = side((*cursor)["files"], files, out.files, out.filesEnded))
    return std::unexpected(*refused);
  if (auto refused = side((*cursor)["folders"], folders, out.folders, out.foldersEnded))
    return std::unexpected(*refused);
  return out;
}

// A list that `type` left out has no position either, so it is written as null and stays closed on
// the pages that follow.
json sideJson(const ListOrder& order, const KeyPosition& position) {
  return position ? KeysetPage::encodePosition(order, *position) : json(nullptr);
}

Result list(Context& c) {
  const auto type = c.req.get_param_value("type");
  if (!type.empty() && type != "all" && type != "file" && type != "folder")
    return std::unexpected(err::validation("type must be file, folder or all."));
  const auto fileOrder = readOrder(c.req, kFileOrders, "deletedAt:desc");
  if (!fileOrder) return std::unexpected(fileOrder.error());
  // readOrder returns a pointer into kFileOrders, and the distance from its start is the index of
  // the same order for folders: "name:asc" is entry 2 in both tables.
  const auto& folderOrder = kFolderOrders[*fileOrder - kFileOrders];
  // The limit holds for each list separately: a limit of 10 can answer 10 files and 10 folders on
  // one page.
  const auto limit = readLimit(c.req, kWholeListPage, kWholeListPage);
  if (!limit) return std::unexpected(limit.error());
  const auto cursor = readTrashCursor(c.req, **fileOrder, folderOrder);
  if (!cursor) return std::unexpected(cursor.error());
  const auto& me = c.me().userId;
  // Must run before the queries below, or things past their time would still be listed with a
  // `purgeAt` that has gone by.
  purgeExpired(c.svc, me, nowMs());

  KeyPosition filesNext;
  auto files = json::array();
  if (type != "folder" && !cursor->filesEnded) {
    // The owner is ?1 and the row limit ?2, so the cursor's values are numbered from ?3.
    // afterNumbered and bindAfter must be given the same start, and the binding has to happen
    // before the first row is read.
    KeysetPage page(**fileOrder, *limit, cursor->files);
    auto rows =
        c.svc.db.query(std::string(kFileColumns) +
                           "WHERE f.owner_id = ?1 AND f.status = 'ready' AND f.deleted_at "
                           "IS NOT NULL AND f.trash_root IS NULL AND " +
                           page.afterNumbered(3) + " ORDER BY " + page.orderBy() + " LIMIT ?2",
                       me, page.fetch());
    page.bindAfter(rows, 3);
    while (page.next(rows)) {
      const auto file = readFileRow(rows);
      auto record = fileJson(file);
      // The deletion time can be dereferenced because the query takes only rows where it is set.
      record["purgeAt"] = isoTime(*file.deletedAt + kTrashKeepMs);
      files.push_back(std::move(record));
    }
    // Asked only after the loop has read the page's rows. It stays empty when no further page
    // follows.
    filesNext = page.nextPosition();
  }
  KeyPosition foldersNext;
  auto folders = json::array();
  if (type != "file" && !cursor->foldersEnded) {
    KeysetPage page(folderOrder, *limit, cursor->folders);
    auto rows = c.svc.db.query(
        "SELECT id, name, parent_id, deleted_at FROM folders WHERE owner_id = ?1 AND deleted_at "
        "IS NOT NULL AND trash_root IS NULL AND " +
            page.afterNumbered(3) + " ORDER BY " + page.orderBy() + " LIMIT ?2",
        me, page.fetch());
    page.bindAfter(rows, 3);
    // A folder at the top level has no parent and answers `parentId` as null. `purgeAt` is worked
    // out from the deletion time on each request, so a change to kTrashKeepMs also moves it for
    // folders already in the trash.
    while (page.next(rows)) {
      folders.push_back({{"id", rows.text(0)},
                         {"name", rows.text(1)},
                         {"parentId", rows.is_null(2) ? json(nullptr) : json(rows.text(2))},
                         {"deletedAt", isoTime(rows.integer(3))},
                         {"purgeAt", isoTime(rows.integer(3) + kTrashKeepMs)}});
    }
    foldersNext = page.nextPosition();
  }
  json next = nullptr;
  // One unfinished list is enough for a next cursor. With more files to come and no more folders
  // it holds a position under "files" and null under "folders", and the next page answers an empty
  // folder list.
  if (filesNext || foldersNext) {
    next = KeysetPage::encodeCursor({{"files", sideJson(**fileOrder, filesNext)},
                                     {"folders", sideJson(folderOrder, foldersNext)}});
  }
  return Reply{{{"files", files}, {"folders", folders}, {"nextCursor", next}}};
}

Result empty(Context& c) {
  const auto& me = c.me().userId;
  auto& db = c.svc.db;
  std::vector<std::string> ids;
  {
    // Unlike the list above, this takes every deleted file, including those that went to the trash
    // inside a folder.
    auto rows = db.query("SELECT id FROM files WHERE owner_id = ?1 AND deleted_at IS NOT NULL", me);
    while (rows.step()) ids.push_back(rows.text(0));
  }
  Transaction tx(db);
  // Counted as the trash lists them: folders deleted on their own, not those that went with them.
  const auto folders = [&] {
    // Has to be counted before the DELETE below removes the rows. Emptying a trash with one folder
    // that took 5 files and 2 subfolders along answers 5 deleted files and 1 deleted folder.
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
  // The stored bytes go only after the commit. If the transaction fails, the rows remain and their
  // bytes are still there; the other order could leave rows whose bytes are gone.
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
